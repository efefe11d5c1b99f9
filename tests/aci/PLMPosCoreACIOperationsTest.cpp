// The ACI and ACL operations through the published interfaces of the loaded library, on every
// class that answers them: condition instances listed by type, attached and removed; items
// listed, added and removed; deletions handed to the current transaction in one call, and none
// without one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PLMIPosCoreACI.h"
#include "platform/PLMIPosCoreACL.h"
#include "platform/PLMIPosCoreCondition.h"
#include "platform/PLMIPosCoreConditionInstance.h"
#include "platform/PLMIPosCoreObject.h"
#include "tests/support/SecurityWorld.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using zeb::standin::EntityId;

// Exercises the ACI and ACL interfaces on more than one class by running the same tests with the
// type name as parameter: Subject makes the entity, and the test casts it to the interface it
// needs. Both interfaces work on the instances under that entity. Results are checked through the
// interface's own listing and through the session, whose journal shows which deletions were handed
// over together. On a function ACI the two interfaces meet, and the last suite checks how a change
// made through one appears through the other.
class OperationsWorld : public quorvane::testing::SecurityWorld,
                        public ::testing::WithParamInterface<const char*> {
 protected:
  // An entity of the type under test.
  ZEBBaseUnknown_var Subject(const char* id = "SUBJECT") { return Make(GetParam(), id); }
  ZEBBaseUnknown_var Condition(const char* id) { return Make("PLMPosConditionRef", id); }

  // The "PLM_ExternalID" of each element.
  std::vector<std::string> Names(const ZEBListValZEBBaseUnknown_var& list) const {
    // The lists count positions from 1 to Size() inclusive, unlike the vectors taken by the other
    // overload.
    std::vector<std::string> names;
    for (int position = 1; position <= list.Size(); ++position) {
      names.push_back(Text(ZEBBaseUnknown_var(list[position]), "PLM_ExternalID"));
    }
    return names;
  }
  std::vector<std::string> Names(const std::vector<ZEBBaseUnknown_var>& entities) const {
    std::vector<std::string> names;
    for (const auto& entity : entities) names.push_back(Text(entity, "PLM_ExternalID"));
    return names;
  }

  // Serves as a checked precondition: AddCondition can return S_OK without making an instance, so
  // the handle is tested as well as the result.
  static PLMIPosCoreConditionInstance_var Attach(const PLMIPosCoreACI_var& aci,
                                                 const ZEBBaseUnknown_var& condition, int type) {
    PLMIPosCoreConditionInstance_var instance;
    EXPECT_EQ(aci->AddCondition(condition, type, instance), S_OK);
    EXPECT_TRUE(instance);
    return instance;
  }
  // The ACI's condition instances with the filter, into a list that held something before.
  ZEBListValZEBBaseUnknown_var Listed(const PLMIPosCoreACI_var& aci, int filter) {
    // The stale entry shows whether the call replaces the list's content or appends to it. It is a
    // new condition entity but not an instance under the ACI, so it can't rightly appear in the
    // result.
    ZEBListValZEBBaseUnknown_var list = ListOf({Condition("STALE")});
    EXPECT_EQ(aci->ListConditionInstances(list, filter), S_OK);
    return list;
  }
  ZEBListValZEBBaseUnknown_var Items(const PLMIPosCoreACL_var& acl,
                                     const IID& iid = IID_PLMIPosCoreObject) {
    // Filled with a stale condition for the same reason as in Listed. With the default interface,
    // items of different kinds are listed together.
    ZEBListValZEBBaseUnknown_var list = ListOf({Condition("STALE")});
    EXPECT_EQ(acl->ListItems(iid, list), S_OK);
    return list;
  }

  // What each DeleteEntities call of the session was given.
  std::vector<std::vector<EntityId>> DeletionCalls() const {
    // The outer vector has one element per call and the inner one the ids given in it, so {{a, b}}
    // is one call for two entities and {{a}, {b}} is two calls.
    std::vector<std::vector<EntityId>> calls;
    for (const auto& call : session_.DeletionJournal()) calls.push_back(call.given);
    return calls;
  }
  EntityId IdOf(const ZEBBaseUnknown_var& entity) const { return session_.IdOf(entity); }
};

// ==== PLMIPosCoreACI, on ACI groups and function ACIs ====

class ACIOperations : public OperationsWorld {};

// Each ACIOperations test runs once per type name, so what it expects has to hold for both
// classes.
INSTANTIATE_TEST_SUITE_P(OnEveryACIClass, ACIOperations,
                         ::testing::Values("PLMPosACIGroupRef", "PLMPosFunctionACIRef"));

// Instances are listed latest first, and a filter only leaves entries out: "M1" was attached
// before "M2", so filter 1 gives M2 and then M1.
TEST_P(ACIOperations, FiltersAMixedACIByTypeKeepingTheOrder) {
  auto entity = Subject();
  auto aci = As<PLMIPosCoreACI>(entity);
  // Type 7 has no name of its own and is stored as "Undefined". U therefore appears under -1 but
  // not under filter 7.
  const struct {
    const char* condition;
    int type;
  } attached[] = {{"P", 0}, {"M1", 1}, {"F", 2}, {"Q", 3}, {"M2", 1}, {"U", 7}};
  for (const auto& each : attached) Attach(aci, Condition(each.condition), each.type);
  // Beside them: an instance whose type was never set, one whose stored type differs from
  // "Mask" in letter case, and a child that is no condition instance.
  session_.CreateInstance(entity, Condition("N"), {{"PLM_ExternalID", std::string("N_Instance")}});
  // Created directly in the session, because AddCondition would write the exact name of a type.
  // The external identifier is supplied by hand so that the entry can be recognized in the
  // listing.
  session_.CreateInstance(
      entity, Condition("L"),
      {{"PLM_ExternalID", std::string("L_Instance")}, {"V_type", std::string("mask")}});
  session_.CreateInstance(entity, Make("PLMPosFunctionACIRef", "FA"));

  // Only -1 lists regardless of type, so it alone brings L, N and U. The codes 4, 7 and -2 give an
  // empty list and still return S_OK, which Listed checks.
  const struct {
    int filter;
    std::vector<std::string> listed;
  } cases[] = {
      {-1,
       {"L_Instance", "N_Instance", "U_Instance", "M2_Instance", "Q_Instance", "F_Instance",
        "M1_Instance", "P_Instance"}},
      {0, {"P_Instance"}},
      {1, {"M2_Instance", "M1_Instance"}},
      {2, {"F_Instance"}},
      {3, {"Q_Instance"}},
      {4, {}},
      {7, {}},
      {-2, {}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE("filter " + std::to_string(each.filter));
    EXPECT_THAT(Names(Listed(aci, each.filter)), ElementsAreArray(each.listed));
  }
}

TEST_P(ACIOperations, ListsNothingForAnACIWithoutConditionInstances) {
  auto entity = Subject();
  // The child is an instance under the ACI but not of a condition, so even the filter -1 must pass
  // over it.
  session_.CreateInstance(entity, Make("PLMPosFunctionACIRef", "FA"));
  auto aci = As<PLMIPosCoreACI>(entity);
  for (int filter : {-1, 0, 1}) {
    SCOPED_TRACE("filter " + std::to_string(filter));
    EXPECT_EQ(Listed(aci, filter).Size(), 0);
  }
}

// Follows one instance through all its views: the handle handed back, the session's record, the
// stored texts and the listing. Code 2 is stored as "PreFilter" and GetType turns it back into 2.
TEST_P(ACIOperations, AddConditionMakesANamedInstanceOfTheTypeAndHandsItBack) {
  auto entity = Subject();
  auto aci = As<PLMIPosCoreACI>(entity);
  auto condition = Condition("C-READ");
  auto instance = Attach(aci, condition, 2);
  ASSERT_TRUE(instance);

  const auto made = session_.Instances(entity);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(Base(instance), made[0].Get());
  EXPECT_EQ(session_.InstanceOf(made[0]).Get(), condition.Get());
  EXPECT_EQ(Text(made[0], "PLM_ExternalID"), "C-READ_Instance");
  EXPECT_EQ(Text(made[0], "V_type"), "PreFilter");
  // Starts at a value that is no expected code, so a GetType that left it alone would be noticed.
  int type = -5;
  EXPECT_EQ(instance->GetType(type), S_OK);
  EXPECT_EQ(type, 2);
  // The handle handed back is the one the listing gives.
  auto listed = Listed(aci, 2);
  ASSERT_EQ(listed.Size(), 1);
  // Compares the interface pointers themselves, which is stricter than comparing entities through
  // Base as the other tests do.
  EXPECT_EQ(listed[1].Get(), static_cast<ZEBBaseUnknown*>(instance.Get()));
}

// A condition may be attached more than once, and AddCondition doesn't look for an earlier
// instance. The two share the name "C_Instance" and differ in type, so only the filter tells them
// apart in a listing.
TEST_P(ACIOperations, AddConditionTwiceMakesTwoInstancesOfOneCondition) {
  auto entity = Subject();
  auto aci = As<PLMIPosCoreACI>(entity);
  auto condition = Condition("C");
  auto mask = Attach(aci, condition, 1);
  auto preFilter = Attach(aci, condition, 2);
  EXPECT_NE(Base(mask), Base(preFilter));
  EXPECT_THAT(Names(session_.Instances(entity)), ElementsAre("C_Instance", "C_Instance"));
  EXPECT_EQ(session_.UsingInstances(condition).size(), 2u);
  auto masks = Listed(aci, 1);
  ASSERT_EQ(masks.Size(), 1);
  EXPECT_EQ(Base(masks[1].Get()), Base(mask));
  EXPECT_EQ(Listed(aci, -1).Size(), 2);
}

// An unknown type is not refused: the instance is made and AddCondition returns S_OK. Afterwards
// it can be listed only with -1, because the original 7 is not kept.
TEST_P(ACIOperations, AddConditionWithATypeOutsideTheTableWritesUndefined) {
  auto entity = Subject();
  auto aci = As<PLMIPosCoreACI>(entity);
  auto instance = Attach(aci, Condition("C"), 7);
  ASSERT_TRUE(instance);
  EXPECT_EQ(Text(ZEBBaseUnknown_var(Base(instance)), "V_type"), "Undefined");
  EXPECT_EQ(Listed(aci, -1).Size(), 1);
  for (int filter : {0, 1, 2, 3, 7}) EXPECT_EQ(Listed(aci, filter).Size(), 0) << filter;
}

TEST_P(ACIOperations, AddConditionWithANonObjectMakesNothingAndLeavesTheHandleAsPassed) {
  auto entity = Subject();
  auto aci = As<PLMIPosCoreACI>(entity);
  // The handle passed in later holds this instance, and its type 0 differs from the 1 given in the
  // loop, so both a replaced handle and a rewritten instance would show.
  auto earlier = Attach(aci, Condition("EARLIER"), 0);
  // A null handle and a security manager both count as non-objects. The result is S_OK all the
  // same, so callers have to look at the handle, not the code, and one that was set before the
  // call says nothing.
  for (const ZEBBaseUnknown_var& nonObject :
       {ZEBBaseUnknown_var(), session_.CreateSecurityManager()}) {
    PLMIPosCoreConditionInstance_var handle = earlier;
    EXPECT_EQ(aci->AddCondition(nonObject, 1, handle), S_OK);
    EXPECT_EQ(handle.Get(), earlier.Get());
  }
  EXPECT_EQ(session_.Instances(entity).size(), 1u);
  EXPECT_EQ(Text(ZEBBaseUnknown_var(Base(earlier)), "V_type"), "Privilege");
}

// Two instances share condition C, so removing the one of type 1 has to go by the instance and not
// by its condition: the other C must stay, and so must the condition itself.
TEST_P(ACIOperations, RemoveConditionInstanceRemovesExactlyTheGivenInstanceInOneCall) {
  auto entity = Subject();
  auto aci = As<PLMIPosCoreACI>(entity);
  auto condition = Condition("C");
  auto first = Attach(aci, condition, 0);
  auto second = Attach(aci, condition, 1);
  auto third = Attach(aci, Condition("D"), 2);
  // Taken before the removal, so the journal is compared with an id that doesn't depend on the
  // deleted entity.
  const EntityId secondId = IdOf(ZEBBaseUnknown_var(Base(second)));

  // A handle from the listing.
  auto masks = Listed(aci, 1);
  ASSERT_EQ(masks.Size(), 1);
  EXPECT_EQ(aci->RemoveConditionInstance(masks[1]), S_OK);
  EXPECT_THAT(DeletionCalls(), ElementsAre(ElementsAre(secondId)));
  EXPECT_TRUE(session_.IsDeleted(masks[1]));
  EXPECT_FALSE(session_.IsDeleted(condition));
  EXPECT_THAT(Names(Listed(aci, -1)), ElementsAre("D_Instance", "C_Instance"));

  // The handle AddCondition gave.
  EXPECT_EQ(aci->RemoveConditionInstance(ZEBBaseUnknown_var(third.Get())), S_OK);
  EXPECT_EQ(DeletionCalls().size(), 2u);
  auto left = Listed(aci, -1);
  ASSERT_EQ(left.Size(), 1);
  EXPECT_EQ(Base(left[1].Get()), Base(first));
}

TEST_P(ACIOperations, RemoveConditionInstanceWithWhatIsNotAnInstanceOfTheACIRemovesNothing) {
  auto entity = Subject();
  auto aci = As<PLMIPosCoreACI>(entity);
  auto condition = Condition("C");
  Attach(aci, condition, 0);
  auto other = As<PLMIPosCoreACI>(Subject("OTHER"));
  auto elsewhere = Attach(other, condition, 0);

  // The condition itself, an instance of that same condition under another ACI, and null. None is
  // an instance under this ACI, so each call returns S_OK and hands nothing to the transaction.
  for (const ZEBBaseUnknown_var& handle :
       {condition, ZEBBaseUnknown_var(elsewhere.Get()), ZEBBaseUnknown_var()}) {
    EXPECT_EQ(aci->RemoveConditionInstance(handle), S_OK);
  }
  EXPECT_THAT(DeletionCalls(), IsEmpty());
  EXPECT_EQ(Listed(aci, -1).Size(), 1);
  EXPECT_EQ(Listed(other, -1).Size(), 1);
  EXPECT_FALSE(session_.IsDeleted(condition));
}

TEST_P(ACIOperations, RemoveConditionInstanceWithoutACurrentTransactionDeletesNothing) {
  auto aci = As<PLMIPosCoreACI>(Subject());
  auto instance = Attach(aci, Condition("C"), 0);
  // Removed after the instance is attached, so there is something the call could delete. It
  // reports S_OK regardless, and only the journal and the listing show that nothing happened.
  session_.RemoveCurrentTransaction();
  EXPECT_EQ(aci->RemoveConditionInstance(ZEBBaseUnknown_var(instance.Get())), S_OK);
  session_.RestoreCurrentTransaction();
  EXPECT_THAT(DeletionCalls(), IsEmpty());
  EXPECT_FALSE(session_.IsDeleted(ZEBBaseUnknown_var(instance.Get())));
  EXPECT_EQ(Listed(aci, -1).Size(), 1);
}

// GetACL succeeds without giving an ACL: a set handle keeps its value and a null one stays null.
// S_OK therefore doesn't mean the handle belongs to this ACI.
TEST_P(ACIOperations, GetACLLeavesItsArgumentAsPassed) {
  auto aci = As<PLMIPosCoreACI>(Subject());
  auto acl = As<PLMIPosCoreACL>(Make("PLMPosAuthACIRef", "HOLDER"));
  PLMIPosCoreACL_var handle = acl;
  EXPECT_EQ(aci->GetACL(handle), S_OK);
  EXPECT_EQ(handle.Get(), acl.Get());
  PLMIPosCoreACL_var empty;
  EXPECT_EQ(aci->GetACL(empty), S_OK);
  EXPECT_FALSE(empty);
}

// ==== PLMIPosCoreACL, on authorization ACIs and function ACIs ====

class ACLOperations : public OperationsWorld {};

// The function ACI type appears in this suite as well as in the ACI suite, since it answers both
// interfaces.
INSTANTIATE_TEST_SUITE_P(OnEveryACLClass, ACLOperations,
                         ::testing::Values("PLMPosAuthACIRef", "PLMPosFunctionACIRef"));

// The two reversals cancel out: C1, C2, C3 are stored as C3, C2, C1 and listed as C1, C2, C3.
// Changing the direction of only one of them would turn the order that callers see.
TEST_P(ACLOperations, AddItemsAggregatesFromTheLastItemAndListItemsReversesThat) {
  auto entity = Subject();
  auto acl = As<PLMIPosCoreACL>(entity);
  EXPECT_EQ(acl->AddItems(ListOf({Condition("C1"), Condition("C2"), Condition("C3")})), S_OK);
  EXPECT_THAT(Names(session_.Instances(entity)),
              ElementsAre("C3_Instance", "C2_Instance", "C1_Instance"));
  EXPECT_THAT(Ids(Items(acl)), ElementsAre("C1", "C2", "C3"));

  // An empty list is accepted and adds nothing.
  EXPECT_EQ(acl->AddItems(ZEBListValZEBBaseUnknown_var()), S_OK);
  EXPECT_EQ(session_.Instances(entity).size(), 3u);
}

// Items are not made unique, so adding ACME twice lists it twice. Null and the security manager
// are skipped with S_OK, both alone and, for null, inside a list.
TEST_P(ACLOperations, AddItemMakesAnInstanceEachTimeAndSkipsNonObjects) {
  auto entity = Subject();
  auto acl = As<PLMIPosCoreACL>(entity);
  auto item = Make("PLMPosOrganizationRef", "ACME");
  EXPECT_EQ(acl->AddItem(item), S_OK);
  EXPECT_EQ(acl->AddItem(item), S_OK);
  EXPECT_EQ(acl->AddItem(ZEBBaseUnknown_var()), S_OK);
  EXPECT_EQ(acl->AddItem(session_.CreateSecurityManager()), S_OK);
  EXPECT_EQ(acl->AddItems(ListOf({ZEBBaseUnknown_var()})), S_OK);
  EXPECT_THAT(Ids(Items(acl)), ElementsAre("ACME", "ACME"));
}

// The interface asked for acts as a filter on the items, not on their instances: the condition
// answers PLMIPosCoreCondition, the organization doesn't, and neither answers PLMIPosCoreACI.
TEST_P(ACLOperations, ListItemsGivesOnlyTheItemsThatAnswerTheInterface) {
  auto acl = As<PLMIPosCoreACL>(Subject());
  acl->AddItems(ListOf({Condition("C"), Make("PLMPosOrganizationRef", "ACME")}));
  EXPECT_THAT(Ids(Items(acl, IID_PLMIPosCoreCondition)), ElementsAre("C"));
  EXPECT_THAT(Ids(Items(acl, IID_PLMIPosCoreObject)), ElementsAre("C", "ACME"));
  EXPECT_THAT(Ids(Items(acl, IID_PLMIPosCoreACI)), IsEmpty());
}

TEST_P(ACLOperations, RemoveItemDeletesEveryInstanceOfTheItemsEntityInOneCall) {
  auto entity = Subject();
  auto acl = As<PLMIPosCoreACL>(entity);
  auto twice = Condition("TWICE");
  auto kept = Make("PLMPosOrganizationRef", "ACME");
  acl->AddItem(twice);
  acl->AddItem(kept);
  acl->AddItem(twice);
  // Instances come in the order they were made, so elements 0 and 2 belong to the item added twice
  // and element 1 to the one that stays.
  const auto made = session_.Instances(entity);
  ASSERT_EQ(made.size(), 3u);

  // Given through another of its interfaces: the entity, not the handle, is what matches.
  EXPECT_EQ(acl->RemoveItem(ZEBBaseUnknown_var(As<PLMIPosCoreCondition>(twice).Get())), S_OK);
  EXPECT_THAT(DeletionCalls(), ElementsAre(UnorderedElementsAre(IdOf(made[0]), IdOf(made[2]))));
  EXPECT_THAT(Ids(Items(acl)), ElementsAre("ACME"));
  EXPECT_FALSE(session_.IsDeleted(twice));
}

// Here matching differs from RemoveProject and RemoveOrganization, which also take other members
// of the same identifier. RemoveItem leaves a namesake alone and returns S_OK.
TEST_P(ACLOperations, RemoveItemMatchesTheEntityNotAnEqualIdentifier) {
  auto acl = As<PLMIPosCoreACL>(Subject());
  auto member = Make("PLMPosOrganizationRef", "ACME");
  auto namesake = Make("PLMPosOrganizationRef", "ACME");
  acl->AddItem(member);
  EXPECT_EQ(acl->RemoveItem(namesake), S_OK);
  EXPECT_THAT(DeletionCalls(), IsEmpty());
  auto items = Items(acl);
  ASSERT_EQ(items.Size(), 1);
  EXPECT_EQ(Base(items[1].Get()), member.Get());
}

// Unlike AddItem, which skips a non-object with S_OK, RemoveItem reports E_FAIL for one. An object
// that merely isn't an item gives S_OK instead.
TEST_P(ACLOperations, RemoveItemFailsForANonObjectAndRemovesNothing) {
  auto acl = As<PLMIPosCoreACL>(Subject());
  acl->AddItem(Condition("C"));
  EXPECT_EQ(acl->RemoveItem(ZEBBaseUnknown_var()), E_FAIL);
  EXPECT_EQ(acl->RemoveItem(session_.CreateSecurityManager()), E_FAIL);
  EXPECT_THAT(DeletionCalls(), IsEmpty());
  EXPECT_THAT(Ids(Items(acl)), ElementsAre("C"));
}

TEST_P(ACLOperations, RemoveItemWithoutACurrentTransactionDeletesNothing) {
  auto acl = As<PLMIPosCoreACL>(Subject());
  auto item = Condition("C");
  acl->AddItem(item);
  session_.RemoveCurrentTransaction();
  EXPECT_EQ(acl->RemoveItem(item), S_OK);
  // Restored before the checks, so the listing runs with a current transaction again.
  session_.RestoreCurrentTransaction();
  EXPECT_THAT(DeletionCalls(), IsEmpty());
  EXPECT_THAT(Ids(Items(acl)), ElementsAre("C"));
}

// ==== a function ACI: its ACL items and its condition instances are the same instances ====

class FunctionACIBothSides : public OperationsWorld {};

INSTANTIATE_TEST_SUITE_P(FunctionACI, FunctionACIBothSides,
                         ::testing::Values("PLMPosFunctionACIRef"));

// The listing gives conditions, not instances, but one for each instance: three attachments of two
// conditions make three entries. Dropping repeats would leave two.
TEST_P(FunctionACIBothSides, ListItemsWithTheConditionInterfaceListsOneEntryPerInstance) {
  auto entity = Subject();
  auto aci = As<PLMIPosCoreACI>(entity);
  auto twice = Condition("TWICE");
  Attach(aci, twice, 1);
  Attach(aci, Condition("ONCE"), 0);
  Attach(aci, twice, 2);
  EXPECT_THAT(Ids(Items(As<PLMIPosCoreACL>(entity), IID_PLMIPosCoreCondition)),
              ElementsAre("TWICE", "ONCE", "TWICE"));
}

// RemoveItem goes by the condition and ignores the instance type, so the four instances of C,
// types 0 to 3, go in one call and D stays. To detach a single type, RemoveConditionInstance is
// the operation to use.
TEST_P(FunctionACIBothSides, RemovingAConditionAsAnItemDeletesItsInstancesOfEveryType) {
  auto entity = Subject();
  auto aci = As<PLMIPosCoreACI>(entity);
  auto condition = Condition("C");
  for (int type : {0, 1, 2, 3}) Attach(aci, condition, type);
  Attach(aci, Condition("D"), 1);
  EXPECT_EQ(As<PLMIPosCoreACL>(entity)->RemoveItem(condition), S_OK);
  ASSERT_EQ(DeletionCalls().size(), 1u);
  EXPECT_EQ(DeletionCalls()[0].size(), 4u);
  EXPECT_THAT(Names(Listed(aci, -1)), ElementsAre("D_Instance"));
}

}  // namespace
