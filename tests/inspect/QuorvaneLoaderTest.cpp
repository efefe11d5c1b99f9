// The loader: models built through the interfaces come back byte for byte after a trip through
// the file; bad files are refused with their errors and change nothing; a load that fails midway
// leaves nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/QuorvaneInspect.h"
#include "inspect/QuorvaneLoader.h"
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
#include "platform/ZEBPLMClientCore.h"
#include "standin/ClientCoreHost.h"
#include "tests/inspect/PrintableText.h"
#include "tests/support/LiveObjectCheck.h"

namespace quorvane::inspect {
// Has to stand in the namespace of LoadError for GoogleTest to find it, so that a failed
// comparison of error lists shows the pointers and messages as a person reads them.
void PrintTo(const LoadError& error, std::ostream* out) {
  *out << Describe(error);
}
}  // namespace quorvane::inspect

namespace {

namespace inspect = quorvane::inspect;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zeb::standin::ClientCoreSession;

constexpr std::int64_t k2030 = 1893456000;  // 2030-01-01 00:00:00 UTC

// Read in binary, because the tests compare byte for byte. A file that cannot be opened gives an
// empty text here, and the failure shows in the comparison that follows.
std::string Golden(const char* name = "model.json") {
  std::ifstream file(std::string(QUORVANE_INSPECT_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Lets a test write handles of different interfaces in one braced list, as they all convert to the
// base handle. The order given is the order of the list the inspector receives.
ZEBListValZEBBaseUnknown_var ListOf(std::initializer_list<ZEBBaseUnknown_var> items) {
  ZEBListValZEBBaseUnknown_var list;
  for (const auto& item : items) list.Append(item);
  return list;
}

ZEBBaseUnknown_var MakePerson(ClientCoreSession& session, inspect::Kind kind, const std::string& id,
                              const std::string& description = "") {
  // Any kind other than organization and project makes a person, so callers must pass one of the
  // three.
  const char* type = kind == inspect::Kind::Organization ? "PLMPosOrganizationRef"
                     : kind == inspect::Kind::Project    ? "PLMPosProjectRef"
                                                         : "PLMPosPersonRef";
  zeb::standin::AttributeValues values{{"V_id", id}};
  // Without a description the attribute is not passed at all, rather than passed as an empty text.
  if (!description.empty()) values.emplace_back("V_description", description);
  return session.CreateReference(type, values);
}

// The security types whose entities a load makes.
constexpr const char* kSecurityTypes[] = {"PLMPosAuthACIRef",      "PLMPosAuthorizationCnx",
                                          "PLMPosFunctionACIRef",  "PLMPosFunctionACIGroupRef",
                                          "PLMPosACIGroupRef",     "PLMPosConditionRef",
                                          "PLMPosFunctionACIInst", "PLMPosConditionInst",
                                          "PLMPosACIGroupInst",    "PLMPosFunctionACIGroupInst"};

// A session to load into, with the administration object and a dictionary that knows no name.
struct LoadingSession {
  // An empty dictionary is not the same as none: with this one function ACIs can be made, while a
  // session whose dictionary was removed makes CreateFunctionACI fail, as kBreakages shows.
  LoadingSession() { session.SetDictionary({}); }

  // Loads the text and writes what it made as JSON ("" when the load failed).
  std::string LoadAndWrite(const std::string& text, const inspect::PeopleResolver& resolve) {
    // Kept in a member, so that a test can look at the nodes and entities after the JSON was
    // compared.
    loaded = inspect::Load(text, admin, resolve);
    // Not an ASSERT, which cannot be used in a function that returns a value. The errors are
    // reported here, and the empty text then fails the caller's comparison as well.
    EXPECT_THAT(loaded.errors, IsEmpty());
    return loaded.Succeeded() ? inspect::RenderJson(inspect::Inspect(loaded.entities)) : "";
  }
  // The resolver that makes each person, organization and project, as quorvane-model does.
  inspect::PeopleResolver Making() {
    // Captures this object, so the resolver must not outlive it. Each call makes a new entity,
    // even for an identifier it has seen before; a test that runs Check and then Load with it
    // makes the people twice.
    return [this](const inspect::PeopleReference& wanted) {
      return MakePerson(session, wanted.kind, std::string(wanted.id),
                        std::string(wanted.description));
    };
  }

  // The order of the members matters: manager needs the session and admin needs the manager when
  // they are initialized. Destruction runs backwards, so the loaded handles go first and the
  // session last.
  ClientCoreSession session;
  ZEBBaseUnknown_var manager = session.CreateSecurityManager();
  PLMIPosCoreSecurityAdmin_var admin = ZEBCast<PLMIPosCoreSecurityAdmin>(manager);
  inspect::Loaded loaded;
};

// ---- the round trip ----

// A model with every value and link a file can hold, built through the interfaces in a session
// of its own, and its JSON.
std::string BuildEverything() {
  // The session ends with this function, and the JSON text is all that leaves it, so the load that
  // follows cannot lean on any object made here.
  ClientCoreSession session;
  zeb::standin::DictionarySpec dictionary;
  // Knows Part and Promote but not Doc and Sign, so the model has function ACIs with names the
  // dictionary holds and names it does not. The session that loads the file knows none of them,
  // and the JSON must still agree.
  dictionary.entities["Part"] = {0x0A, 0x1B};
  dictionary.functions[{"Part", "Promote"}] = {0x0C};
  session.SetDictionary(dictionary);
  using inspect::Kind;
  const ZEBBaseUnknown_var acme = MakePerson(session, Kind::Organization, "ACME", "Head office");
  const ZEBBaseUnknown_var project = MakePerson(session, Kind::Project, "P-1");
  const ZEBBaseUnknown_var jdoe = MakePerson(session, Kind::Person, "jdoe", "Jane Doe");
  const ZEBBaseUnknown_var asmith = MakePerson(session, Kind::Person, "asmith");
  const ZEBBaseUnknown_var manager = session.CreateSecurityManager();
  const auto admin = ZEBCast<PLMIPosCoreSecurityAdmin>(manager);

  PLMIPosCoreCondition_var hours, weekend;
  // The two conditions differ in what they set: one has a predicate, a description and a
  // pre-defined flag of 0, the other an empty predicate and an unset flag (-1).
  admin->CreateCondition("WorkingHours", "hour >= 8", 0, hours);
  hours->SetDescription("office hours");
  admin->CreateCondition("Weekend", "", -1, weekend);

  // Authorization ACIs: members of every kind, authorizations with and without values.
  PLMIPosCoreAuthACI_var engineering, undefined;
  admin->CreateAuthACI("ACI-1", 1, engineering, "Engineering");
  engineering->SetPublic();
  engineering->AddOrganization(acme);
  engineering->AddProject(project);
  // Persons and conditions go in through the general access list interface, while the organization
  // and the project above use the methods made for them. Both ways must end up among the members.
  ZEBCast<PLMIPosCoreACL>(engineering)->AddItem(jdoe);
  ZEBCast<PLMIPosCoreACL>(engineering)->AddItem(hours);
  PLMIPosCoreAuthorization_var until2030, odd, bare;
  engineering->CreateAuthorization(until2030);
  until2030->SetPrivilege(1);
  // Three authorizations cover the range of values: a grant with an expiration and two grantees,
  // one with odd values, and one on which nothing is set.
  until2030->SetExpiration(ZEBTime(k2030));
  until2030->SetDescription("until 2030");
  until2030->AddGrantees(ListOf({jdoe, asmith}));
  engineering->CreateAuthorization(odd);
  // 5 is no privilege code; a file may hold -1 to 2. As the loader refuses other numbers, the
  // round trip holds only if something else than 5 is written.
  odd->SetPrivilege(5);
  // One day before 1970, so the expiration is negative. It must come back as it is and not be
  // mistaken for 0, which stands for no expiration.
  odd->SetExpiration(ZEBTime(-86400));
  odd->AddGrantee(acme);
  engineering->CreateAuthorization(bare);
  // Access 9 lies outside the codes 0 to 3, again a value that must not reach the file as it
  // stands.
  admin->CreateAuthACI("ACI-2", 9, undefined, "");
  undefined->SetNotPublic();

  // Function ACIs: made, cloned and changed, cloned from one the model does not hold, renamed.
  PLMIPosCoreFunctionACI_var promote, night, sign, signing, renamed;
  admin->CreateFunctionACI("Part", "Promote", 2, 1, 0, promote);
  promote->SetDescription("promote a part");
  promote->SetIsGlobal(1);
  promote->SetIsMask(0);
  PLMIPosCoreConditionInstance_var mask, strange;
  // Type 1 is a mask. The 7 given for the other condition below is outside the types 0 to 3 and
  // gets the same treatment as the odd privilege and access above.
  ZEBCast<PLMIPosCoreACI>(promote)->AddCondition(hours, 1, mask);
  mask->SetDescription("the mask");
  ZEBCast<PLMIPosCoreACI>(promote)->AddCondition(weekend, 7, strange);
  ZEBCast<PLMIPosCoreACL>(promote)->AddItem(acme);
  // Makes a function ACI a member of an authorization ACI, so that one node is reached both from
  // there and from the groups below.
  ZEBCast<PLMIPosCoreACL>(undefined)->AddItem(promote);
  // The copy gets an identifier that does not follow from its names: "Part::Promote (night)" where
  // the names alone give "Part::Promote". The setters below then make its values differ from those
  // of its source.
  promote->Clone("Part::Promote (night)", night);
  night->SetConditionRequired(0);
  night->SetAccess(3);
  night->SetIsQuery(1);
  admin->CreateFunctionACI("Doc", "Sign", 1, -1, 1, sign);
  // The copy is put into a group below, but its source is neither linked nor listed. The file
  // therefore holds "Signing" without the ACI it came from, and a load has to make a source for it
  // and delete that again.
  sign->Clone("Signing", signing);
  signing->SetUserFunction(0);
  signing->SetDescription("sign documents");
  admin->CreateFunctionACI("Part", "Promote", 0, 0, 0, renamed);
  // Changing the entity name after creation leaves an ACI that creation from its present names
  // does not give back. This is the second source the deletion count in the round trip expects.
  renamed->SetEntityName("Item");

  // Groups: one function ACI in two, one group under two ACI groups.
  PLMIPosCoreFunctionACIGroup_var first, second;
  admin->CreateFunctionACIGroup("G1", first, "first");
  first->SetConditionRequired(0);
  admin->CreateFunctionACIGroup("G2", second, "");
  const auto firstItems = ZEBCast<PLMIPosCoreGroup>(first);
  const auto secondItems = ZEBCast<PLMIPosCoreGroup>(second);
  PLMIPosCoreGroupItemInstance_var instance;
  // The same function ACI goes into G1 here and into G2 below, each time through an instance of
  // its own, so one ACI is shared by two instances.
  firstItems->AddItem(promote, instance);
  instance->SetDescription("in G1");
  // The variable is overwritten on each turn. The description set before the loop therefore
  // belongs to the instance of promote in G1 alone.
  for (const PLMIPosCoreFunctionACI_var& item : {night, signing, renamed}) {
    firstItems->AddItem(item, instance);
  }
  secondItems->AddItem(promote, instance);
  PLMIPosCoreACIGroup_var placed, again, other;
  // An ACI group is made from a function ACI group, not from the administration object. AG1 and
  // AG2 come from G1 and AG3 from G2, which is how the groups are reached from the entities below.
  firstItems->CreateACIGroup("AG1", placed);
  placed->SetDescription("placed");
  PLMIPosCoreConditionInstance_var privilege;
  // Condition type 0 is Privilege. It puts a condition on an ACI group too, not just on a function
  // ACI.
  ZEBCast<PLMIPosCoreACI>(placed)->AddCondition(hours, 0, privilege);
  firstItems->CreateACIGroup("AG2", again);
  secondItems->CreateACIGroup("AG3", other);

  // Five roots are enough, as the rest is found by following links: the groups through the ACI
  // groups, the function ACIs through the groups' instances, the conditions through members and
  // condition instances.
  return inspect::RenderJson(
      inspect::Inspect(ListOf({engineering, undefined, placed, again, other})));
}

// The model with every value and link, as reviewed in tests/inspect/golden/everything.json (run
// with QUORVANE_UPDATE_GOLDEN=1 to rewrite it after a deliberate change, and review the diff).
TEST(LoaderRoundTrip, GivesBackAModelBuiltThroughTheInterfacesByteForByte) {
  const std::string written = BuildEverything();
  if (std::getenv("QUORVANE_UPDATE_GOLDEN")) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before Golden reads them back below. In such a run the first comparison says little, but the
    // round trip after it is still a real check.
    std::ofstream(std::string(QUORVANE_INSPECT_GOLDEN_DIR) + "/everything.json", std::ios::binary)
        << written;
  }
  EXPECT_EQ(written, Golden("everything.json"));
  LoadingSession fresh;
  EXPECT_EQ(fresh.LoadAndWrite(written, fresh.Making()), written);

  // The function ACI made only to clone "Signing" from is gone, deleted in one call.
  const auto model = nlohmann::json::parse(written);
  std::size_t functionACIs = 0;
  // Adds the result of the comparison, 0 or 1, for each node.
  for (const auto& node : model["nodes"]) functionACIs += node["kind"] == "function-aci";
  // The session must hold as many function ACIs as the file has nodes for. A source that was left
  // behind would make the count too high.
  EXPECT_EQ(fresh.session.EntitiesOf("PLMPosFunctionACIRef").size(), functionACIs);
  const std::vector<zeb::standin::DeletionCall> deletions = fresh.session.DeletionJournal();
  // Both sources have to go in the same call, so the journal has one entry that lists two
  // entities.
  ASSERT_EQ(deletions.size(), 1u);
  EXPECT_EQ(deletions[0].given.size(), 2u) << "one for Signing, one for the renamed Item::Promote";
}

TEST(LoaderRoundTrip, GivesBackTheInspectorsGoldenModel) {
  const std::string golden = Golden();
  LoadingSession fresh;
  EXPECT_EQ(fresh.LoadAndWrite(golden, fresh.Making()), golden);
  // All 14 nodes have an object, the people given by the resolver included, while the entities are
  // the three the file lists as such.
  EXPECT_EQ(fresh.loaded.nodes.Size(), 14);
  EXPECT_EQ(fresh.loaded.entities.Size(), 3);
  EXPECT_THAT(fresh.session.DeletionJournal(), IsEmpty()) << "nothing to clone from was needed";
}

TEST(LoaderRoundTrip, ReadsAnEmptyModel) {
  const std::string empty = inspect::RenderJson(inspect::Inspect({}));
  LoadingSession fresh;
  // An empty model names no person, organization or project, so a load without a resolver
  // succeeds. The golden model is refused in that case, as a later test shows.
  EXPECT_EQ(fresh.LoadAndWrite(empty, nullptr), empty);
  // The session has its security manager already, which this count leaves out, so a load that
  // makes nothing gives zero.
  EXPECT_EQ(fresh.session.EntityCount(), 0u);
}

TEST(LoaderRoundTrip, ReadsTheKeysOfEachObjectInAnyOrder) {
  const std::string golden = Golden();
  // Needs ordered_json, which keeps the order of insertion. The plain json type sorts its keys,
  // and the reversal would be lost.
  auto reversed = [](const nlohmann::ordered_json& object) {
    nlohmann::ordered_json turned = nlohmann::ordered_json::object();
    std::vector<std::pair<std::string, nlohmann::ordered_json>> items;
    for (const auto& [key, value] : object.items()) items.emplace_back(key, value);
    for (auto item = items.rbegin(); item != items.rend(); ++item)
      turned[item->first] = item->second;
    return turned;
  };
  // Turns the document round as well as each node, so the nodes come before the format and
  // version, and a node's own fields come before its kind. The reader must cope with values whose
  // meaning is settled later.
  nlohmann::ordered_json document = reversed(nlohmann::ordered_json::parse(golden));
  for (auto& node : document["nodes"]) {
    node = reversed(node);
    if (node.contains("flags")) node["flags"] = reversed(node["flags"]);
  }
  // Makes sure the text really is reversed, down to the first node, whose last key now comes
  // first. Otherwise the test could pass on an unchanged file.
  ASSERT_TRUE(document.dump().starts_with("{\"nodes\":[{\"authorizations\""));
  LoadingSession fresh;
  // The input order must leave no trace: what is written again is the golden text in its usual
  // order.
  EXPECT_EQ(fresh.LoadAndWrite(document.dump(), fresh.Making()), golden);
}

// What the interfaces can make, made in a session of its own with a dictionary that knows no
// name, as the model the inspector is given.
struct MadeModel {
  const char* label;
  // Gets the session to make people in and the administration object to make the rest with, and
  // returns the entities to inspect.
  std::function<ZEBListValZEBBaseUnknown_var(ClientCoreSession&, PLMIPosCoreSecurityAdmin&)> build;
};

void PrintTo(const MadeModel& made, std::ostream* out) {
  *out << made.label;
}

// Reports a failed creation without stopping the test and then returns an empty handle, which the
// callers use unchecked.
PLMIPosCoreFunctionACI_var FunctionACI(PLMIPosCoreSecurityAdmin& admin, const char* entity,
                                       const char* function) {
  PLMIPosCoreFunctionACI_var aci;
  EXPECT_EQ(admin.CreateFunctionACI(entity, function, 1, 1, 0, aci), S_OK);
  return aci;
}

PLMIPosCoreAuthACI_var AuthACI(PLMIPosCoreSecurityAdmin& admin, const char* id) {
  PLMIPosCoreAuthACI_var aci;
  EXPECT_EQ(admin.CreateAuthACI(id, 1, aci, ""), S_OK);
  return aci;
}

// Makes a grant (privilege 1) to one grantee. The early return keeps the two calls below from
// going through an empty handle when the creation failed.
PLMIPosCoreAuthorization_var GrantedTo(PLMIPosCoreAuthACI& aci, const ZEBBaseUnknown_var& grantee) {
  PLMIPosCoreAuthorization_var authorization;
  EXPECT_EQ(aci.CreateAuthorization(authorization), S_OK);
  if (!authorization) return authorization;
  authorization->SetPrivilege(1);
  authorization->AddGrantee(grantee);
  return authorization;
}

const MadeModel kMadeModels[] = {
    {"AFunctionACIWithEmptiedNames",
     [](ClientCoreSession&, PLMIPosCoreSecurityAdmin& admin) {
       // The names are emptied after the creation, so the ACI was made from E and F but reads back
       // with neither. The loader has to get there without being told the first names.
       const PLMIPosCoreFunctionACI_var aci = FunctionACI(admin, "E", "F");
       aci->SetEntityName("");
       aci->SetFunctionName("");
       return ListOf({aci});
     }},
    {"FunctionACIsWithOneNameEmptied",
     [](ClientCoreSession&, PLMIPosCoreSecurityAdmin& admin) {
       const PLMIPosCoreFunctionACI_var made = FunctionACI(admin, "E", "F");
       made->SetFunctionName("");
       PLMIPosCoreFunctionACI_var copy;
       // The copy has the identifier "Copy", and its entity name is emptied without touching the
       // original, which keeps E.
       made->Clone("Copy", copy);
       copy->SetEntityName("");
       return ListOf({made, copy});
     }},
    {"AFunctionACINamedAfterItsEmptiedNames",
     [](ClientCoreSession&, PLMIPosCoreSecurityAdmin& admin) {
       PLMIPosCoreFunctionACI_var named;
       // "::" is just what two empty names joined in the manner of "Part::Promote" look like, so
       // the identifier and the emptied names match by chance. The model must load back all the
       // same.
       FunctionACI(admin, "E", "F")->Clone("::", named);
       named->SetEntityName("");
       named->SetFunctionName("");
       return ListOf({named});
     }},
    {"AnAuthorizationAlone",
     [](ClientCoreSession& session, PLMIPosCoreSecurityAdmin& admin) {
       // Just the authorization is handed to the inspector. Since check refuses one that lies
       // under no ACI, the file can pass only if it holds the ACI as well.
       const ZEBBaseUnknown_var jdoe = MakePerson(session, inspect::Kind::Person, "jdoe");
       return ListOf({GrantedTo(*AuthACI(admin, "ACI"), jdoe)});
     }},
    {"AuthorizationsOfTwoACIsAlone",
     [](ClientCoreSession& session, PLMIPosCoreSecurityAdmin& admin) {
       const ZEBBaseUnknown_var jdoe = MakePerson(session, inspect::Kind::Person, "jdoe");
       const ZEBBaseUnknown_var acme = MakePerson(session, inspect::Kind::Organization, "ACME");
       // acme is a member of ACI-1 and the grantee under ACI-2, so the two parts of the model meet
       // in one node although neither ACI is listed.
       const PLMIPosCoreAuthACI_var first = AuthACI(admin, "ACI-1");
       ZEBCast<PLMIPosCoreACL>(first)->AddItem(acme);
       return ListOf({GrantedTo(*first, jdoe), GrantedTo(*AuthACI(admin, "ACI-2"), acme)});
     }},
    {"AConditionInstanceAlone",
     [](ClientCoreSession&, PLMIPosCoreSecurityAdmin& admin) {
       // The instance is the one entity given; the function ACI that holds it is not. Type 2 is
       // PreFilter.
       PLMIPosCoreCondition_var condition;
       admin.CreateCondition("C", "c", 1, condition);
       PLMIPosCoreConditionInstance_var instance;
       ZEBCast<PLMIPosCoreACI>(FunctionACI(admin, "E", "F"))->AddCondition(condition, 2, instance);
       return ListOf({instance});
     }},
    {"AFunctionACIInstanceAlone",
     [](ClientCoreSession&, PLMIPosCoreSecurityAdmin& admin) {
       // Again the inner object alone is given, this time an instance whose group is not listed.
       PLMIPosCoreFunctionACIGroup_var group;
       admin.CreateFunctionACIGroup("G", group, "");
       PLMIPosCoreGroupItemInstance_var instance;
       ZEBCast<PLMIPosCoreGroup>(group)->AddItem(FunctionACI(admin, "E", "F"), instance);
       return ListOf({instance});
     }},
    {"AnACIAmongItsOwnMembersAndAMemberTwice",
     [](ClientCoreSession& session, PLMIPosCoreSecurityAdmin& admin) {
       const PLMIPosCoreAuthACI_var aci = AuthACI(admin, "ACI");
       const ZEBBaseUnknown_var acme = MakePerson(session, inspect::Kind::Organization, "ACME");
       const auto acl = ZEBCast<PLMIPosCoreACL>(aci);
       // Puts a cycle and a repeated member into one list, and both must survive the trip. The
       // cast gives the three items one type, without which the braced list would not compile in
       // this loop.
       for (const ZEBBaseUnknown_var& item : {ZEBCast<ZEBBaseUnknown>(aci), acme, acme}) {
         acl->AddItem(item);
       }
       return ListOf({aci});
     }},
};

// The JSON the inspector writes of the model, which is released with its session.
std::string Written(const MadeModel& made) {
  // The model's objects end with this session on return, so the fresh session that loads the text
  // shares nothing with it.
  LoadingSession original;
  return inspect::RenderJson(inspect::Inspect(made.build(original.session, *original.admin)));
}

class MadeModels : public ::testing::TestWithParam<MadeModel> {};

// What the inspector writes of a model the interfaces made is a file that check passes and that
// loads back to the same JSON.
TEST_P(MadeModels, LoadBackToTheSameJson) {
  const std::string written = Written(GetParam());
  LoadingSession fresh;
  // Runs before the load, so that a file check would refuse is reported with its reasons and its
  // text. Both calls make the people anew in the same session, which does not show in the JSON.
  EXPECT_THAT(inspect::Check(written, fresh.Making()), IsEmpty()) << written;
  EXPECT_EQ(fresh.LoadAndWrite(written, fresh.Making()), written);
}

INSTANTIATE_TEST_SUITE_P(Table, MadeModels, ::testing::ValuesIn(kMadeModels),
                         [](const auto& info) { return std::string(info.param.label); });

// What the interfaces made and no load can make again: check refuses it, with the reason.
struct Unmakeable {
  // The inspector can still write such a model; the error given here is the only one check may
  // report for it.
  MadeModel made;
  inspect::LoadError error;
};

void PrintTo(const Unmakeable& unmakeable, std::ostream* out) {
  *out << unmakeable.made.label;
}

// Deletes an entity behind the back of the objects that refer to it, which none of their own
// methods used here does. The list is filled with a bare pointer, so the handle it comes from
// stays in scope until the call returns.
void DeleteThroughTheTransaction(const ZEBBaseUnknown_var& entity) {
  ZEBIPLMClientCoreTransaction* current = nullptr;
  ZEBPLMClientCore::GetCurrent(current);
  const auto transaction = ZEBVar<ZEBIPLMClientCoreTransaction>::Attach(current);
  const auto view = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(entity);
  ZEBListPtrZEBIPLMClientCoreSpecializedEntity doomed;
  doomed.Append(view.Get());
  EXPECT_EQ(transaction->DeleteEntities(doomed), S_OK);
}

const Unmakeable kUnmakeables[] = {
    {{"ADeletedAuthorization",
      [](ClientCoreSession& session, PLMIPosCoreSecurityAdmin& admin) {
        const PLMIPosCoreAuthACI_var aci = AuthACI(admin, "ACI");
        const PLMIPosCoreAuthorization_var authorization =
            GrantedTo(*aci, MakePerson(session, inspect::Kind::Person, "jdoe"));
        // The handle keeps the removed authorization within reach of the inspector, but there is
        // no longer an ACI to list it under.
        aci->RemoveAuthorization(authorization);
        return ListOf({authorization});
      }},
     {"/nodes/0",
      "\"authorization-1\" lies under no auth-aci: list it in the authorizations of one "
      "auth-aci node"}},
    {{"AnACIGroupWhoseGroupIsDeleted",
      [](ClientCoreSession&, PLMIPosCoreSecurityAdmin& admin) {
        PLMIPosCoreFunctionACIGroup_var group;
        admin.CreateFunctionACIGroup("G", group, "");
        PLMIPosCoreACIGroup_var aciGroup;
        ZEBCast<PLMIPosCoreGroup>(group)->CreateACIGroup("AG", aciGroup);
        // The ACI group outlives the group it was made from, so its link is written as null. An
        // ACI group can be made from a group alone, hence the refusal.
        DeleteThroughTheTransaction(group);
        return ListOf({aciGroup});
      }},
     {"/nodes/0/group",
      "expected the key of a function-aci-group node: an aci-group is made from it, found "
      "null"}},
};

class Unmakeables : public ::testing::TestWithParam<Unmakeable> {};

TEST_P(Unmakeables, AreRefusedByCheckWithTheReason) {
  const std::string written = Written(GetParam().made);
  LoadingSession fresh;
  // Exactly one error is allowed: a second one would mean that the model has another fault than
  // the one the row is about.
  EXPECT_THAT(inspect::Check(written, fresh.Making()), ElementsAre(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(Table, Unmakeables, ::testing::ValuesIn(kUnmakeables),
                         [](const auto& info) { return std::string(info.param.made.label); });

// Integers may be written as JSON Schema reads them: any number without a fraction.
TEST(LoaderRoundTrip, ReadsWholeNumbersWrittenWithAFraction) {
  const std::string golden = Golden();
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(golden);
  // Each value below equals the one the golden file has and differs in spelling alone, so the
  // result can be compared with the golden text.
  document["version"] = 1.0;
  document["nodes"][0]["access"] = 1.0;
  document["nodes"][5]["expiration"] = 1893456000.0;
  document["nodes"][7]["cond_required"] = -1.0;
  document["nodes"][11]["flags"]["is_mask"] = -1e0;
  // Negative zero must read as the flag 0, without its sign coming back in the output.
  document["nodes"][11]["flags"]["user_function"] = -0.0;
  LoadingSession fresh;
  EXPECT_EQ(fresh.LoadAndWrite(document.dump(), fresh.Making()), golden);
}

// Every spelling JSON allows reads as nlohmann::json reads it, and what it refuses is refused
// with its message, whichever of the reader's two parsers reads the file.
TEST(LoaderRoundTrip, ReadsEveryJsonSpellingOfATextOrANumberAsJsonDoes) {
  // Builds the smallest model that loads, a single condition. Both values are pasted in as they
  // are, without quoting or escaping, so that malformed spellings reach the reader unchanged.
  const auto file = [](std::string_view description, std::string_view preDefined) {
    return R"({"format":"quorvane-model","version":1,"entities":["c"],"nodes":[{"key":"c",)"
           R"("kind":"condition","id":"C","description":)" +
           std::string(description) + R"(,"predicate":"p","pre_defined":)" +
           std::string(preDefined) + "}]}";
  };
  // The list gives no expected results: for each spelling nlohmann::json is asked in the loop
  // below, and the reader has to agree with it.
  const char* const kTexts[] = {
      R"("plain")", R"("caf\u00e9 \u00E9")", R"("\ud83d\ude00")",
      "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", R"("\"\\\/\b\f\n\r\t")", R"("a\u0000b")",
      R"("\u001b\u007f")", "\"\xC2\x85\"",
      // refused: an unpaired surrogate, bytes that are not UTF-8, a control character
      R"("\udc00")", R"("\ud800x")", R"("\ud800\u0041")", "\"\xFF\"", "\"\xC0\x80\"",
      "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\"", "\"a\tb\"", R"("\x")",
      R"("\u12")"};
  // Mixes three groups: spellings of -1, 0 and 1 such as 0.1E1, which are flags; valid JSON that
  // is no flag, such as 1e-9 or true; and what nlohmann::json refuses, such as 01 or 1e400, which
  // overflows a double.
  const char* const kNumbers[] = {"0",
                                  "-0",
                                  "1",
                                  "1.0",
                                  "1e0",
                                  "0.1E1",
                                  "-1",
                                  "-1.0",
                                  "1e-9",
                                  "1e400",
                                  "-1e400",
                                  "01",
                                  "1.",
                                  "-",
                                  "+1",
                                  ".5",
                                  "1e",
                                  "18446744073709551616",
                                  "-9223372036854775809",
                                  "9223372036854775807",
                                  "true",
                                  "nul"};
  std::vector<std::pair<std::string, std::string>> spellings;
  for (const char* text : kTexts) spellings.emplace_back(text, "0");
  // Each byte that ends a plain run, at every place of the scanner's eight-byte steps.
  for (const char* stop : {"", "\\n", "\\u00e9", "\xC3\xA9", "\x7F", "\t", "\xFF", "\x1F"}) {
    // Zero to 16 letters before the stop put it at each offset of two steps and at the start of a
    // third, and the nine letters after it exceed one more step. With 8 stops and 17 lengths that
    // makes 136 texts; the empty stop gives unbroken runs of 9 to 25 letters.
    for (std::size_t before = 0; before <= 16; ++before) {
      spellings.emplace_back('"' + std::string(before, 'a') + stop + std::string(9, 'b') + '"',
                             "0");
    }
  }
  for (const char* number : kNumbers) spellings.emplace_back(R"("")", number);
  // The number is followed by a space, so it ends at something other than the closing brace.
  spellings.emplace_back(R"("")", "1 ");
  for (const auto& [description, preDefined] : spellings) {
    const std::string text = file(description, preDefined);
    SCOPED_TRACE(text);
    std::vector<inspect::LoadError> errors;
    const std::optional<inspect::Model> model = inspect::ReadJson(text, errors);
    // The last argument turns exceptions off, so a text that is not JSON gives a discarded value
    // that can be tested.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
      ASSERT_FALSE(model);
      // A text that is not JSON has one error and no more, and its pointer is empty because there
      // is no document to point into.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].pointer, "");
      EXPECT_THAT(errors[0].message, ::testing::StartsWith("not JSON: "));
      continue;
    }
    // A flag: -1, 0 or 1, written as an integer or with a fraction of zero.
    const nlohmann::json& value = parsed["nodes"][0]["pre_defined"];
    // Anything that is not a number becomes 0.5, which equals none of the flags, so "true" takes
    // the same path as a number out of range.
    const double flag = value.is_number() ? value.get<double>() : 0.5;
    if (flag != -1 && flag != 0 && flag != 1) {
      // The text is valid JSON and still no model, as its flag has no meaning.
      EXPECT_FALSE(model);
      continue;
    }
    ASSERT_TRUE(model) << (errors.empty() ? "" : inspect::Describe(errors[0]));
    EXPECT_EQ(model->nodes[0].description, parsed["nodes"][0]["description"].get<std::string>());
    EXPECT_EQ(model->nodes[0].preDefined, static_cast<int>(flag));
  }
  // A byte order mark, which nlohmann::json skips.
  std::vector<inspect::LoadError> errors;
  // The mark stands before an otherwise valid file, and the reader must skip it as well.
  EXPECT_TRUE(inspect::ReadJson("\xEF\xBB\xBF" + file(R"("")", "0"), errors)) << errors.size();
}

// ---- texts of the file in the messages ----

struct HostileFile {
  const char* label;
  std::string text;
  // Left empty in the rows whose text is not JSON; for those it is enough that the errors print.
  std::string first;  // the first error as a person reads it, when it is given
};

void PrintTo(const HostileFile& file, std::ostream* out) {
  *out << file.label;
}

// Stops inside the open list of nodes, and each row closes it in its own way. It has to be defined
// above the table, since the objects of one source file are initialized in order.
const std::string kEmptyModel = R"({"format": "quorvane-model", "version": 1, "entities": [],
  "nodes": [)";

// The escapes in the raw strings are read by the JSON parser, so the reader holds the real control
// characters and must escape them again when it reports them. In a pointer "/" and "~" also become
// "~1" and "~0": the key ending in "/~" is shown ending in "~1~0".
const HostileFile kHostileFiles[] = {
    {"ATerminalEscapeAndALineInAKey", kEmptyModel + R"(],
       "\u001b[31mRED\u001b[0m\nfake.json: a model file that loads": 1})",
     R"(/\u001b[31mRED\u001b[0m\nfake.json: a model file that loads: unknown key: a model )"
     R"(file has "format", "version", "entities" and "nodes")"},
    {"QuotesBackslashesAndDelInANodeKey",
     kEmptyModel + R"({"key": "c", "kind": "condition", "id": "", "description": "",
       "predicate": "", "pre_defined": -1, "a\"b\\c\u007f/~": 0}]})",
     R"(/nodes/0/a\"b\\c\u007f~1~0: unknown key: a condition node has "key", "kind", "id", )"
     R"("description", "predicate" and "pre_defined")"},
    {"AControlOfTheSecondRangeInAValue",
     R"({"format": "\u009b31m", "version": 1, "entities": [], "nodes": []})",
     R"(/format: expected "quorvane-model", found "\u009b31m")"},
    {"ABellInAFlagsKeyGivenTwice",
     kEmptyModel + R"({"key": "f", "kind": "function-aci", "flags": {"\u0007": 1, "\u0007": 2}}]})",
     R"(/nodes/0/flags/\u0007: given twice in one object)"},
    {"AnEscapeGivenTwice", R"({"\u001b": 1, "\u001b": 2})",
     R"(/\u001b: given twice in one object)"},
    {"RawBytesThatEndTheJson", "{\"format\": \"del \x7f and \xff\xfe", ""},
    {"ARawControlCharacter", "{\"format\": \"\x1b[31m\"}", ""},
};

class HostileFiles : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileFiles, GiveErrorsThatAreTextOnly) {
  // No resolver is needed, because these files fail on their form before any person matters.
  const std::vector<inspect::LoadError> errors = inspect::Check(GetParam().text, nullptr);
  ASSERT_THAT(errors, ::testing::Not(IsEmpty()));
  if (!GetParam().first.empty()) {
    EXPECT_EQ(inspect::Describe(errors.front()), GetParam().first);
  }
  for (const inspect::LoadError& error : errors) {
    // Checks each error, not just the first one compared above, so a later message cannot let a
    // raw character through.
    EXPECT_TRUE(quorvane::testing::Printable(inspect::Describe(error))) << inspect::Describe(error);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFiles, ::testing::ValuesIn(kHostileFiles),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- bad files ----

// A file that differs from the golden one (tests/inspect/golden/model.json, nodes 0 auth-aci-1,
// 1 auth-aci-2, 2 aci-group-1, 3 organization-1 "ACME", 4 project-1 "P-1", 5 authorization-1,
// 6 authorization-2, 7 function-aci-group-1, 8 person-1 "jdoe", 9 person-2 "asmith",
// 10 function-aci-instance-1, 11 function-aci-1, 12 condition-instance-1, 13 condition-1).
struct BadFile {
  const char* label;
  // An RFC 6902 patch of the golden file, or the whole text when it does not begin with "[{".
  const char* edit;
  // The complete list in the order of reporting, which the test compares as a whole.
  std::vector<inspect::LoadError> errors;
};

void PrintTo(const BadFile& file, std::ostream* out) {
  *out << file.label;
}

std::string Edited(const char* edit) {
  // The first two characters decide. "[]" is therefore taken as a whole file, as the row
  // NotAnObject needs, and a file that is a list of objects cannot be written in this table.
  if (!std::string_view(edit).starts_with("[{")) return edit;
  // The operations apply in turn to a fresh golden document, and their paths use its node numbers.
  // A path that does not exist makes patch throw.
  return nlohmann::ordered_json::parse(Golden()).patch(nlohmann::ordered_json::parse(edit)).dump(2);
}

// Defined above the table because a row builds its message from it while the table is initialized.
const std::string kKinds =
    "one of \"auth-aci\", \"authorization\", \"function-aci\", \"function-aci-group\", "
    "\"function-aci-instance\", \"aci-group\", \"condition-instance\", \"condition\", "
    "\"organization\", \"project\", \"person\" or \"object\"";

// One edit may cause several errors, and the rows list them all. Emptying the authorizations of
// auth-aci-2 leaves authorization-2 under no ACI and out of reach, and person-2 with it, as
// nothing else links to it; person-1 stays reachable through authorization-1. Errors found while
// reading come before those about links, so in ValuesInTheWrongShape the dangling member of node 0
// is reported after node 11.
const BadFile kBadFiles[] = {
    {"NotJson",
     R"({"format": )",
     {{"",
       "not JSON: parse error at line 1, column 12: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"}}},
    {"Empty",
     "",
     {{"",
       "not JSON: parse error at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"}}},
    {"KeyTwice",
     R"({"format": "quorvane-model", "version": 1, "entities": [],
         "nodes": [{"key": "a", "kind": "condition", "id": "C", "id": "D"}]})",
     {{"/nodes/0/id", "given twice in one object"}}},
    {"FlagTwice",
     R"({"format": "quorvane-model", "version": 1, "entities": [], "nodes": [{"key": "f",
         "kind": "function-aci", "flags": {"is_mask": 1, "is_query": 0, "is_mask": 0}}]})",
     {{"/nodes/0/flags/is_mask", "given twice in one object"}}},
    {"NodesTwice",
     R"({"format": "quorvane-model", "version": 1, "nodes": [], "entities": [], "nodes": []})",
     {{"/nodes", "given twice in one object"}}},
    {"NotAnObject",
     "[]",
     {{"",
       "expected an object with the keys \"format\", \"version\", "
       "\"entities\" and \"nodes\", found an array"}}},
    {"UnknownDocumentKey",
     R"([{"op": "add", "path": "/comment", "value": "hi"}])",
     {{"/comment",
       "unknown key: a model file has \"format\", \"version\", \"entities\" and "
       "\"nodes\""}}},
    {"OtherFormatAndVersion",
     R"([{"op": "replace", "path": "/format", "value": "quorvane"},
         {"op": "replace", "path": "/version", "value": 2}])",
     {{"/format", "expected \"quorvane-model\", found \"quorvane\""},
      {"/version", "expected 1, the version this reader knows, found 2"}}},
    {"UnknownKind",
     R"([{"op": "replace", "path": "/nodes/13/kind", "value": "predicate"}])",
     {{"/nodes/13/kind", "expected " + kKinds + ", found \"predicate\""}}},
    {"UnknownNodeKey",
     R"([{"op": "add", "path": "/nodes/0/colour", "value": "blue"}])",
     {{"/nodes/0/colour",
       "unknown key: an auth-aci node has \"key\", \"kind\", \"id\", "
       "\"description\", \"access\", \"public\", \"members\" and "
       "\"authorizations\""}}},
    {"MissingKeys",
     R"({"format": "quorvane-model", "version": 1, "entities": [],
         "nodes": [{"key": "c", "kind": "condition", "id": "C", "predicate": ""},
                   {"key": "d", "id": "D"}]})",
     {{"/nodes/0/description", "missing"},
      {"/nodes/0/pre_defined", "missing"},
      {"/nodes/1/kind", "missing"}}},
    {"NoNodes",
     R"({"format": "quorvane-model", "version": 1, "entities": []})",
     {{"/nodes", "missing"}}},
    {"MissingFlag",
     R"([{"op": "remove", "path": "/nodes/11/flags/is_mask"}])",
     {{"/nodes/11/flags/is_mask", "missing"}}},
    {"WrongTypes",
     R"([{"op": "replace", "path": "/nodes/0/public", "value": "yes"},
         {"op": "replace", "path": "/nodes/5/expiration", "value": 1.5},
         {"op": "replace", "path": "/nodes/13/predicate", "value": 8},
         {"op": "replace", "path": "/nodes/1/members", "value": {}}])",
     {{"/nodes/0/public", "expected true or false, found \"yes\""},
      {"/nodes/1/members",
       "expected a list of the key of an auth-aci, function-aci, "
       "function-aci-group, aci-group, condition, organization, project, "
       "person or object nodes, found an object"},
      {"/nodes/5/expiration",
       "expected seconds since 1970 UTC as an integer, 0 for none, found 1.5"},
      {"/nodes/13/predicate", "expected a text, found 8"}}},
    {"ValuesInTheWrongShape",
     R"([{"op": "replace", "path": "/format", "value": {"name": "quorvane-model"}},
         {"op": "replace", "path": "/nodes/0/id", "value": ["ACI", 1]},
         {"op": "add", "path": "/nodes/0/members/-", "value": {"key": "project-1"}},
         {"op": "replace", "path": "/nodes/11/flags/is_mask", "value": [[0]]},
         {"op": "replace", "path": "/nodes/4", "value": ["project-1"]}])",
     {{"/format", "expected \"quorvane-model\", found an object"},
      {"/nodes/0/id", "expected a text, found an array"},
      {"/nodes/0/members/2",
       "expected the key of an auth-aci, function-aci, function-aci-group, "
       "aci-group, condition, organization, project, person or object "
       "node, found an object"},
      {"/nodes/4",
       "expected a node: an object with \"key\", \"kind\", \"id\" and "
       "\"description\" and its kind's keys, found an array"},
      {"/nodes/11/flags/is_mask", "expected a flag: -1 (unset), 0 (N) or 1 (Y), found an array"},
      {"/nodes/0/members/1",
       "expected the key of an auth-aci, function-aci, function-aci-group, "
       "aci-group, condition, organization, project, person or object "
       "node, found \"project-1\", which no node has"}}},
    {"CodesOutsideTheirTables",
     R"([{"op": "replace", "path": "/nodes/0/access", "value": 4},
         {"op": "replace", "path": "/nodes/5/privilege", "value": 3},
         {"op": "replace", "path": "/nodes/7/cond_required", "value": 2},
         {"op": "replace", "path": "/nodes/11/flags/is_global", "value": -2},
         {"op": "replace", "path": "/nodes/12/type", "value": 4},
         {"op": "replace", "path": "/nodes/6/expiration", "value": 9223372036854775808}])",
     {{"/nodes/0/access",
       "expected an access code: -1 (undefined), 0 Neutral, 1 Read, 2 Write or 3 Delete, found 4"},
      {"/nodes/5/privilege",
       "expected a privilege code: -1 (undefined), 0 Revoke, 1 Grant or 2 Public, found 3"},
      {"/nodes/6/expiration",
       "expected seconds since 1970 UTC as an integer, 0 for none, found "
       "9223372036854775808"},
      {"/nodes/7/cond_required", "expected a flag: -1 (unset), 0 (N) or 1 (Y), found 2"},
      {"/nodes/11/flags/is_global", "expected a flag: -1 (unset), 0 (N) or 1 (Y), found -2"},
      {"/nodes/12/type",
       "expected a condition type: -1 (undefined), 0 Privilege, 1 Mask, 2 "
       "PreFilter or 3 PostFilter, found 4"}}},
    {"DanglingReferences",
     R"([{"op": "replace", "path": "/nodes/0/members/0", "value": "organization-9"},
         {"op": "replace", "path": "/nodes/2/group", "value": 7},
         {"op": "replace", "path": "/entities/2", "value": "aci-group-2"}])",
     // A value of the wrong type is found as the file is read, a dangling key once it is read.
     {{"/nodes/2/group", "expected the key of a function-aci-group node, or null, found 7"},
      {"/nodes/0/members/0",
       "expected the key of an auth-aci, function-aci, function-aci-group, "
       "aci-group, condition, organization, project, person or object "
       "node, found \"organization-9\", which no node has"},
      {"/entities/2", "expected the key of a node, found \"aci-group-2\", which no node has"}}},
    {"LinkToTheWrongKind",
     R"([{"op": "replace", "path": "/nodes/6/grantees/0", "value": "project-1"}])",
     {{"/nodes/6/grantees/0",
       "expected the key of an organization or person node, found \"project-1\", a project "
       "node"}}},
    {"KeyOfAnother",
     R"([{"op": "replace", "path": "/nodes/9/key", "value": "person-1"}])",
     {{"/nodes/9/key", "expected a key of its own, found \"person-1\", the key of /nodes/8"},
      {"/nodes/6/grantees/1",
       "expected the key of an organization or person node, found "
       "\"person-2\", which no node has"}}},
    {"EntityTwice",
     R"([{"op": "add", "path": "/entities/-", "value": "auth-aci-1"}])",
     {{"/entities/3",
       "expected each entity once, found \"auth-aci-1\", listed already at "
       "/entities/0"}}},
    {"InstanceUnderTwoGroups",
     R"([{"op": "add", "path": "/nodes/7/instances/-", "value": "function-aci-instance-1"}])",
     {{"/nodes/7/instances/1",
       "\"function-aci-instance-1\" lies under one node only, and "
       "/nodes/7/instances/0 lists it already"}}},
    {"AuthorizationUnderNoACI",
     R"([{"op": "replace", "path": "/nodes/1/authorizations", "value": []}])",
     {{"/nodes/6",
       "\"authorization-2\" lies under no auth-aci: list it in the authorizations of "
       "one auth-aci node"},
      {"/nodes/6",
       "\"authorization-2\" is not reached from \"entities\": list it there, or in a "
       "link of a node that is"},
      {"/nodes/9",
       "\"person-2\" is not reached from \"entities\": list it there, or in a link of "
       "a node that is"}}},
    {"NotReached",
     R"([{"op": "remove", "path": "/entities/1"}])",
     {{"/nodes/1",
       "\"auth-aci-2\" is not reached from \"entities\": list it there, or in a link "
       "of a node that is"},
      {"/nodes/6",
       "\"authorization-2\" is not reached from \"entities\": list it there, or in a "
       "link of a node that is"},
      {"/nodes/9",
       "\"person-2\" is not reached from \"entities\": list it there, or in a link of "
       "a node that is"}}},
    {"IdentifierOfAnAuthorization",
     R"([{"op": "replace", "path": "/nodes/5/id", "value": "A-1"}])",
     {{"/nodes/5/id",
       "expected \"\": the interfaces give an authorization no identifier of its "
       "own, found \"A-1\""}}},
    {"GranteeTwice",
     R"([{"op": "add", "path": "/nodes/6/grantees/-", "value": "person-1"}])",
     {{"/nodes/6/grantees/2",
       "expected a grantee of another identifier: an authorization links "
       "one grantee per identifier, and /nodes/6/grantees/0 is \"jdoe\""}}},
    {"ACIGroupWithoutItsGroup",
     R"([{"op": "replace", "path": "/nodes/2/group", "value": null},
         {"op": "add", "path": "/entities/-", "value": "function-aci-group-1"}])",
     {{"/nodes/2/group",
       "expected the key of a function-aci-group node: an aci-group is made "
       "from it, found null"}}},
    {"InstanceOfNothing",
     R"([{"op": "replace", "path": "/nodes/12/instance_of", "value": null},
         {"op": "add", "path": "/entities/-", "value": "condition-1"}])",
     {{"/nodes/12/instance_of",
       "expected the key of a condition node: a condition-instance is "
       "made from it, found null"}}},
    {"GranteeTheResolverDoesNotKnow",
     R"([{"op": "replace", "path": "/nodes/9/id", "value": "nobody"},
         {"op": "replace", "path": "/nodes/4/id", "value": "P-2"}])",
     {{"/nodes/4", "the resolver knows no project \"P-2\""},
      {"/nodes/9", "the resolver knows no person \"nobody\""}}},
    {"ResolvedToAnotherKind",
     R"([{"op": "replace", "path": "/nodes/3/kind", "value": "person"}])",
     {{"/nodes/3", "the resolver gave an organization for the person \"ACME\""}}},
    {"ResolvedTwice",
     R"([{"op": "replace", "path": "/nodes/9/id", "value": "jdoe"}])",
     {{"/nodes/6/grantees/1",
       "expected a grantee of another identifier: an authorization links "
       "one grantee per identifier, and /nodes/6/grantees/0 is \"jdoe\""},
      {"/nodes/9", "the resolver gave for the person \"jdoe\" the object it gave for /nodes/8"}}},
};

// The session the bad files are loaded into: the people the golden model names, made first.
class LoaderWorld : public ::testing::Test {
 protected:
  // The people are made before any load, so they belong to the entity count a load is measured
  // against.
  LoaderWorld() {
    using inspect::Kind;
    for (const auto& [kind, id] : {std::pair{Kind::Organization, "ACME"},
                                   {Kind::Project, "P-1"},
                                   {Kind::Person, "jdoe"},
                                   {Kind::Person, "asmith"}}) {
      people_[id] = MakePerson(fresh_.session, kind, id);
    }
  }

  // Looks up the identifier and ignores the kind. Two rows depend on it: "ACME" asked for as a
  // person gives the organization, and two nodes named "jdoe" get one and the same object. An
  // unknown identifier gives an empty handle.
  inspect::PeopleResolver Directory() {
    return [this](const inspect::PeopleReference& wanted) {
      const auto found = people_.find(std::string(wanted.id));
      return found == people_.end() ? nullptr : found->second;
    };
  }

  // The load's errors, after checking that it made nothing and left nothing alive.
  std::vector<inspect::LoadError> LoadChangingNothing(const std::string& text) {
    return LoadChangingNothing(text, Directory());
  }
  std::vector<inspect::LoadError> LoadChangingNothing(const std::string& text,
                                                      const inspect::PeopleResolver& resolve) {
    // Taken just before the load, so the people made by the fixture are not held against it.
    const std::size_t entities = fresh_.session.EntityCount();
    std::vector<inspect::LoadError> errors;
    // The result is local to the lambda, so its handles are gone when the check compares live
    // objects. The errors are copied out, being plain data the caller still needs.
    quorvane::testing::ExpectReleasesEverything("Load", [&] {
      const inspect::Loaded loaded = inspect::Load(text, fresh_.admin, resolve);
      EXPECT_EQ(loaded.entities.Size(), 0);
      EXPECT_EQ(loaded.nodes.Size(), 0);
      errors = loaded.errors;
    });
    // The count alone could hide an entity left behind while another one vanished, so the loop
    // below also asks for each security type. The fixture makes none of these types itself.
    EXPECT_EQ(fresh_.session.EntityCount(), entities);
    for (const char* type : kSecurityTypes) {
      EXPECT_THAT(fresh_.session.EntitiesOf(type), IsEmpty()) << type;
    }
    return errors;
  }

  // Declared before the people, so it is destroyed after them and their handles never outlive the
  // session.
  LoadingSession fresh_;
  std::map<std::string, ZEBBaseUnknown_var> people_;
};

class BadFiles : public LoaderWorld, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFiles, AreRefusedWithTheirErrorsBeforeAnythingIsMade) {
  const std::string text = Edited(GetParam().edit);
  // Compares pointers, messages and order in one go, after the helper has shown that the load left
  // no entity and no object.
  EXPECT_EQ(LoadChangingNothing(text), GetParam().errors);
  // Tells a refusal from a repair: a load that had made entities and deleted them again would
  // leave the same count but an entry in the journal.
  EXPECT_THAT(fresh_.session.DeletionJournal(), IsEmpty()) << "nothing made, nothing undone";
  // Check must find the same errors as Load, those of the resolver included, so that a file it
  // passes is not refused later for its content.
  EXPECT_EQ(inspect::Check(text, Directory()), GetParam().errors) << "Check says the same";
}

INSTANTIATE_TEST_SUITE_P(Table, BadFiles, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(LoaderWorld, ChecksWithoutAResolverAllButThePeopleAndLoadsWithNone) {
  const std::string unknown =
      Edited(R"([{"op": "replace", "path": "/nodes/9/id", "value": "nobody"}])");
  // The changed identifier is a fault that the resolver alone can see, so without one the file
  // passes.
  EXPECT_THAT(inspect::Check(unknown, nullptr), IsEmpty());
  EXPECT_THAT(inspect::Check(unknown, Directory()),
              ElementsAre(inspect::LoadError{"/nodes/9",
                                             "the resolver knows no "
                                             "person \"nobody\""}));
  // Loading needs the people themselves, so here a missing resolver is an error at each of the
  // four nodes, in the order of the file.
  EXPECT_THAT(LoadChangingNothing(Golden(), nullptr),
              ElementsAre(inspect::LoadError{"/nodes/3",
                                             "no resolver was given for the "
                                             "organization \"ACME\""},
                          inspect::LoadError{"/nodes/4",
                                             "no resolver was given for the project "
                                             "\"P-1\""},
                          inspect::LoadError{"/nodes/8",
                                             "no resolver was given for the person "
                                             "\"jdoe\""},
                          inspect::LoadError{"/nodes/9",
                                             "no resolver was given for the person "
                                             "\"asmith\""}));
}

// ---- failures midway ----

// A session that makes one kind of creation fail, the node whose creation fails and what it gave.
struct Breakage {
  // The errors tell how far the load came: each row expects one, at the node whose creation
  // failed, and none for the nodes that were not tried after it.
  const char* label;
  std::function<void(ClientCoreSession&)> breaking;
  std::vector<inspect::LoadError> errors;
};

void PrintTo(const Breakage& breakage, std::ostream* out) {
  *out << breakage.label;
}

// The rows break creations at different points, and the calls fail in two ways. CreateACIGroup
// reports S_OK and hands back nothing, so the loader must look at the entity it got and not at the
// result alone.
const Breakage kBreakages[] = {
    {"NoDictionary",
     [](ClientCoreSession& session) { session.RemoveDictionary(); },
     {{"/nodes/11", "CreateFunctionACI(\"Part\", \"Promote\") gave E_FAIL"}}},
    {"NoFunctionACIGroupType",
     [](ClientCoreSession& session) { session.WithdrawKnowledgeType("PLMPosFunctionACIGroupRef"); },
     {{"/nodes/7", "CreateFunctionACIGroup gave E_FAIL"}}},
    {"NoACIGroupType",
     [](ClientCoreSession& session) { session.WithdrawKnowledgeType("PLMPosACIGroupRef"); },
     {{"/nodes/2", "CreateACIGroup gave S_OK and no entity"}}},
    {"NoAuthorizationType",
     [](ClientCoreSession& session) { session.WithdrawKnowledgeType("PLMPosAuthorizationCnx"); },
     {{"/nodes/5", "CreateAuthorization gave E_FAIL"}}},
};

class Breakages : public LoaderWorld, public ::testing::WithParamInterface<Breakage> {};

TEST_P(Breakages, UndoWhatTheLoadMadeThroughTheTransaction) {
  // Breaks the session before the load, as the file is good and passes each check; the fault
  // appears when the creation is tried.
  GetParam().breaking(fresh_.session);
  // The helper also checks that the session is as it was before, so this line covers both the
  // message and the undoing.
  EXPECT_EQ(LoadChangingNothing(Golden()), GetParam().errors);
  const std::vector<zeb::standin::DeletionCall> deletions = fresh_.session.DeletionJournal();
  ASSERT_EQ(deletions.size(), 1u) << "one call";
  EXPECT_EQ(deletions[0].result, S_OK);
  // An empty list would mean that nothing had been made before the failure, and the row would not
  // test any undoing.
  EXPECT_FALSE(deletions[0].given.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Breakages, ::testing::ValuesIn(kBreakages),
                         [](const auto& info) { return std::string(info.param.label); });

// Both conditions are tested on a good file, so the refusal can come from nothing else. The errors
// have an empty pointer because they concern no place in the file.
TEST_F(LoaderWorld, NeedsATransactionAndAnAdministrationObjectBeforeItMakesAnything) {
  fresh_.session.RemoveCurrentTransaction();
  EXPECT_THAT(LoadChangingNothing(Golden()),
              ElementsAre(inspect::LoadError{
                  "", "no current transaction: a load that failed midway could not be undone"}));
  // Put back before the second half, so that the missing administration object is the one reason
  // left to refuse.
  fresh_.session.RestoreCurrentTransaction();
  const std::string golden = Golden();
  const inspect::Loaded loaded = inspect::Load(golden, nullptr, Directory());
  EXPECT_THAT(loaded.errors, ElementsAre(inspect::LoadError{
                                 "", "no administration object to make the model with"}));
  // The people of the fixture are still all there is.
  EXPECT_EQ(fresh_.session.EntityCount(), people_.size());
}

// Every allocation of the component runtime that a load makes fails in turn, once or from then
// on: the load gives the model back, or it fails and leaves nothing it made and no live object.
// One thing is the library's: a creation of the administration object, or Clone, that made its
// entity and could not hand it back leaves that entity, which the load never had.
TEST(LoaderFaults, EachFailedAllocationGivesTheModelOrUndoesTheLoad) {
  using zeb::standin::AllocationFaults;
  // The file with every kind of value is used, so the failures also reach Clone and the deletion
  // of the sources made for it.
  const std::string file = Golden("everything.json");
  for (const auto mode : {AllocationFaults::Mode::Once, AllocationFaults::Mode::FromThenOn}) {
    int failures = 0;
    // Has no upper bound: the loop ends when a load finishes without reaching its n-th allocation,
    // which shows that each one before it has failed once.
    for (int n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << "allocation " << n << (failures ? " from then on" : ""));
      // Starts before the session is made and is asked after the block below has ended, so it
      // covers the session, the people and the load together.
      const quorvane::testing::LiveObjectCheck check;
      // Lives outside the block because the end of the loop is decided after the session is gone.
      int injected = 0;
      {
        LoadingSession fresh;
        using inspect::Kind;
        // Made before the faults are armed, so a failure cannot hit the set-up of the test.
        std::map<std::string, ZEBBaseUnknown_var> people = {
            {"ACME", MakePerson(fresh.session, Kind::Organization, "ACME", "Head office")},
            {"P-1", MakePerson(fresh.session, Kind::Project, "P-1")},
            {"jdoe", MakePerson(fresh.session, Kind::Person, "jdoe", "Jane Doe")},
            {"asmith", MakePerson(fresh.session, Kind::Person, "asmith")}};
        // Returns handles that exist already and makes nothing. The file names just these four
        // identifiers; for another one the map would insert and return an empty handle.
        const inspect::PeopleResolver resolve = [&](const inspect::PeopleReference& wanted) {
          return people[std::string(wanted.id)];
        };
        const std::size_t before = fresh.session.EntityCount();
        // Armed right before the load and disarmed right after it, so that the inspection and the
        // rendering below are not hit.
        AllocationFaults::FailNth(n, mode);
        inspect::Loaded loaded = inspect::Load(file, fresh.admin, resolve);
        injected = AllocationFaults::FailuresInjected();
        AllocationFaults::Disarm();
        // An injected failure need not make the load fail. If it reports success, though, the
        // model must be complete, down to the last byte of its JSON.
        if (loaded.Succeeded()) {
          EXPECT_EQ(inspect::RenderJson(inspect::Inspect(loaded.entities)), file);
        } else {
          ++failures;
          const std::string& failed = loaded.errors.front().message;
          // The message begins with the name of the call that failed, such as
          // "CreateFunctionACI(...)". For these one entity more than before is allowed; after any
          // other failure the count must not have grown.
          const bool created = failed.starts_with("Create") || failed.starts_with("Clone");
          EXPECT_LE(fresh.session.EntityCount(), before + (created ? 1 : 0)) << failed;
        }
      }
      // The block has ended, so the session, the people and the result are released and any object
      // still alive has leaked.
      check.ExpectNoGrowth("the load and its session");
      if (injected == 0) break;
    }
    // Guards against a test that passes because nothing failed: each mode must have made more than
    // ten loads fail.
    EXPECT_GT(failures, 10) << "the failures reached the creations";
  }
}

}  // namespace
