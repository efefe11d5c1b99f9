// Function ACIs through their published interfaces: names and their identifiers, access, the
// reserved operations, cloning (with the dictionary identifiers resolved again), the instances of
// a function ACI in groups, and the five interfaces of one extension.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/PLMIPosCoreACI.h"
#include "platform/PLMIPosCoreACL.h"
#include "platform/PLMIPosCoreCondition.h"
#include "platform/PLMIPosCoreConditionInstance.h"
#include "platform/PLMIPosCoreFunctionACI.h"
#include "platform/PLMIPosCoreGroup.h"
#include "platform/PLMIPosCoreGroupItem.h"
#include "platform/PLMIPosCoreGroupItemInstance.h"
#include "standin/RuntimeHost.h"
#include "tests/support/SecurityWorld.h"

namespace {

using ::testing::ElementsAre;
using zeb::standin::AttributeValues;
using zeb::standin::DictionarySpec;
using zeb::standin::LookupMiss;

constexpr char kFunctionACIRef[] = "PLMPosFunctionACIRef";
constexpr char kGroupRef[] = "PLMPosFunctionACIGroupRef";

// Source entities come either from Make, with a name, or from FunctionACI, with exactly the
// attributes a test lists. The second is what allows a source that has no name or no access at
// all.
class FunctionACITest : public quorvane::testing::SecurityWorld {
 protected:
  // A function ACI with the text attributes given.
  ZEBBaseUnknown_var FunctionACI(const std::vector<std::pair<const char*, const char*>>& texts) {
    AttributeValues values;
    for (const auto& [name, text] : texts) values.emplace_back(name, std::string(text));
    return session_.CreateReference(kFunctionACIRef, values);
  }
  static std::string TextOf(const ZEBUnicodeString& text) { return text.Str(); }
  // The clone of the source under the name, as the entity it is (null when none was made).
  ZEBBaseUnknown_var CloneOf(const ZEBBaseUnknown_var& source, const char* name) {
    // Starts null, so that a null entity comes back when Clone filled nothing in. Tests that read
    // from the clone assert it first.
    PLMIPosCoreFunctionACI_var clone;
    EXPECT_EQ(As<PLMIPosCoreFunctionACI>(source)->Clone(name, clone), S_OK);
    return clone ? ZEBBaseUnknown_var(Base(clone)) : ZEBBaseUnknown_var();
  }
  std::vector<std::string> Names(const std::vector<ZEBBaseUnknown_var>& entities) const {
    std::vector<std::string> names;
    for (const auto& entity : entities) names.push_back(Text(entity, "PLM_ExternalID"));
    return names;
  }
  std::vector<std::string> FunctionACIIds() const {
    return Ids(session_.EntitiesOf(kFunctionACIRef));
  }
};

// ---- names ----

struct NameCase {
  const char* label;
  // Pointers to members let one test body serve both name pairs; they are called on the raw
  // interface pointer taken from the handle.
  HRESULT (PLMIPosCoreFunctionACI::*set)(const ZEBUnicodeString&);
  HRESULT (PLMIPosCoreFunctionACI::*get)(ZEBUnicodeString&);
  const char* nameAttribute;
  const char* identifierAttribute;
};
void PrintTo(const NameCase& row, std::ostream* os) {
  *os << row.label;
}

class NameTest : public FunctionACITest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameTest, UnsetReadsAsAnEmptyText) {
  auto function = As<PLMIPosCoreFunctionACI>(Make(kFunctionACIRef, "FA-1"));
  // Filled beforehand, so the getter has to empty the text for an unset attribute and may not just
  // leave it.
  ZEBUnicodeString name("left over");
  EXPECT_EQ((function.Get()->*GetParam().get)(name), S_OK);
  EXPECT_EQ(TextOf(name), "");
}

TEST_P(NameTest, SettingANameLeavesItsIdentifierAsItWas) {
  const NameCase& row = GetParam();
  // The identifier is planted directly and belongs to no dictionary. It must come through both
  // calls of the setter unchanged, so after a renaming the name and the identifier need not agree;
  // it is Clone that resolves identifiers from the names.
  auto fa = FunctionACI(
      {{"V_id", "FA-1"}, {row.nameAttribute, "Old"}, {row.identifierAttribute, "0A1B"}});
  auto function = As<PLMIPosCoreFunctionACI>(fa);
  EXPECT_EQ((function.Get()->*row.set)("New"), S_OK);
  ZEBUnicodeString name;
  EXPECT_EQ((function.Get()->*row.get)(name), S_OK);
  EXPECT_EQ(TextOf(name), "New");
  EXPECT_EQ(Text(fa, row.identifierAttribute), "0A1B");

  // An empty name clears the attribute rather than storing an empty text, and the identifier stays
  // even then.
  EXPECT_EQ((function.Get()->*row.set)(""), S_OK);
  EXPECT_EQ(Text(fa, row.nameAttribute), "<unset>");
  EXPECT_EQ(Text(fa, row.identifierAttribute), "0A1B");
}

INSTANTIATE_TEST_SUITE_P(
    BothNames, NameTest,
    ::testing::Values(NameCase{"Entity", &PLMIPosCoreFunctionACI::SetEntityName,
                               &PLMIPosCoreFunctionACI::GetEntityName, "V_entity_name", "V_entity"},
                      NameCase{"Function", &PLMIPosCoreFunctionACI::SetFunctionName,
                               &PLMIPosCoreFunctionACI::GetFunctionName, "V_function_name",
                               "V_function"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- access ----

struct AccessCase {
  const char* label;
  // Unset means SetAccess is not called, so the getter meets an attribute without a value.
  std::optional<int> written;
  const char* stored;
  int read;
  HRESULT result;
};
void PrintTo(const AccessCase& row, std::ostream* os) {
  *os << row.label;
}

class AccessTest : public FunctionACITest, public ::testing::WithParamInterface<AccessCase> {};

// The setter and the getter treat an unknown code differently. SetAccess(5) answers S_OK and
// stores "Undefined"; GetAccess then answers E_FAIL, but still sets its argument to -1. The
// starting value 42 shows that the argument really was set.
TEST_P(AccessTest, IsTheAccessCode) {
  const AccessCase& row = GetParam();
  auto fa = Make(kFunctionACIRef, "FA-1");
  auto function = As<PLMIPosCoreFunctionACI>(fa);
  if (row.written) {
    EXPECT_EQ(function->SetAccess(*row.written), S_OK);
  }
  EXPECT_EQ(Text(fa, "V_access"), row.stored);
  int read = 42;
  EXPECT_EQ(function->GetAccess(read), row.result);
  EXPECT_EQ(read, row.read);
}

// "Undefined" and an unset attribute read alike, as -1 with E_FAIL; just the stored text tells
// them apart. Code 1, "Read", is met in the clone table further down.
INSTANTIATE_TEST_SUITE_P(Codes, AccessTest,
                         ::testing::Values(AccessCase{"Neutral", 0, "Neutral", 0, S_OK},
                                           AccessCase{"Write", 2, "Write", 2, S_OK},
                                           AccessCase{"Delete", 3, "Delete", 3, S_OK},
                                           AccessCase{"Five", 5, "Undefined", -1, E_FAIL},
                                           AccessCase{"Unset", std::nullopt, "<unset>", -1,
                                                      E_FAIL}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- reserved operations ----

TEST_F(FunctionACITest, ReservedOperationsAreNotImplementedAndChangeNothing) {
  auto fa = FunctionACI({{"V_id", "FA-1"}, {"V_entity_name", "Part"}});
  auto function = As<PLMIPosCoreFunctionACI>(fa);
  // Taken after the function ACI was made, so a later difference could come from the two
  // operations alone.
  const std::size_t entities = session_.EntityCount();
  // These answer E_NOTIMPL, unlike the reserved operations of a group, which answer S_OK.
  EXPECT_EQ(function->ReservedFunctionACIOperation1(), E_NOTIMPL);
  EXPECT_EQ(function->ReservedFunctionACIOperation2(), E_NOTIMPL);
  EXPECT_EQ(session_.EntityCount(), entities);
  EXPECT_TRUE(session_.DeletionJournal().empty());
  EXPECT_EQ(Text(fa, "V_id"), "FA-1");
  EXPECT_EQ(Text(fa, "V_entity_name"), "Part");
}

// ---- Clone ----

// A dictionary that knows the entity "Part" and its function "Promote".
DictionarySpec PartDictionary(LookupMiss miss = LookupMiss::EmptiesValue) {
  DictionarySpec dictionary;
  // Identifiers are bytes here and hexadecimal text in the attributes: 00 0A FF is expected as
  // "000AFF", two upper-case digits to a byte with leading zeros kept.
  dictionary.entities["Part"] = {0x00, 0x0A, 0xFF};
  // A function is looked up under its entity's name together with its own, so "Promote" alone
  // would not be found.
  dictionary.functions[{"Part", "Promote"}] = {0xC3};
  // Settles what a failed lookup does to the value passed to it, which the code under test has to
  // cope with either way.
  dictionary.miss = miss;
  return dictionary;
}

using Texts = std::vector<std::pair<const char*, const char*>>;

// A source, the name of its clone, what the clone holds afterwards ("<unset>" for nothing) and
// the access code it reads back. The dictionary knows "Part" and "Promote".
struct CloneCase {
  const char* label;
  Texts source;
  const char* name;
  // Just the attributes listed here are compared, so a row can leave out whatever it is not about.
  Texts clone;
  int access;
  HRESULT accessResult;
};
void PrintTo(const CloneCase& row, std::ostream* os) {
  *os << row.label;
}

// In the first row the clone takes the names, description, two flags and access from the source,
// gets its own name and newly resolved identifiers, and leaves all five V_is_ flags unset although
// the source has them. The second row shows that the two flags are copied as text: "maybe" arrives
// as "maybe" and does not pass through the numbers of the flag accessors, which would clear it.
const CloneCase kClones[] = {
    {"EveryListedValue",
     {{"PLM_ExternalID", "SRC"},
      {"V_id", "SRC"},
      {"V_entity_name", "Part"},
      {"V_function_name", "Promote"},
      {"V_entity", "OLD-ENTITY"},
      {"V_function", "OLD-FUNCTION"},
      {"V_description", "promotes parts"},
      {"V_user_function", "Y"},
      {"V_cond_required", "N"},
      {"V_access", "Write"},
      {"V_is_global", "Y"},
      {"V_is_object", "Y"},
      {"V_is_query", "N"},
      {"V_is_expand", "Y"},
      {"V_is_mask", "N"}},
     "X",
     {{"PLM_ExternalID", "X"},
      {"V_id", "X"},
      {"V_entity_name", "Part"},
      {"V_function_name", "Promote"},
      // Resolved again from the names; the source's own identifiers are not read.
      {"V_entity", "000AFF"},
      {"V_function", "C3"},
      {"V_description", "promotes parts"},
      {"V_user_function", "Y"},
      {"V_cond_required", "N"},
      {"V_access", "Write"},
      {"V_is_global", "<unset>"},
      {"V_is_object", "<unset>"},
      {"V_is_query", "<unset>"},
      {"V_is_expand", "<unset>"},
      {"V_is_mask", "<unset>"}},
     2,
     S_OK},
    {"FlagsGoOverAsTheirStoredTexts",
     {{"V_user_function", "maybe"}, {"V_cond_required", "y"}, {"V_access", "Read"}},
     "X",
     {{"V_user_function", "maybe"}, {"V_cond_required", "y"}},
     1,
     S_OK},
    {"EmptyNameLeavesTheCloneUnnamed",
     {{"V_id", "SRC"}, {"V_entity_name", "Part"}, {"V_access", "Delete"}},
     "",
     {{"PLM_ExternalID", "<unset>"}, {"V_id", "<unset>"}, {"V_entity_name", "Part"}},
     3,
     S_OK},
    // An unreadable access goes over as the code -1, written as "Undefined".
    {"NothingSet",
     {},
     "X",
     {{"PLM_ExternalID", "X"},
      {"V_entity_name", "<unset>"},
      {"V_entity", "<unset>"},
      {"V_function", "<unset>"},
      {"V_description", "<unset>"},
      {"V_user_function", "<unset>"},
      {"V_cond_required", "<unset>"},
      {"V_access", "Undefined"}},
     -1,
     E_FAIL},
};

class CloneTest : public FunctionACITest, public ::testing::WithParamInterface<CloneCase> {};

TEST_P(CloneTest, TakesOverTheListedValuesUnderTheGivenName) {
  const CloneCase& row = GetParam();
  // The dictionary must be in place before Clone runs, since the identifiers are resolved during
  // that call.
  session_.SetDictionary(PartDictionary());
  auto source = FunctionACI(row.source);
  PLMIPosCoreFunctionACI_var clone;
  ASSERT_EQ(As<PLMIPosCoreFunctionACI>(source)->Clone(row.name, clone), S_OK);
  ASSERT_TRUE(clone);
  const ZEBBaseUnknown_var made(Base(clone));
  // Both sides are reduced to their entities first: pointers to different interfaces of one entity
  // need not be equal.
  EXPECT_NE(made.Get(), Base(source.Get()));
  EXPECT_EQ(session_.TypeOf(made), kFunctionACIRef);
  for (const auto& [attribute, text] : row.clone)
    EXPECT_EQ(Text(made, attribute), text) << attribute;
  int access = 42;
  // The result of reading the access is part of the row, because a clone of a source without
  // access stores "Undefined", and reading that fails.
  EXPECT_EQ(clone->GetAccess(access), row.accessResult);
  EXPECT_EQ(access, row.access);
  // Cloning must leave the source as it was, its old identifiers included.
  for (const auto& [attribute, text] : row.source) {
    EXPECT_EQ(Text(source, attribute), text) << "the source's " << attribute;
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, CloneTest, ::testing::ValuesIn(kClones),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FunctionACITest, CloneTwiceWithOneNameMakesTwoFunctionACIsOfThatName) {
  auto source = Make(kFunctionACIRef, "SRC");
  auto function = As<PLMIPosCoreFunctionACI>(source);
  PLMIPosCoreFunctionACI_var first;
  PLMIPosCoreFunctionACI_var second;
  EXPECT_EQ(function->Clone("X", first), S_OK);
  EXPECT_EQ(function->Clone("X", second), S_OK);
  // The clone's name need not be unused; the second call makes a further function ACI and does not
  // return the first.
  EXPECT_NE(Base(first), Base(second));
  EXPECT_THAT(FunctionACIIds(), ElementsAre("SRC", "X", "X"));
}

TEST_F(FunctionACITest, CloneThatMakesNothingFailsAndLeavesTheHandleAsPassed) {
  auto source = Make(kFunctionACIRef, "SRC");
  auto other = Make(kFunctionACIRef, "OTHER");
  // Filled with another function ACI, so that a handle left alone can be told from one set to
  // null.
  PLMIPosCoreFunctionACI_var clone = As<PLMIPosCoreFunctionACI>(other);
  session_.WithdrawKnowledgeType(kFunctionACIRef);
  // Here a clone that cannot be made is reported as E_FAIL, whereas CreateACIGroup of a group
  // answers S_OK in the same situation. The type is restored before the entities are listed.
  EXPECT_EQ(As<PLMIPosCoreFunctionACI>(source)->Clone("X", clone), E_FAIL);
  session_.RestoreKnowledgeType(kFunctionACIRef);
  EXPECT_EQ(Base(clone), Base(other.Get()));
  EXPECT_THAT(FunctionACIIds(), ElementsAre("SRC", "OTHER"));
}

TEST_F(FunctionACITest, CloneReplacesAHandleThatHeldSomethingElse) {
  auto source = Make(kFunctionACIRef, "SRC");
  // The counterpart of the failing case above: on success the old content of the handle gives way
  // to the clone.
  PLMIPosCoreFunctionACI_var clone = As<PLMIPosCoreFunctionACI>(Make(kFunctionACIRef, "OTHER"));
  ASSERT_EQ(As<PLMIPosCoreFunctionACI>(source)->Clone("X", clone), S_OK);
  EXPECT_EQ(Id(clone), "X");
}

TEST_F(FunctionACITest, CloneTakesOverNothingThatLiesUnderOrAroundTheSource) {
  auto source = Make(kFunctionACIRef, "SRC");
  auto group = Make(kGroupRef, "G");
  PLMIPosCoreGroupItemInstance_var instance;
  // Puts the source into a group, and the next line puts an item under the source. The clone must
  // have neither: no children of its own and no instance in a group.
  As<PLMIPosCoreGroup>(group)->AddItem(source, instance);
  As<PLMIPosCoreACL>(source)->AddItem(Make(kFunctionACIRef, "ITEM"));
  const ZEBBaseUnknown_var made = CloneOf(source, "X");
  ASSERT_TRUE(made);
  EXPECT_TRUE(session_.Instances(made).empty());
  EXPECT_TRUE(session_.UsingInstances(made).empty());
}

// The identifiers a clone gets from the dictionary, for a source named "Part" and "Promote":
// the identifiers' hexadecimal texts, or the names where the dictionary finds nothing.
struct IdentifierCase {
  const char* label;
  // Without a value SetDictionary is not called, which differs from setting a dictionary that
  // knows nothing.
  std::optional<DictionarySpec> dictionary;  // none: no dictionary services
  const char* entity;
  const char* function;
};
void PrintTo(const IdentifierCase& row, std::ostream* os) {
  *os << row.label;
}

// Keeps "Part" and forgets its functions, so the entity lookup succeeds and the function lookup
// after it misses.
DictionarySpec EntityOnly(LookupMiss miss) {
  DictionarySpec dictionary = PartDictionary(miss);
  dictionary.functions.clear();
  return dictionary;
}
// The function stays filed under the name "Part" although that entity itself is unknown. The
// expected "C3" shows that a missed entity does not stop the function lookup.
DictionarySpec FunctionOnly() {
  DictionarySpec dictionary = PartDictionary(LookupMiss::LeavesValue);
  dictionary.entities.clear();
  return dictionary;
}
// A dictionary that is there but finds neither name.
DictionarySpec Empty(LookupMiss miss) {
  DictionarySpec dictionary;
  dictionary.miss = miss;
  return dictionary;
}
// The function is known, but its identifier has no bytes. The clone is expected to hold "Promote",
// just as after a miss.
DictionarySpec EmptyFunctionIdentifier() {
  DictionarySpec dictionary = PartDictionary(LookupMiss::LeavesValue);
  dictionary.functions[{"Part", "Promote"}] = {};
  return dictionary;
}

// Gives the function the same three bytes as its entity, so a successful function lookup leaves
// the value looking as it did after the entity lookup.
DictionarySpec SameIdentifiers() {
  DictionarySpec dictionary = PartDictionary();
  dictionary.functions[{"Part", "Promote"}] = dictionary.entities["Part"];
  return dictionary;
}

class IdentifierTest : public FunctionACITest,
                       public ::testing::WithParamInterface<IdentifierCase> {};

TEST_P(IdentifierTest, AreResolvedFromTheNames) {
  const IdentifierCase& row = GetParam();
  if (row.dictionary) session_.SetDictionary(*row.dictionary);
  // The source has names but no identifiers, so whatever identifiers the clone holds were made
  // during the cloning.
  auto source = FunctionACI({{"V_entity_name", "Part"}, {"V_function_name", "Promote"}});
  const ZEBBaseUnknown_var made = CloneOf(source, "X");
  ASSERT_TRUE(made);
  EXPECT_EQ(Text(made, "V_entity"), row.entity);
  EXPECT_EQ(Text(made, "V_function"), row.function);
}

// Three outcomes are told apart. A name that is found gives its identifier in hexadecimal, and a
// name that is missed is stored itself in place of the identifier, so the entity and the function
// can differ, as in "Part" with "C3". Without dictionary services both identifiers stay unset and
// the names are not put in their place.
INSTANTIATE_TEST_SUITE_P(
    Dictionaries, IdentifierTest,
    ::testing::Values(IdentifierCase{"BothFound", PartDictionary(), "000AFF", "C3"},
                      IdentifierCase{"BothFoundByADictionaryThatLeavesTheValue",
                                     PartDictionary(LookupMiss::LeavesValue), "000AFF", "C3"},
                      // The function lookup leaves the entity's identifier in the value: a miss,
                      // not the function's identifier.
                      IdentifierCase{"EntityOnlyMissLeavesTheValue",
                                     EntityOnly(LookupMiss::LeavesValue), "000AFF", "Promote"},
                      IdentifierCase{"EntityOnlyMissEmptiesTheValue",
                                     EntityOnly(LookupMiss::EmptiesValue), "000AFF", "Promote"},
                      IdentifierCase{"FunctionOnly", FunctionOnly(), "Part", "C3"},
                      IdentifierCase{"FunctionWithAnEmptyIdentifier", EmptyFunctionIdentifier(),
                                     "000AFF", "Promote"},
                      // A lookup that leaves the value exactly as given cannot be told from a miss.
                      IdentifierCase{"FunctionIdentifierEqualToTheEntitys", SameIdentifiers(),
                                     "000AFF", "Promote"},
                      IdentifierCase{"NeitherMissLeavesTheValue", Empty(LookupMiss::LeavesValue),
                                     "Part", "Promote"},
                      IdentifierCase{"NeitherMissEmptiesTheValue", Empty(LookupMiss::EmptiesValue),
                                     "Part", "Promote"},
                      IdentifierCase{"NoDictionaryServices", std::nullopt, "<unset>", "<unset>"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- ListInstancesOfItem ----

TEST_F(FunctionACITest, ListInstancesOfItemOfAFunctionACIInNoGroupIsEmpty) {
  auto fa = Make(kFunctionACIRef, "FA-1");
  // The list goes in with two elements and must come out empty, not merely without additions.
  ZEBListValZEBBaseUnknown_var list = ListOf({fa, Make(kGroupRef, "G")});
  EXPECT_EQ(As<PLMIPosCoreGroupItem>(fa)->ListInstancesOfItem(list), S_OK);
  EXPECT_EQ(list.Size(), 0);
}

TEST_F(FunctionACITest, ListInstancesOfItemGivesItsInstancesInEveryGroupLastMadeFirst) {
  auto fa = Make(kFunctionACIRef, "FA-1");
  auto first = Make(kGroupRef, "G1");
  auto second = Make(kGroupRef, "G2");
  PLMIPosCoreGroupItemInstance_var inFirst;
  PLMIPosCoreGroupItemInstance_var inSecond;
  As<PLMIPosCoreGroup>(first)->AddItem(fa, inFirst);
  As<PLMIPosCoreGroup>(second)->AddItem(fa, inSecond);
  // A second item in the same group, whose instance must not turn up in the list for fa. The
  // handle inSecond is reused because the instances are fetched from the session below.
  As<PLMIPosCoreGroup>(second)->AddItem(Make(kFunctionACIRef, "FA-2"), inSecond);

  ZEBListValZEBBaseUnknown_var list;
  EXPECT_EQ(As<PLMIPosCoreGroupItem>(fa)->ListInstancesOfItem(list), S_OK);
  // The session gives the instances in the order of making and counts from 0, while the list gives
  // the last made first and counts from 1. So list[1] is made[1], the instance in G2, and list[2]
  // is made[0], the one in G1.
  const std::vector<ZEBBaseUnknown_var> made = session_.UsingInstances(fa);
  ASSERT_EQ(made.size(), 2u);
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(Base(list[1].Get()), made[1].Get());
  EXPECT_EQ(Base(list[2].Get()), made[0].Get());
  for (int position = 1; position <= list.Size(); ++position) {
    // Each element is the instance's PLMIPosCoreGroupItemInstance view itself.
    EXPECT_EQ(ZEBCast<PLMIPosCoreGroupItemInstance>(list[position]).Get(), list[position].Get());
  }
  EXPECT_EQ(session_.Parent(made[0]).Get(), first.Get());
  EXPECT_EQ(session_.Parent(made[1]).Get(), second.Get());
}

// ---- one extension, five interfaces ----

std::int64_t LiveExtensions(const char* className) {
  // Searches a snapshot of the runtime's live objects for the extension class of the given name.
  for (const auto& row : zeb::standin::LiveObjects::Snapshot()) {
    if (row.kind == zeb::standin::LiveKind::Extension && row.className == className) {
      return row.live;
    }
  }
  // A class that has no row in the snapshot counts as having no live extension.
  return 0;
}

TEST_F(FunctionACITest, AnswersItsFiveInterfacesThroughOneExtension) {
  // Taken before the entity is made, so the test depends on the increase and not on what else may
  // be alive at the time.
  const std::int64_t before = LiveExtensions("PLMPosCoreFunctionACI");
  auto fa = Make(kFunctionACIRef, "FA-1");
  auto object = As<PLMIPosCoreObject>(fa);
  auto aci = As<PLMIPosCoreACI>(fa);
  auto acl = As<PLMIPosCoreACL>(fa);
  auto function = As<PLMIPosCoreFunctionACI>(fa);
  auto item = As<PLMIPosCoreGroupItem>(fa);
  ASSERT_TRUE(object && aci && acl && function && item);
  // Five interfaces were asked for and the count went up by one, so they share a single extension.
  // The handles above are still held at this point, which keeps that extension alive for the
  // count.
  EXPECT_EQ(LiveExtensions("PLMPosCoreFunctionACI"), before + 1);
  // Asking again gives the same pointer as before, which other tests rely on when they compare
  // handles.
  EXPECT_EQ(As<PLMIPosCoreFunctionACI>(fa).Get(), function.Get());
  EXPECT_EQ(As<PLMIPosCoreGroupItem>(fa).Get(), item.Get());

  // Written through one interface and read back through three, so the views must share their data.
  EXPECT_EQ(function->SetDescription("one extension"), S_OK);
  // Generic because the views are of different types; it needs no more of them than GetID and
  // GetDescription.
  auto read = [](auto& view) {
    ZEBUnicodeString id;
    ZEBUnicodeString description;
    view->GetID(id);
    view->GetDescription(description);
    return id.Str() + " / " + description.Str();
  };
  EXPECT_EQ(read(object), "FA-1 / one extension");
  EXPECT_EQ(read(function), "FA-1 / one extension");
  EXPECT_EQ(read(item), "FA-1 / one extension");
}

TEST_F(FunctionACITest, ItsACLItemsAndConditionInstancesStayApartByTheInterfaceAsked) {
  auto fa = Make(kFunctionACIRef, "FA");
  auto aci = As<PLMIPosCoreACI>(fa);
  auto acl = As<PLMIPosCoreACL>(fa);
  // Makes the instance of the last item first, as adding to a group does. With the condition added
  // afterwards, the children of fa are, in the order of making, ITEM-2, ITEM-1 and C.
  acl->AddItems(ListOf({Make(kFunctionACIRef, "ITEM-1"), Make(kFunctionACIRef, "ITEM-2")}));
  PLMIPosCoreConditionInstance_var attached;
  aci->AddCondition(Make("PLMPosConditionRef", "C"), 1, attached);
  ASSERT_TRUE(attached);
  ASSERT_EQ(session_.Instances(fa).size(), 3u);

  ZEBListValZEBBaseUnknown_var list;
  // The two items are children of the same function ACI, yet the list holds the condition's
  // instance alone.
  EXPECT_EQ(aci->ListConditionInstances(list, -1), S_OK);
  ASSERT_EQ(list.Size(), 1);
  EXPECT_EQ(list[1].Get(), attached.Get());
  // The interface passed in selects which items are listed. The list is reused from call to call
  // and holds just the latest result, so earlier content is replaced.
  EXPECT_EQ(acl->ListItems(IID_PLMIPosCoreFunctionACI, list), S_OK);
  EXPECT_THAT(Ids(list), ElementsAre("ITEM-1", "ITEM-2"));
  EXPECT_EQ(acl->ListItems(IID_PLMIPosCoreCondition, list), S_OK);
  EXPECT_THAT(Ids(list), ElementsAre("C"));
  // Asked for the general interface, the ACL lists the condition as well, last made first: C,
  // ITEM-1, ITEM-2.
  EXPECT_EQ(acl->ListItems(IID_PLMIPosCoreObject, list), S_OK);
  EXPECT_THAT(Ids(list), ElementsAre("C", "ITEM-1", "ITEM-2"));

  // An item's instance is not a condition instance: removing it as one deletes nothing.
  EXPECT_EQ(aci->RemoveConditionInstance(session_.Instances(fa)[0]), S_OK);
  // Still three children, although the call answered S_OK: child 0 is the instance of ITEM-2, so
  // the result code does not tell whether something was removed.
  EXPECT_EQ(session_.Instances(fa).size(), 3u);
  EXPECT_EQ(aci->RemoveConditionInstance(attached), S_OK);
  // Removing the real condition instance takes that one child and leaves both item instances, in
  // the order in which they were made.
  EXPECT_THAT(Names(session_.Instances(fa)), ElementsAre("ITEM-2_Instance", "ITEM-1_Instance"));
}

}  // namespace
