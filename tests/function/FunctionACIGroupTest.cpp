// Function ACI groups and their instances through the published interfaces: adding items (one
// new instance each), listing and removing item instances, the reserved operations, placing a
// group under a new ACI group, and the way back from an instance to its item and its group.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/PLMIPosCoreACIGroup.h"
#include "platform/PLMIPosCoreACL.h"
#include "platform/PLMIPosCoreFunctionACIGroup.h"
#include "platform/PLMIPosCoreGroup.h"
#include "platform/PLMIPosCoreGroupItem.h"
#include "platform/PLMIPosCoreGroupItemInstance.h"
#include "tests/support/SecurityWorld.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kFunctionACIRef[] = "PLMPosFunctionACIRef";
constexpr char kGroupRef[] = "PLMPosFunctionACIGroupRef";
constexpr char kACIGroupRef[] = "PLMPosACIGroupRef";

// Gives each test one empty group, "G", and helpers that check the result code of the call they
// wrap, so a test can go straight to what the call did.
class GroupTest : public quorvane::testing::SecurityWorld {
 protected:
  PLMIPosCoreGroup_var Group() { return As<PLMIPosCoreGroup>(group_); }
  // The "PLM_ExternalID" of each entity, in the order given.
  std::vector<std::string> Names(const std::vector<ZEBBaseUnknown_var>& entities) const {
    std::vector<std::string> names;
    for (const auto& entity : entities) names.push_back(Text(entity, "PLM_ExternalID"));
    return names;
  }
  std::vector<std::string> Names(const ZEBListValZEBBaseUnknown_var& list) const {
    std::vector<std::string> names;
    // List positions run from 1 up to and including Size(), unlike the vectors in the overload
    // above.
    for (int position = 1; position <= list.Size(); ++position) {
      // The list may hold interface views, so the element is first taken back to its entity, from
      // which the attribute is read.
      names.push_back(Text(ZEBBaseUnknown_var(Base(list[position].Get())), "PLM_ExternalID"));
    }
    return names;
  }
  // Starts from a new list at each call, so what comes back is the state of the group at that
  // moment.
  ZEBListValZEBBaseUnknown_var ItemInstances() {
    ZEBListValZEBBaseUnknown_var list;
    EXPECT_EQ(Group()->ListItemInstances(list), S_OK);
    return list;
  }
  // The handle starts out null and stays so if nothing is made; tests that go on to use the
  // instance assert it first.
  PLMIPosCoreGroupItemInstance_var AddItem(const ZEBBaseUnknown_var& item) {
    PLMIPosCoreGroupItemInstance_var instance;
    EXPECT_EQ(Group()->AddItem(item, instance), S_OK);
    return instance;
  }
  // How many entities the deletions of the current transaction were given, call by call.
  std::vector<std::size_t> DeletionCalls() const {
    // One number for each deletion call: a call given two entities followed by a call given one
    // would read as 2, 1. An empty vector means that no deletion was asked for.
    std::vector<std::size_t> calls;
    for (const auto& call : session_.DeletionJournal()) calls.push_back(call.given.size());
    return calls;
  }

  // Made while the fixture is constructed, after its base class, so the group exists before a test
  // body runs and is already part of any entity count taken there.
  ZEBBaseUnknown_var group_ = Make(kGroupRef, "G");
};

// ---- AddItem, AddItems ----

TEST_F(GroupTest, AddItemTwiceMakesTwoInstancesOfOneName) {
  auto fa = Make(kFunctionACIRef, "FA-1");
  auto first = AddItem(fa);
  auto second = AddItem(fa);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.Get(), second.Get());
  // An instance is named after its item with "_Instance" added. The name is therefore no key: the
  // two instances can be told apart by their handles alone.
  EXPECT_THAT(Names(session_.Instances(group_)), ElementsAre("FA-1_Instance", "FA-1_Instance"));
  const ZEBListValZEBBaseUnknown_var listed = ItemInstances();
  ASSERT_EQ(listed.Size(), 2);
  // The listing runs from the last made to the first made, while session_.Instances gives the
  // order of making.
  EXPECT_EQ(listed[1].Get(), second.Get());
  EXPECT_EQ(listed[2].Get(), first.Get());
}

class NonObjectTest : public GroupTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Two things that cannot be added: a null handle, and an existing object that is not a core
  // object.
  ZEBBaseUnknown_var NonObject() {
    if (std::string(GetParam()) == "SecurityManager") return session_.CreateSecurityManager();
    return ZEBBaseUnknown_var();
  }
};

TEST_P(NonObjectTest, AddItemMakesNothingAndLeavesTheHandleAsPassed) {
  auto earlier = AddItem(Make(kFunctionACIRef, "FA-1"));
  // The handle goes in holding an earlier instance, so that one left alone can be told from one
  // set to null.
  PLMIPosCoreGroupItemInstance_var instance = earlier;
  EXPECT_EQ(Group()->AddItem(NonObject(), instance), S_OK);
  EXPECT_EQ(instance.Get(), earlier.Get());
  EXPECT_EQ(session_.Instances(group_).size(), 1u);
}

TEST_P(NonObjectTest, AddItemsPassesItOver) {
  // The entry that cannot be added stands between two good ones, so the test also shows that the
  // work goes on past it. S_OK comes back although one entry was skipped.
  EXPECT_EQ(Group()->AddItems(ListOf(
                {Make(kFunctionACIRef, "FA-1"), NonObject(), Make(kFunctionACIRef, "FA-2")})),
            S_OK);
  EXPECT_THAT(Names(session_.Instances(group_)), ElementsAre("FA-2_Instance", "FA-1_Instance"));
}

INSTANTIATE_TEST_SUITE_P(NullAndNotACoreObject, NonObjectTest,
                         ::testing::Values("NullHandle", "SecurityManager"));

TEST_F(GroupTest, AddItemsMakesTheInstanceOfTheLastItemFirst) {
  auto fa1 = Make(kFunctionACIRef, "FA-1");
  auto fa2 = Make(kFunctionACIRef, "FA-2");
  auto fa3 = Make(kFunctionACIRef, "FA-3");
  // The list is worked through from its end, and fa1, given twice, gets two instances. The making
  // order is thus FA-1, FA-3, FA-2, FA-1; the listing, last made first, turns that round into the
  // order in which the items were given.
  EXPECT_EQ(Group()->AddItems(ListOf({fa1, fa2, fa3, fa1})), S_OK);
  EXPECT_THAT(Names(session_.Instances(group_)),
              ElementsAre("FA-1_Instance", "FA-3_Instance", "FA-2_Instance", "FA-1_Instance"));
  EXPECT_THAT(Names(ItemInstances()),
              ElementsAre("FA-1_Instance", "FA-2_Instance", "FA-3_Instance", "FA-1_Instance"));
  // An empty list is accepted and leaves the four instances as they are.
  EXPECT_EQ(Group()->AddItems(ZEBListValZEBBaseUnknown_var()), S_OK);
  EXPECT_EQ(session_.Instances(group_).size(), 4u);
}

// ---- ListItemInstances ----

TEST_F(GroupTest, ListItemInstancesOfAnEmptyGroupIsEmpty) {
  // The list goes in with two elements, so the test shows that old content is dropped and not
  // added to.
  ZEBListValZEBBaseUnknown_var list = ListOf({group_, Make(kFunctionACIRef, "FA-1")});
  EXPECT_EQ(Group()->ListItemInstances(list), S_OK);
  EXPECT_EQ(list.Size(), 0);
}

TEST_F(GroupTest, ListItemInstancesPassesOverOtherChildren) {
  // This child is made through the session and carries the same kind of name as an item's
  // instance, so it must be what the child stands for, not its name, that keeps it out of the
  // listing.
  session_.CreateInstance(group_, Make("PLMPosConditionRef", "C-1"),
                          {{"PLM_ExternalID", std::string("C-1_Instance")}});
  AddItem(Make(kFunctionACIRef, "FA-1"));
  EXPECT_THAT(Names(ItemInstances()), ElementsAre("FA-1_Instance"));
}

// ---- RemoveItemInstances ----

TEST_F(GroupTest, RemoveItemInstancesGivenTheFunctionACIsRemovesNothing) {
  auto fa1 = Make(kFunctionACIRef, "FA-1");
  auto fa2 = Make(kFunctionACIRef, "FA-2");
  Group()->AddItems(ListOf({fa1, fa2}));
  // The items are passed once as the plain entity and once as the group item view. Neither is an
  // instance, and the call does not go looking for the instances that belong to them.
  EXPECT_EQ(Group()->RemoveItemInstances(ListOf({fa1, As<PLMIPosCoreGroupItem>(fa2)})), S_OK);
  EXPECT_EQ(session_.Instances(group_).size(), 2u);
  // Not even a deletion call with nothing in it was made.
  EXPECT_THAT(DeletionCalls(), IsEmpty());
}

TEST_F(GroupTest, RemoveItemInstancesRemovesExactlyTheListedInstancesInOneCall) {
  auto fa1 = Make(kFunctionACIRef, "FA-1");
  auto fa2 = Make(kFunctionACIRef, "FA-2");
  auto fa3 = Make(kFunctionACIRef, "FA-3");
  Group()->AddItems(ListOf({fa1, fa2, fa3}));
  const ZEBListValZEBBaseUnknown_var listed = ItemInstances();
  ASSERT_EQ(listed.Size(), 3);
  // The items were added from the last to the first, so the listing reads FA-1, FA-2, FA-3.
  // Positions 1 and 3 are FA-1 and FA-3, with position 1 given twice.
  const ZEBListValZEBBaseUnknown_var doomed = ListOf({listed[1], listed[3], listed[1]});
  EXPECT_EQ(Group()->RemoveItemInstances(doomed), S_OK);
  EXPECT_EQ(doomed.Size(), 3);
  EXPECT_THAT(Names(session_.Instances(group_)), ElementsAre("FA-2_Instance"));
  // Three entries went in and two entities were deleted, in a single call: the repeated entry is
  // dropped before the deletion.
  EXPECT_THAT(DeletionCalls(), ElementsAre(2u));
  // Removing an instance leaves the function ACI it stood for.
  for (const auto& fa : {fa1, fa2, fa3}) EXPECT_FALSE(session_.IsDeleted(fa));
}

TEST_F(GroupTest, RemoveItemInstancesLeavesTheInstancesOfAnotherGroup) {
  auto fa = Make(kFunctionACIRef, "FA-1");
  auto other = Make(kGroupRef, "OTHER");
  PLMIPosCoreGroupItemInstance_var elsewhere;
  As<PLMIPosCoreGroup>(other)->AddItem(fa, elsewhere);
  AddItem(fa);
  // Both groups hold an instance of the same function ACI. The listed one lies under the other
  // group, so neither it nor its counterpart in this group may go.
  EXPECT_EQ(Group()->RemoveItemInstances(ListOf({elsewhere})), S_OK);
  EXPECT_EQ(session_.Instances(other).size(), 1u);
  EXPECT_EQ(session_.Instances(group_).size(), 1u);
}

TEST_F(GroupTest, RemoveItemInstancesWithoutACurrentTransactionDeletesNothing) {
  auto instance = AddItem(Make(kFunctionACIRef, "FA-1"));
  // The instance has to be made before the transaction is taken away, and the transaction is back
  // before the instances are counted. The removal itself still answers S_OK.
  session_.RemoveCurrentTransaction();
  EXPECT_EQ(Group()->RemoveItemInstances(ListOf({instance})), S_OK);
  session_.RestoreCurrentTransaction();
  EXPECT_EQ(session_.Instances(group_).size(), 1u);
}

// ---- reserved operations ----

TEST_F(GroupTest, ReservedOperationsChangeNothingAndLeaveTheirArgumentAsPassed) {
  auto held = As<PLMIPosCoreACIGroup>(Make(kACIGroupRef, "A"));
  // Counted after the ACI group was made, so that "A" is not mistaken for something the operations
  // created.
  const std::size_t entities = session_.EntityCount();
  for (auto operation : {&PLMIPosCoreGroup::ReservedACIGroupOperation1,
                         &PLMIPosCoreGroup::ReservedACIGroupOperation2}) {
    // Tried with a filled handle and with a null one: the first must keep its object, the second
    // must stay null.
    PLMIPosCoreACIGroup_var argument = held;
    EXPECT_EQ((Group().Get()->*operation)(argument), S_OK);
    EXPECT_EQ(argument.Get(), held.Get());
    PLMIPosCoreACIGroup_var none;
    EXPECT_EQ((Group().Get()->*operation)(none), S_OK);
    EXPECT_FALSE(none);
  }
  EXPECT_EQ(session_.EntityCount(), entities);
}

// ---- CreateACIGroup ----

struct ACIGroupCase {
  const char* label;
  const char* name;
  const char* id;  // what "PLM_ExternalID" and "V_id" of the ACI group hold
  // The name with "_Instance" added. With an empty name the instance is still named, "_Instance",
  // while the identifiers of the ACI group stay unset.
  const char* instance;
};
void PrintTo(const ACIGroupCase& row, std::ostream* os) {
  *os << row.label;
}

class CreateACIGroupTest : public GroupTest, public ::testing::WithParamInterface<ACIGroupCase> {};

TEST_P(CreateACIGroupTest, MakesAnACIGroupHoldingOneInstanceOfTheGroup) {
  const ACIGroupCase& row = GetParam();
  PLMIPosCoreACIGroup_var made;
  EXPECT_EQ(Group()->CreateACIGroup(row.name, made), S_OK);
  ASSERT_TRUE(made);
  const ZEBBaseUnknown_var aciGroup(Base(made));
  EXPECT_EQ(session_.TypeOf(aciGroup), kACIGroupRef);
  EXPECT_EQ(Text(aciGroup, "PLM_ExternalID"), row.id);
  EXPECT_EQ(Text(aciGroup, "V_id"), row.id);
  const std::vector<ZEBBaseUnknown_var> instances = session_.Instances(aciGroup);
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(Text(instances[0], "PLM_ExternalID"), row.instance);
  // The new instance refers to the function ACI group itself, not to a copy of it.
  EXPECT_EQ(session_.InstanceOf(instances[0]).Get(), group_.Get());
}

INSTANTIATE_TEST_SUITE_P(Names, CreateACIGroupTest,
                         ::testing::Values(ACIGroupCase{"Named", "N", "N", "N_Instance"},
                                           ACIGroupCase{"Unnamed", "", "<unset>", "_Instance"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(GroupTest, CreateACIGroupTwiceWithOneNameMakesTwo) {
  PLMIPosCoreACIGroup_var first;
  PLMIPosCoreACIGroup_var second;
  Group()->CreateACIGroup("N", first);
  Group()->CreateACIGroup("N", second);
  // A name already in use is no obstacle: a second ACI group is made, and the group then has one
  // instance under each of the two.
  EXPECT_NE(Base(first), Base(second));
  EXPECT_THAT(Ids(session_.EntitiesOf(kACIGroupRef)), ElementsAre("N", "N"));
  EXPECT_EQ(session_.UsingInstances(group_).size(), 2u);
}

TEST_F(GroupTest, CreateACIGroupThatMakesNothingLeavesTheHandleAsPassed) {
  auto held = As<PLMIPosCoreACIGroup>(Make(kACIGroupRef, "A"));
  PLMIPosCoreACIGroup_var made = held;
  // With its type withdrawn, no ACI group can be created. The type is restored before the entities
  // of that type are listed. S_OK comes back all the same, so a caller can see the failure from
  // the handle alone.
  session_.WithdrawKnowledgeType(kACIGroupRef);
  EXPECT_EQ(Group()->CreateACIGroup("N", made), S_OK);
  session_.RestoreKnowledgeType(kACIGroupRef);
  EXPECT_EQ(made.Get(), held.Get());
  EXPECT_THAT(Ids(session_.EntitiesOf(kACIGroupRef)), ElementsAre("A"));
  // No instance of the group is left behind either.
  EXPECT_TRUE(session_.UsingInstances(group_).empty());
}

// ---- the instance: GetItem, GetGroup ----

TEST_F(GroupTest, AnInstanceLeadsToItsFunctionACIAndItsGroup) {
  auto fa = Make(kFunctionACIRef, "FA-1");
  auto instance = AddItem(fa);
  ASSERT_TRUE(instance);
  PLMIPosCoreGroupItem_var item;
  EXPECT_EQ(instance->GetItem(item), S_OK);
  // Comparing interface pointers works because asking one entity twice for the same interface
  // gives the same pointer.
  EXPECT_EQ(item.Get(), As<PLMIPosCoreGroupItem>(fa).Get());
  PLMIPosCoreGroup_var group;
  EXPECT_EQ(instance->GetGroup(group), S_OK);
  EXPECT_EQ(group.Get(), Group().Get());
}

TEST_F(GroupTest, GetGroupOfAnInstanceUnderAnotherKindOfReferenceGivesANullHandle) {
  auto fa = Make(kFunctionACIRef, "FA-1");
  auto acl = Make("PLMPosAuthACIRef", "ACL");
  // An ACL also makes an instance for an added item, but its reference is not a function ACI
  // group.
  As<PLMIPosCoreACL>(acl)->AddItem(fa);
  const std::vector<ZEBBaseUnknown_var> instances = session_.Instances(acl);
  ASSERT_EQ(instances.size(), 1u);
  auto instance = As<PLMIPosCoreGroupItemInstance>(instances[0]);
  // Filled beforehand, to show that GetGroup sets the handle to null when the parent is no group.
  // GetItem does not depend on the kind of parent and still finds FA-1.
  PLMIPosCoreGroup_var group = Group();
  EXPECT_EQ(instance->GetGroup(group), S_OK);
  EXPECT_FALSE(group);
  PLMIPosCoreGroupItem_var item;
  EXPECT_EQ(instance->GetItem(item), S_OK);
  EXPECT_EQ(item.Get(), As<PLMIPosCoreGroupItem>(fa).Get());
}

TEST_F(GroupTest, ADeletedInstanceLeavesBothHandlesAsPassed) {
  auto fa = Make(kFunctionACIRef, "FA-1");
  auto instance = AddItem(fa);
  // The instance handle outlives the deletion, and the calls below are made on the deleted
  // instance.
  Group()->RemoveItemInstances(ListOf({instance}));
  ASSERT_TRUE(session_.IsDeleted(ZEBBaseUnknown_var(Base(instance))));
  PLMIPosCoreGroup_var group = Group();
  // A function ACI other than the instance's own, so the handle would change both if FA-1 were
  // found and if it were set to null. Compare the test above, where a living instance under
  // another kind of reference does set the group handle to null.
  PLMIPosCoreGroupItem_var item = As<PLMIPosCoreGroupItem>(Make(kFunctionACIRef, "OTHER"));
  const PLMIPosCoreGroupItem_var other = item;
  EXPECT_EQ(instance->GetGroup(group), S_OK);
  EXPECT_EQ(instance->GetItem(item), S_OK);
  EXPECT_EQ(group.Get(), Group().Get());
  EXPECT_EQ(item.Get(), other.Get());
}

}  // namespace
