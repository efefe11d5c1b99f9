// The administration object through the loaded library: a "PLMPosManager" component answers
// PLMIPosCoreSecurityAdmin with a code extension, and its creations, case by case: what each
// makes, what it writes and what it hands back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosCoreCondition.h"
#include "platform/PLMIPosCoreFunctionACI.h"
#include "platform/PLMIPosCoreFunctionACIGroup.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "platform/ZEBComponentRuntime.h"
#include "tests/support/SecurityWorld.h"

namespace {

using zeb::standin::DictionarySpec;
using zeb::standin::LookupMiss;

// The initializers run while gtest constructs the fixture, after the base class has its session_
// and before any SetUp. manager_ has to stay declared ahead of admin_, because admin_ is cast from
// it. gtest builds a new fixture for each test, so no test sees another one's manager.
class SecurityAdminWorld : public quorvane::testing::SecurityWorld {
 protected:
  ZEBBaseUnknown_var manager_ = session_.CreateSecurityManager();
  PLMIPosCoreSecurityAdmin_var admin_ = As<PLMIPosCoreSecurityAdmin>(manager_);
};

// ---- the component ----

TEST_F(SecurityAdminWorld, AManagerAnswersWithOneCodeExtensionOfItsComponent) {
  // Fatal, because the lines below call through admin_.
  ASSERT_TRUE(admin_);
  EXPECT_EQ(ZEBCast<PLMIPosCoreSecurityAdmin>(manager_), admin_) << "one object per component";
  EXPECT_EQ(Base(admin_), manager_.Get()) << "the object answers for its component";
  EXPECT_STREQ(admin_->IsA(), "PLMPosCoreSecurityAdmin");
  EXPECT_TRUE(admin_->IsAKindOf("PLMPosCoreSecurityAdmin"));
  EXPECT_TRUE(admin_->IsAKindOf("PLMIPosCoreSecurityAdmin"));
  const ZEBMetaClass* meta = admin_->GetMetaObject();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->GetTypeOfClass(), TypeOfClass_CodeExtension);
  EXPECT_EQ(meta->GetBaseMetaClass(), PLMIPosCoreSecurityAdmin::MetaObject());
  EXPECT_STREQ(meta->GetLateType(), "PLMPosManager");
}

// The negative side of the test above: the four kinds of entity the creations make, and an
// organization, must all fail the cast, so the extension is tied to the manager's component and
// not to what it creates.
TEST_F(SecurityAdminWorld, NoSecurityEntityAnswersIt) {
  for (const char* type : {"PLMPosAuthACIRef", "PLMPosFunctionACIRef", "PLMPosConditionRef",
                           "PLMPosFunctionACIGroupRef", "PLMPosOrganizationRef"}) {
    EXPECT_FALSE(ZEBCast<PLMIPosCoreSecurityAdmin>(Make(type))) << type;
  }
}

// ---- the creations ----

enum class Operation { AuthACI, FunctionACI, FunctionACIGroup, Condition };
using Texts = std::vector<std::pair<const char*, const char*>>;
// An empty list is the table's way of saying that the call must make no entity and leave the out
// handle alone; the test body branches on it.
const Texts kNothing;
// Hands its argument straight back; its use is to give the nested brace lists of the table the
// type Texts.
Texts Made(Texts attributes) {
  return attributes;
}
// None and KnowsNothing are different cases: with None no dictionary is installed and a function
// ACI fails, while KnowsNothing installs an empty one whose misses let the names stand in for the
// identifiers. KnowsEntity finds "Part" but not its function "Promote".
enum class Dictionary { None, KnowsBoth, KnowsEntity, KnowsNothing };

// One row of the table. All four operations share these fields, and Create passes on only those
// its operation takes, so a row fills the rest with 0: conditionRequired and userFunction, for
// example, matter to FunctionACI alone.
struct Creation {
  const char* label;
  Operation operation;
  // For the other three operations this is the identifier itself, expected back in V_id.
  const char* name;    // the entity name of a function ACI
  const char* second;  // the function name, the description or the predicate
  int code;            // the access code, or the pre-defined flag
  int conditionRequired;
  int userFunction;
  Dictionary dictionary;
  // What a dictionary lookup that finds nothing does to the value it was given. It can only matter
  // in rows whose dictionary misses something.
  LookupMiss miss;
  const char* withdrawn;  // a PLM type the creation services cannot be given, or null
  HRESULT result;
  // The attributes of the one entity made, "<unset>" where it holds none; empty when nothing
  // is made, and the out handle then stays as passed.
  Texts made;
};

// gtest finds this overload by argument-dependent lookup and prints the label in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Creation& creation, std::ostream* out) {
  *out << creation.label;
}

// Create uses this type for the entity it puts in the out handle beforehand, and the test uses it
// to list entities. Both must agree, or the count of new entities would be off by one.
const char* TypeMade(Operation operation) {
  switch (operation) {
    case Operation::AuthACI:
      return "PLMPosAuthACIRef";
    case Operation::FunctionACI:
      return "PLMPosFunctionACIRef";
    case Operation::FunctionACIGroup:
      return "PLMPosFunctionACIGroupRef";
    case Operation::Condition:
      return "PLMPosConditionRef";
  }
  return "";
}

class Creations : public SecurityAdminWorld, public ::testing::WithParamInterface<Creation> {
 protected:
  // Runs after admin_ has been obtained, so the dictionary and the withdrawn type are put in place
  // under an administration object that already exists, and before its first creation.
  void SetUp() override {
    const Creation& creation = GetParam();
    DictionarySpec dictionary;
    dictionary.miss = creation.miss;
    // The bytes reappear as hexadecimal text in the expected attributes: {0x0A, 0x1B} is "0A1B" in
    // V_entity. For None the entry is filled in too, but the specification is then not installed.
    if (creation.dictionary != Dictionary::KnowsNothing) {
      dictionary.entities["Part"] = {0x0A, 0x1B};
    }
    if (creation.dictionary == Dictionary::KnowsBoth) {
      // Functions are keyed by entity name and function name together; {0x0C} is expected as "0C"
      // in V_function.
      dictionary.functions[{"Part", "Promote"}] = {0x0C};
    }
    if (creation.dictionary != Dictionary::None) session_.SetDictionary(dictionary);
    // Create still makes the handle's own entity of this same type afterwards, so the withdrawal
    // may stop only the creation services and not Make.
    if (creation.withdrawn) session_.WithdrawKnowledgeType(creation.withdrawn);
  }

  // Calls the operation with an out handle that already holds an entity of the kind made, and
  // tells whether the handle was left as passed; oOut is what the handle holds afterwards.
  HRESULT Create(const Creation& creation, bool& oLeftAsPassed, ZEBBaseUnknown_var& oOut) {
    // Starting from a filled handle separates "not written" from "set to null", which an empty
    // handle could not show.
    ZEBBaseUnknown_var passed = Make(TypeMade(creation.operation), "as passed");
    // Generic over the handle type, since each operation has its own interface. The order matters:
    // the handle is filled, the operation runs, and only then is the handle compared and copied to
    // oOut.
    const auto call = [&](auto& out, auto&& operation) {
      out.CastTo(passed);
      const HRESULT result = operation(out);
      // The handle is typed by interface, so the comparison goes through Base to ask whether it
      // still stands for the same component.
      oLeftAsPassed = Base(out) == passed.Get();
      oOut = ZEBCast<ZEBBaseUnknown>(out);
      return result;
    };
    // The operations order these differently: the ACI and the group take the description after the
    // out handle, while the function ACI and the condition take their second text before the code.
    const ZEBUnicodeString name = creation.name, second = creation.second;
    switch (creation.operation) {
      case Operation::AuthACI: {
        PLMIPosCoreAuthACI_var out;
        return call(out,
                    [&](auto& o) { return admin_->CreateAuthACI(name, creation.code, o, second); });
      }
      case Operation::FunctionACI: {
        PLMIPosCoreFunctionACI_var out;
        return call(out, [&](auto& o) {
          return admin_->CreateFunctionACI(name, second, creation.code, creation.conditionRequired,
                                           creation.userFunction, o);
        });
      }
      case Operation::FunctionACIGroup: {
        PLMIPosCoreFunctionACIGroup_var out;
        return call(out, [&](auto& o) { return admin_->CreateFunctionACIGroup(name, o, second); });
      }
      case Operation::Condition: {
        PLMIPosCoreCondition_var out;
        return call(
            out, [&](auto& o) { return admin_->CreateCondition(name, second, creation.code, o); });
      }
    }
    // Reached only for a value outside the four enumerators. Neither output has been written then,
    // and the result matches no row of the table.
    return E_UNEXPECTED_CASE;
  }

  static constexpr HRESULT E_UNEXPECTED_CASE = static_cast<HRESULT>(0x8000FFFFu);
};

TEST_P(Creations, MakeWhatTheArgumentsSayOrNothing) {
  const Creation& creation = GetParam();
  const char* type = TypeMade(creation.operation);
  bool leftAsPassed = false;
  ZEBBaseUnknown_var out;
  // Has to be taken before Create runs. With no entity of the type yet, before is 0 + 1 = 1; a
  // success then lists the passed entity and the new one, and skipping one leaves the new one,
  // while a failure leaves nothing. This relies on EntitiesOf listing new entities last.
  const std::size_t before = session_.EntitiesOf(type).size() + 1;  // the handle's own entity
  EXPECT_EQ(Create(creation, leftAsPassed, out), creation.result);
  const std::vector<ZEBBaseUnknown_var> all = session_.EntitiesOf(type);
  const std::vector<ZEBBaseUnknown_var> made(all.begin() + static_cast<std::ptrdiff_t>(before),
                                             all.end());
  if (creation.made.empty()) {
    EXPECT_TRUE(made.empty()) << "made " << made.size();
    EXPECT_TRUE(leftAsPassed);
    return;
  }
  // Fatal, because made[0] is read below; it also catches a creation that makes more than one
  // entity.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(out, made[0]) << "the out handle holds the new entity";
  // Only the attributes a row lists are compared, so a row may name just the ones its case is
  // about.
  for (const auto& [attribute, value] : creation.made) {
    EXPECT_EQ(Text(made[0], attribute), value) << attribute;
  }
}

// The attributes a new function ACI has, with the identifiers and flags given.
Texts NewFunctionACI(const char* entity, const char* function, const char* condRequired,
                     const char* userFunction, const char* access) {
  // Entity and function name are joined by "::" to form both identifiers. The names are fixed, so
  // the rows using this list must pass "Part" and "Promote"; an identifier the dictionary misses
  // is given here as the plain name. The last six entries check that creation leaves those
  // attributes unset.
  return {{"PLM_ExternalID", "Part::Promote"},
          {"V_id", "Part::Promote"},
          {"V_entity", entity},
          {"V_function", function},
          {"V_entity_name", "Part"},
          {"V_function_name", "Promote"},
          {"V_cond_required", condRequired},
          {"V_user_function", userFunction},
          {"V_access", access},
          {"V_description", "<unset>"},
          {"V_is_global", "<unset>"},
          {"V_is_object", "<unset>"},
          {"V_is_query", "<unset>"},
          {"V_is_expand", "<unset>"},
          {"V_is_mask", "<unset>"}};
}

// A miss clears the value the lookup was given.
constexpr auto kEmpties = LookupMiss::EmptiesValue;
// A miss keeps what the value held before, so the entity's identifier can still be there after the
// function lookup.
constexpr auto kLeaves = LookupMiss::LeavesValue;
using enum Operation;
using enum Dictionary;

// Access codes 0, 1, 2 and 3 are stored as "Neutral", "Read", "Write" and "Delete"; 9 is stored as
// "Undefined" and the creation still succeeds. Flags store "N" for 0 and "Y" for 1, while 2 and -1
// leave the attribute unset without failing. An empty text also leaves its attribute unset, yet a
// function ACI with empty names fails. Labels become test names, so they must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryCase, Creations,
    ::testing::Values(
        Creation{"FunctionACIKnownToTheDictionary", FunctionACI, "Part", "Promote", 1, 1, 0,
                 KnowsBoth, kEmpties, nullptr, S_OK,
                 NewFunctionACI("0A1B", "0C", "Y", "N", "Read")},
        Creation{"FunctionACIWithoutDictionary", FunctionACI, "Part", "Promote", 1, 1, 0, None,
                 kEmpties, nullptr, E_FAIL, kNothing},
        Creation{"FunctionACIUnknownToADictionaryThatEmpties", FunctionACI, "Part", "Promote", 1, 1,
                 0, KnowsNothing, kEmpties, nullptr, S_OK,
                 NewFunctionACI("Part", "Promote", "Y", "N", "Read")},
        // The function lookup misses and leaves the entity's identifier in the value: the
        // function is its name, not the entity's identifier.
        Creation{"FunctionACIWhoseFunctionADictionaryThatLeavesMisses", FunctionACI, "Part",
                 "Promote", 1, 1, 0, KnowsEntity, kLeaves, nullptr, S_OK,
                 NewFunctionACI("0A1B", "Promote", "Y", "N", "Read")},
        Creation{"FunctionACIWithEmptyNamesADictionaryFindsNothingFor", FunctionACI, "", "", 1, 1,
                 0, KnowsNothing, kEmpties, nullptr, E_FAIL, kNothing},
        Creation{"FunctionACIWithEmptyNamesADictionaryThatLeaves", FunctionACI, "", "", 1, 1, 0,
                 KnowsEntity, kLeaves, nullptr, E_FAIL, kNothing},
        Creation{"FunctionACIFlagsTwoAndMinusOneLeaveTheirAttributesUnset", FunctionACI, "Part",
                 "Promote", 2, 2, -1, KnowsBoth, kEmpties, nullptr, S_OK,
                 NewFunctionACI("0A1B", "0C", "<unset>", "<unset>", "Write")},
        Creation{"FunctionACIFlagsZeroAndOne", FunctionACI, "Part", "Promote", 0, 0, 1, KnowsBoth,
                 kEmpties, nullptr, S_OK, NewFunctionACI("0A1B", "0C", "N", "Y", "Neutral")},
        Creation{"FunctionACIAccessOutsideTheCodes", FunctionACI, "Part", "Promote", 9, 1, 0,
                 KnowsBoth, kEmpties, nullptr, S_OK,
                 NewFunctionACI("0A1B", "0C", "Y", "N", "Undefined")},
        Creation{"FunctionACIOfATypeTheServicesCannotFind", FunctionACI, "Part", "Promote", 1, 1, 0,
                 KnowsBoth, kEmpties, "PLMPosFunctionACIRef", E_FAIL, kNothing},
        Creation{"AuthACI", AuthACI, "A", "D", 0, 0, 0, None, kEmpties, nullptr, S_OK,
                 Made({{"PLM_ExternalID", "A"},
                       {"V_id", "A"},
                       {"V_description", "D"},
                       {"V_access", "Neutral"},
                       {"V_is_public", "<unset>"}})},
        Creation{"AuthACIAccessOutsideTheCodes", AuthACI, "A", "D", 9, 0, 0, None, kEmpties,
                 nullptr, S_OK, Made({{"V_id", "A"}, {"V_access", "Undefined"}})},
        Creation{"AuthACIWithEmptyTexts", AuthACI, "", "", 3, 0, 0, None, kEmpties, nullptr, S_OK,
                 Made({{"PLM_ExternalID", "<unset>"},
                       {"V_id", "<unset>"},
                       {"V_description", "<unset>"},
                       {"V_access", "Delete"}})},
        Creation{"AuthACIOfATypeTheServicesCannotFind", AuthACI, "A", "D", 1, 0, 0, None, kEmpties,
                 "PLMPosAuthACIRef", E_FAIL, kNothing},
        Creation{"FunctionACIGroup", FunctionACIGroup, "G", "", 0, 0, 0, None, kEmpties, nullptr,
                 S_OK,
                 Made({{"PLM_ExternalID", "G"},
                       {"V_id", "G"},
                       {"V_description", "<unset>"},
                       {"V_cond_required", "<unset>"}})},
        Creation{"FunctionACIGroupWithADescription", FunctionACIGroup, "G", "D", 0, 0, 0, None,
                 kEmpties, nullptr, S_OK, Made({{"V_id", "G"}, {"V_description", "D"}})},
        Creation{"FunctionACIGroupOfATypeTheServicesCannotFind", FunctionACIGroup, "G", "", 0, 0, 0,
                 None, kEmpties, "PLMPosFunctionACIGroupRef", E_FAIL, kNothing},
        Creation{"ConditionPreDefined", Condition, "N", "P", 1, 0, 0, None, kEmpties, nullptr, S_OK,
                 Made({{"PLM_ExternalID", "N"},
                       {"V_id", "N"},
                       {"V_pre_defined", "Y"},
                       {"V_predicate", "P"}})},
        Creation{"ConditionNotPreDefined", Condition, "N", "P", 0, 0, 0, None, kEmpties, nullptr,
                 S_OK, Made({{"V_pre_defined", "N"}, {"V_predicate", "P"}})},
        Creation{"ConditionFlagMinusOne", Condition, "N", "P", -1, 0, 0, None, kEmpties, nullptr,
                 S_OK, Made({{"V_pre_defined", "<unset>"}, {"V_predicate", "P"}})},
        Creation{"ConditionFlagTwoAndAnEmptyPredicate", Condition, "N", "", 2, 0, 0, None, kEmpties,
                 nullptr, S_OK, Made({{"V_pre_defined", "<unset>"}, {"V_predicate", "<unset>"}})},
        Creation{"ConditionOfATypeTheServicesCannotFind", Condition, "N", "P", 1, 0, 0, None,
                 kEmpties, "PLMPosConditionRef", E_FAIL, kNothing}),
    [](const auto& info) { return std::string(info.param.label); });

// Creation does not look for an existing function ACI: the same arguments give a second entity
// with the same identifier, so V_id alone does not tell the two apart.
TEST_F(SecurityAdminWorld, CreatesTwoFunctionACIsForOneNameTwice) {
  DictionarySpec dictionary;
  dictionary.entities["Part"] = {0x0A};
  dictionary.functions[{"Part", "Promote"}] = {0x0C};
  session_.SetDictionary(dictionary);
  PLMIPosCoreFunctionACI_var first, second;
  EXPECT_EQ(admin_->CreateFunctionACI("Part", "Promote", 1, 1, 0, first), S_OK);
  EXPECT_EQ(admin_->CreateFunctionACI("Part", "Promote", 1, 1, 0, second), S_OK);
  ASSERT_TRUE(first && second);
  // Compared by component, so two handles on a single entity would fail here.
  EXPECT_NE(Base(first), Base(second));
  EXPECT_EQ(Ids(session_.EntitiesOf("PLMPosFunctionACIRef")),
            (std::vector<std::string>{"Part::Promote", "Part::Promote"}));
}

// Checks the stored texts from the reader's side: the code passed to the creation must come back
// as the same code through the new object's own interface.
TEST_F(SecurityAdminWorld, HandsBackWhatTheOtherInterfacesRead) {
  PLMIPosCoreAuthACI_var aci;
  ASSERT_EQ(admin_->CreateAuthACI("A", 2, aci, "D"), S_OK);
  // Starts at a value the test does not expect, so a getter that writes nothing is caught.
  int access = -1;
  EXPECT_EQ(aci->GetAccess(access), S_OK);
  EXPECT_EQ(access, 2);
  PLMIPosCoreCondition_var condition;
  ASSERT_EQ(admin_->CreateCondition("N", "P", 1, condition), S_OK);
  int preDefined = -1;
  condition->GetPreDefined(preDefined);
  EXPECT_EQ(preDefined, 1);
}

// ---- the reserved operations ----

using Reserved = HRESULT (PLMIPosCoreSecurityAdmin::*)(ZEBBaseUnknown_var&);

// The parameter pairs a test name with a pointer to member, which lets one body run every reserved
// operation.
class ReservedOperations : public SecurityAdminWorld,
                           public ::testing::WithParamInterface<std::pair<const char*, Reserved>> {
};

TEST_P(ReservedOperations, SucceedTouchingNothing) {
  const Reserved operation = GetParam().second;
  // Counted before Make, so the + 1 below is the entity of held and leaves no room for one made by
  // the operation.
  const std::size_t entities = session_.EntityCount();
  ZEBBaseUnknown_var held = Make("PLMPosAuthACIRef", "A");
  // A second handle on the same entity: the operation gets this one by reference, and held stays
  // as the reference to compare with.
  ZEBBaseUnknown_var argument = held;
  // The outer parentheses are needed because a call binds more tightly than .* does.
  EXPECT_EQ(((*admin_).*operation)(argument), S_OK);
  EXPECT_EQ(argument, held);
  // A null handle must be accepted as well, and must still be null afterwards.
  ZEBBaseUnknown_var empty;
  EXPECT_EQ(((*admin_).*operation)(empty), S_OK);
  EXPECT_FALSE(empty);
  EXPECT_EQ(session_.EntityCount(), entities + 1);
  EXPECT_EQ(Text(held, "V_id"), "A");
}

// Class template argument deduction turns each literal into const char*, which gives the pair type
// the suite is parameterized on.
INSTANTIATE_TEST_SUITE_P(
    EachOne, ReservedOperations,
    ::testing::Values(
        std::pair{"One", &PLMIPosCoreSecurityAdmin::ReservedSecurityAdminOperation1},
        std::pair{"Two", &PLMIPosCoreSecurityAdmin::ReservedSecurityAdminOperation2},
        std::pair{"Three", &PLMIPosCoreSecurityAdmin::ReservedSecurityAdminOperation3},
        std::pair{"Four", &PLMIPosCoreSecurityAdmin::ReservedSecurityAdminOperation4}),
    [](const auto& info) { return std::string(info.param.first); });

}  // namespace
