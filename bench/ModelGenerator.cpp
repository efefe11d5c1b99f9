// The site-shaped models of the benchmarks, made through the interfaces as a caller would.
#include "bench/ModelGenerator.h"

#include <array>

#include "platform/PLMIPosCoreACI.h"
#include "platform/PLMIPosCoreACIGroup.h"
#include "platform/PLMIPosCoreACL.h"
#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosCoreAuthorization.h"
#include "platform/PLMIPosCoreCondition.h"
#include "platform/PLMIPosCoreConditionInstance.h"
#include "platform/PLMIPosCoreFunctionACI.h"
#include "platform/PLMIPosCoreFunctionACIGroup.h"
#include "platform/PLMIPosCoreGroup.h"
#include "platform/PLMIPosCoreGroupItemInstance.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"

namespace quorvane::bench {
namespace {

using inspect::Kind;

// ModelEntities in the header repeats these counts as literals: 22 for the 20 persons, the
// organization and the project, 4 for the ACIs and 4 * 3 for the authorizations. A change here
// needs the same change there, or the reported entity counts no longer fit the model.
constexpr int kPersons = 20;
constexpr int kAuthACIs = 4;
constexpr int kAuthorizations = 3;
constexpr int kGranteesEach = 4;
// The ACIs after the first take consecutive runs of persons, so (kAuthACIs - 1) * kMembersEach,
// here 15, must not exceed kPersons.
constexpr int kMembersEach = 5;
constexpr std::int64_t k2027 = 1798761600;  // 2027-01-01 UTC

// Shared by MakeSite and the resolver of PeopleIn, so a loaded file gets its people made the same
// way as the generated model. A kind other than the three gives null.
ZEBBaseUnknown_var Person(zeb::standin::ClientCoreSession& session, Kind kind,
                          std::string_view id) {
  const char* type = kind == Kind::Organization ? "PLMPosOrganizationRef"
                     : kind == Kind::Project    ? "PLMPosProjectRef"
                     : kind == Kind::Person     ? "PLMPosPersonRef"
                                                : nullptr;
  if (!type) return nullptr;
  return session.CreateReference(type, {{"V_id", std::string(id)}});
}

// Converts through c_str(), so the text ends at the first NUL character.
ZEBUnicodeString Text(const std::string& text) {
  return ZEBUnicodeString(text.c_str());
}

// One department's function ACI group: its function ACIs, each through an instance, the first
// condition instance of every tenth on the condition.
PLMIPosCoreFunctionACIGroup_var MakeFunctionACIs(PLMIPosCoreSecurityAdmin& admin, int department,
                                                 const ModelShape& shape,
                                                 const PLMIPosCoreCondition_var& condition) {
  const std::string name = std::to_string(department);
  PLMIPosCoreFunctionACIGroup_var group;
  admin.CreateFunctionACIGroup(Text("Group " + name), group, "");
  const auto items = ZEBCast<PLMIPosCoreGroup>(group);
  for (int i = 0; i < kFunctionsPerGroup; ++i) {
    // Numbers the function ACIs from 1 across the whole model, not per group. With changedEvery =
    // 100, department 0 changes only i = 99 (n = 100) and department 1 only n = 200: one per
    // group, the count BM_DiffModels checks for.
    const int n = department * kFunctionsPerGroup + i + 1;
    const bool changed = shape.changedEvery > 0 && n % shape.changedEvery == 0;
    // In a site's model, the function ACIs that require a condition hold one.
    const bool conditioned = condition && i % 10 == 0;
    PLMIPosCoreFunctionACI_var function;
    // The condition argument is 1 for every function ACI when no condition was passed; in a site's
    // model it is 1 only for i = 0, 10, ... 90, the ones given a condition instance below.
    admin.CreateFunctionACI(Text("Entity" + name), Text("Function" + std::to_string(i)),
                            changed ? 1 : 2, !condition || conditioned ? 1 : 0, 0, function);
    PLMIPosCoreGroupItemInstance_var instance;
    // The instance is an entity too, so a group comes to 1 + 2 * 100 = 201 entities.
    items->AddItem(function, instance);
    if (conditioned) {
      PLMIPosCoreConditionInstance_var made;
      ZEBCast<PLMIPosCoreACI>(function)->AddCondition(condition, 0, made);
    }
  }
  return group;
}

// The rest of a site's department, its entities appended to made.
void MakeSite(zeb::standin::ClientCoreSession& session, PLMIPosCoreSecurityAdmin& admin,
              int department, const ModelShape& shape, ZEBListValZEBBaseUnknown_var& made) {
  const std::string name = std::to_string(department);
  const ZEBBaseUnknown_var organization = Person(session, Kind::Organization, "Org " + name);
  const ZEBBaseUnknown_var project = Person(session, Kind::Project, "Project " + name);
  std::array<ZEBBaseUnknown_var, kPersons> persons;
  for (int p = 0; p < kPersons; ++p) {
    persons[p] = Person(session, Kind::Person, "person-" + name + "-" + std::to_string(p));
  }
  std::array<PLMIPosCoreCondition_var, 2> conditions;
  admin.CreateCondition(Text("Owner " + name), "owner == user", 0, conditions[0]);
  admin.CreateCondition(Text("Organization " + name), "organization == user.organization", 1,
                        conditions[1]);

  const PLMIPosCoreFunctionACIGroup_var group =
      MakeFunctionACIs(admin, department, shape, conditions[0]);
  PLMIPosCoreACIGroup_var aciGroup;
  ZEBCast<PLMIPosCoreGroup>(group)->CreateACIGroup(Text("ACI Group " + name), aciGroup);
  PLMIPosCoreConditionInstance_var mask;
  // With the ten made in MakeFunctionACIs, this is the department's eleventh condition instance,
  // the kFunctionsPerGroup / 10 + 1 of ModelEntities.
  ZEBCast<PLMIPosCoreACI>(aciGroup)->AddCondition(conditions[1], 1, mask);

  std::array<PLMIPosCoreAuthACI_var, kAuthACIs> acis;
  // All the ACIs are made before any is filled, because the first takes the later ones as members.
  for (int a = 0; a < kAuthACIs; ++a) {
    admin.CreateAuthACI(Text("Auth " + name + "." + std::to_string(a)), a % 2 ? 1 : 2, acis[a],
                        a == 0 ? Text("Department " + name) : ZEBUnicodeString());
    if (a == kAuthACIs - 1) acis[a]->SetPublic();
  }
  for (int a = 0; a < kAuthACIs; ++a) {
    const auto acl = ZEBCast<PLMIPosCoreACL>(acis[a]);
    if (a == 0) {
      for (int member = 1; member < kAuthACIs; ++member) acl->AddItem(acis[member]);
      acl->AddItem(organization);
    } else {
      acl->AddItem(project);
      // ACI 1 takes persons 0 to 4, ACI 2 takes 5 to 9 and ACI 3 takes 10 to 14. Persons 15 to 19
      // are in no ACI and enter the model only as grantees.
      for (int p = 0; p < kMembersEach; ++p) acl->AddItem(persons[(a - 1) * kMembersEach + p]);
    }
    for (int k = 0; k < kAuthorizations; ++k) {
      PLMIPosCoreAuthorization_var authorization;
      acis[a]->CreateAuthorization(authorization);
      authorization->SetPrivilege(k == 2 ? 0 : 1);
      if (k == 1) authorization->SetExpiration(ZEBTime(k2027));
      ZEBListValZEBBaseUnknown_var grantees;
      if (k == 0) grantees.Append(organization);
      for (int g = 0; g < kGranteesEach; ++g) {
        // The step of 5 gives each authorization four different persons: a = 3, k = 2 starts at 11
        // and gives 11, 16, 1 and 6. Over the twelve authorizations the starts run from 0 to 11,
        // so every one of the 20 persons is granted something, which the 22 in ModelEntities
        // relies on.
        grantees.Append(persons[(a * kAuthorizations + k + g * 5) % kPersons]);
      }
      authorization->AddGrantees(grantees);
    }
    // The authorizations and people are not appended; they hang from the ACIs as authorizations,
    // members and grantees.
    made.Append(acis[a]);
  }
  made.Append(group);
  made.Append(aciGroup);
  for (const auto& condition : conditions) made.Append(condition);
}

}  // namespace

ZEBListValZEBBaseUnknown_var MakeModel(zeb::standin::ClientCoreSession& session,
                                       const ModelShape& shape) {
  session.SetDictionary({});
  const ZEBBaseUnknown_var manager = session.CreateSecurityManager();
  const auto admin = ZEBCast<PLMIPosCoreSecurityAdmin>(manager);
  ZEBListValZEBBaseUnknown_var made;
  for (int department = 0; department < shape.departments; ++department) {
    if (shape.site) {
      MakeSite(session, *admin, department, shape, made);
    } else {
      // The null condition selects the plain model, in which no function ACI gets a condition
      // instance.
      made.Append(MakeFunctionACIs(*admin, department, shape, nullptr));
    }
  }
  return made;
}

std::string ModelFile(const ModelShape& shape) {
  zeb::standin::ClientCoreSession session;
  // The entity list is a temporary, released at the end of this statement and so before the
  // session closes; only the text outlives both.
  return inspect::RenderJson(inspect::Inspect(MakeModel(session, shape)));
}

inspect::PeopleResolver PeopleIn(zeb::standin::ClientCoreSession& session) {
  // The resolver holds the session by reference, so the session must outlive it and every copy of
  // it.
  return [&session](const inspect::PeopleReference& wanted) {
    return Person(session, wanted.kind, wanted.id);
  };
}

}  // namespace quorvane::bench
