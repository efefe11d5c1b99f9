// Conditions through the published interfaces of the loaded library: the pre-defined flag, the
// predicate, and the condition's instances wherever they are aggregated, filtered by type.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/PLMIPosCoreACI.h"
#include "platform/PLMIPosCoreCondition.h"
#include "platform/PLMIPosCoreConditionInstance.h"
#include "tests/support/SecurityWorld.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks what a condition stores and what it gives back: its pre-defined flag, its predicate text
// and the list of its instances. Each test makes the entity through the session, calls the
// condition's interface on it and compares the outcome with the raw attribute or parent that the
// session reports, so a setter is not judged by its getter alone. Instances are made from the
// other side, by AddCondition on an ACI, and then listed from the condition.
class ConditionWorld : public quorvane::testing::SecurityWorld {
 protected:
  ZEBBaseUnknown_var MakeCondition(const char* id = "C") { return Make("PLMPosConditionRef", id); }
};

// ---- the pre-defined flag ----

struct WrittenFlag {
  const char* label;
  int flag;
  std::optional<std::string> stored;  // nothing: cleared
  int readBack;
};

class PreDefinedWritten : public ConditionWorld,
                          public ::testing::WithParamInterface<WrittenFlag> {};

TEST_P(PreDefinedWritten, IsStoredAsYOrNOrCleared) {
  auto entity = MakeCondition();
  // A value that is neither Y nor N is put there first. Without it, the cases that expect a
  // cleared attribute would also pass if SetPreDefined did nothing.
  session_.Write(entity, "V_pre_defined", std::string("Maybe"));
  auto condition = As<PLMIPosCoreCondition>(entity);
  EXPECT_EQ(condition->SetPreDefined(GetParam().flag), S_OK);
  EXPECT_EQ(
      session_.Read(entity, "V_pre_defined"),
      GetParam().stored ? std::optional<zeb::standin::RawValue>(*GetParam().stored) : std::nullopt);
  // 42 is no result the getter can give here, so an output left untouched fails the comparison
  // below.
  int flag = 42;
  EXPECT_EQ(condition->GetPreDefined(flag), S_OK);
  EXPECT_EQ(flag, GetParam().readBack);
}

// Flags other than 1 and 0 are accepted with S_OK but not kept: 2 clears the attribute and reads
// back as -1, not as 2.
INSTANTIATE_TEST_SUITE_P(EveryFlag, PreDefinedWritten,
                         ::testing::Values(WrittenFlag{"One", 1, "Y", 1},
                                           WrittenFlag{"Zero", 0, "N", 0},
                                           WrittenFlag{"MinusOne", -1, std::nullopt, -1},
                                           WrittenFlag{"Two", 2, std::nullopt, -1}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ConditionWorld, GetPreDefinedReadsOnlyAnExactYOrN) {
  const struct {
    std::optional<std::string> stored;
    // The last two cases differ in the attribute: "" is written as an empty text, while {} leaves
    // the optional empty and nothing is written. Both read as -1.
    int flag;
  } cases[] = {{"Y", 1}, {"N", 0}, {"y", -1}, {"Y ", -1}, {"YES", -1}, {"", -1}, {{}, -1}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.stored.value_or("<unset>"));
    auto entity = MakeCondition();
    if (each.stored) session_.Write(entity, "V_pre_defined", *each.stored);
    int flag = 42;  // always written
    EXPECT_EQ(As<PLMIPosCoreCondition>(entity)->GetPreDefined(flag), S_OK);
    EXPECT_EQ(flag, each.flag);
  }
}

// ---- the predicate ----

TEST_F(ConditionWorld, StoresThePredicateUnchangedAndClearsItWithAnEmptyText) {
  auto entity = MakeCondition();
  auto condition = As<PLMIPosCoreCondition>(entity);
  const ZEBUnicodeString predicate("V_org == 'ACME' && V_sec_level >= 2");
  EXPECT_EQ(condition->SetPredicate(predicate), S_OK);
  EXPECT_EQ(Text(entity, "V_predicate"), predicate.Str());
  ZEBUnicodeString read("stale");
  EXPECT_EQ(condition->GetPredicate(read), S_OK);
  EXPECT_EQ(read.Str(), predicate.Str());

  // An empty text must remove the value rather than store an empty one, so the attribute itself is
  // checked before the getter.
  EXPECT_EQ(condition->SetPredicate(ZEBUnicodeString()), S_OK);
  EXPECT_EQ(Text(entity, "V_predicate"), "<unset>");
  read = "stale";
  EXPECT_EQ(condition->GetPredicate(read), S_OK);
  EXPECT_TRUE(read.IsNull());
}

// ---- the instances of a condition ----

class ConditionInstances : public ConditionWorld {
 protected:
  // The instance handle is dropped on return; the tests find the instance again through the
  // condition's listing.
  void Attach(const ZEBBaseUnknown_var& aci, int type) {
    PLMIPosCoreConditionInstance_var instance;
    EXPECT_EQ(As<PLMIPosCoreACI>(aci)->AddCondition(condition_, type, instance), S_OK);
  }
  // The condition's instances with the filter, into a list that held something before; each
  // named by the ACI it lies under.
  std::vector<std::string> ListedUnder(int filter) {
    // If the listing did not empty the list first, STALE would add one more owner and the
    // comparison in the test would fail.
    ZEBListValZEBBaseUnknown_var list = ListOf({MakeCondition("STALE")});
    EXPECT_EQ(As<PLMIPosCoreCondition>(condition_)->ListConditionInstances(list, filter), S_OK);
    std::vector<std::string> owners;
    // These lists count from 1, so the last valid position is Size() itself.
    for (int position = 1; position <= list.Size(); ++position) {
      EXPECT_TRUE(ZEBCast<PLMIPosCoreConditionInstance>(list[position]));
      owners.push_back(Id(session_.Parent(ZEBBaseUnknown_var(list[position]))));
    }
    return owners;
  }

  ZEBBaseUnknown_var condition_ = MakeCondition();
};

// The attachments are made in the order A1, F1, A2, A1 and listed from the latest to the earliest:
// filter -1 gives A1, A2, F1, A1 and filter 0 gives A2, A1. The instance attached with type 7
// appears under -1 alone; filter 5 does not pick it up.
TEST_F(ConditionInstances, OfAConditionUsedByThreeACIsAreFilteredByType) {
  auto first = Make("PLMPosACIGroupRef", "A1");
  auto function = Make("PLMPosFunctionACIRef", "F1");
  auto second = Make("PLMPosACIGroupRef", "A2");
  Attach(first, 0);
  Attach(function, 2);
  Attach(second, 0);
  Attach(first, 7);  // "Undefined"
  const struct {
    int filter;
    std::vector<std::string> owners;
  } cases[] = {
      {-1, {"A1", "A2", "F1", "A1"}}, {0, {"A2", "A1"}}, {2, {"F1"}}, {1, {}}, {5, {}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE("filter " + std::to_string(each.filter));
    EXPECT_THAT(ListedUnder(each.filter), ElementsAreArray(each.owners));
  }
}

TEST_F(ConditionInstances, OfAConditionWithoutInstancesAreNone) {
  // Must come before condition_ is replaced, because Attach uses whatever condition_ holds at the
  // time of the call.
  Attach(Make("PLMPosACIGroupRef", "A1"), 0);  // another condition's instance
  condition_ = MakeCondition("UNUSED");
  for (int filter : {-1, 0, 1, 2, 3, 5}) {
    SCOPED_TRACE("filter " + std::to_string(filter));
    EXPECT_THAT(ListedUnder(filter), ElementsAre());
  }
}

}  // namespace
