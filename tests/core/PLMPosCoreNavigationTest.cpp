// Creation and navigation helpers of the extension base, on the embedded client core and the
// library's own bindings: walk orders, "_Instance" naming, handles emptied or kept, results as
// the requested interface, and every reference released.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PLMIPosCoreObject.h"
#include "platform/PLMIPosPeopleOrganization.h"
#include "standin/ClientCoreHost.h"
#include "tests/support/CoreObjectProbe.h"
#include "tests/support/LiveObjectCheck.h"

namespace {

using quorvane::testing::BindProbe;
using quorvane::testing::LiveObjectCheck;
using zeb::standin::ClientCoreSession;
using zeb::standin::RawValue;

// Exercises the creation, listing and removal helpers that PLMPosCoreObject offers to the
// library's extensions. The fixture binds a probe interface to four component types; a test builds
// entities through session_, calls a helper through the probe of one of them and compares the
// result with what the session itself reports. Lists handed out by the helpers count from 1 and
// run from the latest to the earliest, while the session's vectors count from 0 in order of
// creation. Many tests fill the output beforehand, to tell a helper that empties it from one that
// leaves it as passed.
constexpr char kAuthACIRef[] = "PCCMemPLMPosAuthACIRef";
constexpr char kConditionRef[] = "PCCMemPLMPosConditionRef";
constexpr char kConditionInst[] = "PCCMemPLMPosConditionInst";
constexpr char kAuthorizationCnx[] = "PCCMemPLMPosAuthorizationCnx";

class NavigationTest : public ::testing::Test {
 protected:
  // Runs for each test, as GoogleTest makes a new fixture every time, so the bindings have to
  // stand being repeated. The names are arrays at namespace scope because a string literal cannot
  // be a template argument.
  NavigationTest() {
    BindProbe<kAuthACIRef>();
    BindProbe<kConditionRef>();
    BindProbe<kConditionInst>();
    BindProbe<kAuthorizationCnx>();
  }

  // Sets V_id and leaves PLM_ExternalID unset; the expected instance names, such as C_Instance,
  // are therefore derived from V_id.
  ZEBBaseUnknown_var Reference(const char* type, const char* id) {
    return session_.CreateReference(type, {{"V_id", std::string(id)}});
  }
  ZEBBaseUnknown_var Condition(const char* id) { return Reference("PLMPosConditionRef", id); }
  ZEBBaseUnknown_var AuthACI(const char* id = "ACI") { return Reference("PLMPosAuthACIRef", id); }
  // An entity that does not answer the probe is recorded as a failure here, where the cause is
  // still visible, and not just at the later use of the handle.
  static ZEBVar<ICoreObjectProbe> Probe(const ZEBBaseUnknown_var& entity) {
    auto probe = ZEBCast<ICoreObjectProbe>(entity);
    EXPECT_TRUE(probe);
    return probe;
  }
  // Fit for text attributes alone: std::get throws if the value holds another type. An attribute
  // without a value gives a marker that differs from an empty text.
  std::string Text(const ZEBBaseUnknown_var& entity, const char* attribute) {
    auto value = session_.Read(entity, attribute);
    return value ? std::get<std::string>(*value) : std::string("<unset>");
  }
  // The principal of whatever component the handle is a view of.
  static ZEBBaseUnknown* Base(const ZEBBaseUnknown_var& handle) {
    // The pointer outlives the temporary handle it is taken from, so it carries no reference of
    // its own. Use it to compare identities while another handle keeps the component alive.
    return ZEBCast<ZEBBaseUnknown>(handle).Get();
  }
  // Null handles are appended like the others; tests rely on this to pass null elements to the
  // helpers.
  static ZEBListValZEBBaseUnknown_var ListOf(std::initializer_list<ZEBBaseUnknown_var> items) {
    ZEBListValZEBBaseUnknown_var list;
    for (const auto& item : items) list.Append(item);
    return list;
  }
  static ZEBListValZEBString Names(std::initializer_list<const char*> names) {
    ZEBListValZEBString list;
    for (const char* name : names) list.Append(name);
    return list;
  }
  static ZEBListValZEBUnicodeString Values(std::initializer_list<const char*> values) {
    ZEBListValZEBUnicodeString list;
    for (const char* value : values) list.Append(value);
    return list;
  }
  // The probe's view of an entity's instances, as PLMIPosCoreObject.
  ZEBListValZEBBaseUnknown_var InstancesAsObjects(const ZEBBaseUnknown_var& reference) {
    ZEBListValZEBBaseUnknown_var list;
    EXPECT_EQ(Probe(reference)->ListInstancesAs(IID_PLMIPosCoreObject, list), S_OK);
    return list;
  }

  ClientCoreSession session_;
};

// ---- AggregateItems ----

TEST_F(NavigationTest, AggregatesItemsFromTheLastToTheFirstAndNamesEachInstance) {
  auto aci = AuthACI();
  auto first = Condition("C1"), second = Condition("C2"), third = Condition("C3");
  ZEBListValZEBBaseUnknown_var instances;
  ASSERT_EQ(Probe(aci)->AggregateItems(ListOf({first, second, third}), instances), S_OK);
  ASSERT_EQ(instances.Size(), 3);
  // The third item's instance is made first and comes first in the results.
  EXPECT_EQ(session_.InstanceOf(instances[1]).Get(), third.Get());
  EXPECT_EQ(session_.InstanceOf(instances[3]).Get(), first.Get());
  // The session reports instances in the order they were made, which shows that the reversal
  // happens in the creation itself and not just in the returned list: C3 is made first, C1 last.
  const auto made = session_.Instances(aci);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(Text(made[0], "PLM_ExternalID"), "C3_Instance");
  EXPECT_EQ(Text(made[1], "PLM_ExternalID"), "C2_Instance");
  EXPECT_EQ(Text(made[2], "PLM_ExternalID"), "C1_Instance");
  // Results are the instances' base interface, in the order they were made.
  for (int position = 1; position <= 3; ++position) {
    EXPECT_EQ(instances[position].Get(), made[position - 1].Get());
  }
}

// The instance's name is the item's identifier followed by "_Instance". Without an identifier just
// the suffix remains, and a second aggregation of the same item repeats the name, since no number
// is added to keep names apart.
TEST_F(NavigationTest, NamesAfterTheItemsIdentifierEvenWhenEmptyAndTwiceForTwoAggregations) {
  auto aci = AuthACI();
  auto nameless = session_.CreateReference("PLMPosConditionRef");
  auto condition = Condition("C");
  ZEBListValZEBBaseUnknown_var instances;
  Probe(aci)->AggregateItems(ListOf({nameless}), instances);
  Probe(aci)->AggregateItems(ListOf({condition}), instances);
  Probe(aci)->AggregateItems(ListOf({condition}), instances);
  const auto made = session_.Instances(aci);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(Text(made[0], "PLM_ExternalID"), "_Instance");
  EXPECT_EQ(Text(made[1], "PLM_ExternalID"), "C_Instance");
  EXPECT_EQ(Text(made[2], "PLM_ExternalID"), "C_Instance");
  // Equal names do not merge the two: the condition has two separate instances.
  EXPECT_EQ(session_.UsingInstances(condition).size(), 2u);
}

TEST_F(NavigationTest, AggregatesPeopleOrganizationObjectsAsMembers) {
  auto aci = AuthACI();
  auto acme = session_.CreateReference("PLMPosOrganizationRef", {{"V_id", std::string("ACME")}});
  ZEBListValZEBBaseUnknown_var instances;
  ASSERT_EQ(Probe(aci)->AggregateItems(ListOf({acme}), instances), S_OK);
  ASSERT_EQ(instances.Size(), 1);
  // The instance's type follows from the item's: a PLMPosOrganizationRef is instantiated as a
  // PLMPosOrganizationInst.
  EXPECT_EQ(session_.TypeOf(instances[1]), "PLMPosOrganizationInst");
  EXPECT_EQ(Text(instances[1], "PLM_ExternalID"), "ACME_Instance");
}

TEST_F(NavigationTest, SkipsItemsThatAreNotSecurityObjectsOrNotEntities) {
  auto aci = AuthACI();
  auto manager = session_.CreateSecurityManager();  // no PLMIPosCoreObject, no entity view
  auto condition = Condition("C");
  ZEBListValZEBBaseUnknown_var instances = ListOf({condition});  // emptied first
  // Skipping is not a failure: the call answers S_OK even though neither the manager nor the null
  // handle yields an instance.
  ASSERT_EQ(Probe(aci)->AggregateItems(ListOf({manager, ZEBBaseUnknown_var()}), instances), S_OK);
  EXPECT_EQ(instances.Size(), 0);
  EXPECT_TRUE(session_.Instances(aci).empty());
}

TEST_F(NavigationTest, AggregatesNothingUnderAnEntityThatIsNotAReference) {
  auto aci = AuthACI();
  // A connection is used because its type is bound to the probe, so the call does reach the helper
  // and fails there for want of a reference.
  auto authorization = session_.CreateConnection(aci, "PLMPosAuthorizationCnx");
  auto condition = Condition("C");
  ZEBListValZEBBaseUnknown_var instances = ListOf({condition});
  EXPECT_EQ(Probe(authorization)->AggregateItems(ListOf({condition}), instances), E_FAIL);
  EXPECT_EQ(instances.Size(), 0);
  // The failure must come before anything is made, so the condition has no instance anywhere.
  EXPECT_TRUE(session_.UsingInstances(condition).empty());
}

// ---- listings ----

TEST_F(NavigationTest, ListsOnlyTheInstancesThatAnswerInTheReverseOfTheClientCoresOrder) {
  auto aci = AuthACI();
  auto c1 = Condition("C1"), c2 = Condition("C2");
  auto acme = session_.CreateReference("PLMPosOrganizationRef", {{"V_id", std::string("ACME")}});
  auto i1 = session_.CreateInstance(aci, c1);
  // Placed between the two condition instances, so that leaving it out must close the gap: i1,
  // member, i2 is listed as i2, i1.
  auto member = session_.CreateInstance(aci, acme);  // an organization instance: no bindings
  auto i2 = session_.CreateInstance(aci, c2);
  auto authorization = session_.CreateConnection(aci, "PLMPosAuthorizationCnx");
  ZEBListValZEBBaseUnknown_var list = InstancesAsObjects(aci);
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(Base(list[1]), i2.Get());
  EXPECT_EQ(Base(list[2]), i1.Get());
  // The entries are the requested interface itself.
  EXPECT_EQ(list[1].Get(), static_cast<ZEBBaseUnknown*>(ZEBCast<PLMIPosCoreObject>(i2).Get()));
}

TEST_F(NavigationTest, ListsConnectionsApartFromInstances) {
  auto aci = AuthACI();
  auto first = session_.CreateConnection(aci, "PLMPosAuthorizationCnx");
  // An instance made between the two connections would appear in the list if the helper mixed the
  // two kinds of children.
  session_.CreateInstance(aci, Condition("C"));
  auto second = session_.CreateConnection(aci, "PLMPosAuthorizationCnx");
  ZEBListValZEBBaseUnknown_var list;
  ASSERT_EQ(Probe(aci)->ListConnectionsAs(IID_PLMIPosCoreObject, list), S_OK);
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(Base(list[1]), second.Get());
  EXPECT_EQ(Base(list[2]), first.Get());
}

// Here the walk starts from the instantiated reference, not from the parent, so instances under
// different ACIs end up in one list.
TEST_F(NavigationTest, ListsTheInstancesOfAReferenceWhereverTheyAre) {
  auto condition = Condition("C");
  auto first = session_.CreateInstance(AuthACI("A"), condition);
  auto second = session_.CreateInstance(AuthACI("B"), condition);
  ZEBListValZEBBaseUnknown_var list;
  ASSERT_EQ(Probe(condition)->ListUsingInstancesAs(IID_PLMIPosCoreObject, list), S_OK);
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(Base(list[1]), second.Get());
  EXPECT_EQ(Base(list[2]), first.Get());
}

// The walk goes through the instances and gives the reference of each, without removing
// duplicates: ACME, aggregated twice, is listed twice. The requested interface filters the
// references, so APOLLO drops out of the organizations but appears among the objects.
TEST_F(NavigationTest, ListsTheAggregatedReferencesOncePerInstance) {
  auto aci = AuthACI();
  auto acme = session_.CreateReference("PLMPosOrganizationRef", {{"V_id", std::string("ACME")}});
  auto apollo = session_.CreateReference("PLMPosProjectRef", {{"V_id", std::string("APOLLO")}});
  session_.CreateInstance(aci, acme);
  session_.CreateInstance(aci, apollo);
  session_.CreateInstance(aci, acme);
  ZEBListValZEBBaseUnknown_var organizations;
  ASSERT_EQ(Probe(aci)->ListAggregatedReferencesAs(IID_PLMIPosOrganization, organizations), S_OK);
  ASSERT_EQ(organizations.Size(), 2);
  EXPECT_EQ(Base(organizations[1]), acme.Get());
  EXPECT_EQ(Base(organizations[2]), acme.Get());
  ZEBListValZEBBaseUnknown_var all;
  Probe(aci)->ListAggregatedReferencesAs(IID_PLMIPosObject, all);
  ASSERT_EQ(all.Size(), 3);
  EXPECT_EQ(Base(all[1]), acme.Get());
  EXPECT_EQ(Base(all[2]), apollo.Get());
}

// Every listing empties its list first, gives nothing for an entity that is not a reference,
// and releases all it obtained (the second run of a listing leaves the live objects as it found
// them: the first may make extensions, which live with their component).
TEST_F(NavigationTest, ListingsOfAnEntityThatIsNotAReferenceAreEmptyAndLeaveNothingBehind) {
  auto aci = AuthACI();
  auto instance = session_.CreateInstance(aci, Condition("C"));
  auto authorization = session_.CreateConnection(aci, "PLMPosAuthorizationCnx");
  using Listing = HRESULT (ICoreObjectProbe::*)(const IID&, ZEBListValZEBBaseUnknown_var&);
  // Pointers to members let the same checks run over the four listings, each with the same
  // signature.
  const Listing listings[] = {
      &ICoreObjectProbe::ListInstancesAs, &ICoreObjectProbe::ListConnectionsAs,
      &ICoreObjectProbe::ListUsingInstancesAs, &ICoreObjectProbe::ListAggregatedReferencesAs};
  // The ACI is included as the one real reference: its lists may hold entries, so for it the
  // reference count is the point, not the size.
  for (const ZEBBaseUnknown_var& entity : {instance, authorization, aci}) {
    auto probe = Probe(entity);
    for (Listing listing : listings) {
      auto run = [&] {
        // Local to the lambda, so its handles are released before the live objects are counted.
        // The ACI in it must be gone after the call.
        ZEBListValZEBBaseUnknown_var list = ListOf({aci});
        // Unlike AggregateItems, a listing answers S_OK for an entity that is not a reference; the
        // empty list is the whole answer.
        EXPECT_EQ(((*probe).*listing)(IID_PLMIPosCoreObject, list), S_OK);
        if (entity.Get() != aci.Get()) {
          EXPECT_EQ(list.Size(), 0);
        }
      };
      run();
      LiveObjectCheck check;
      run();
      check.ExpectNoGrowth("a listing");
    }
  }
}

// ---- GetInstanceOfAs ----

TEST_F(NavigationTest, GivesTheReferenceAnInstanceInstantiatesAndFailsOnAReference) {
  auto condition = Condition("C");
  auto instance = session_.CreateInstance(AuthACI(), condition);
  ZEBBaseUnknown_var found;
  ASSERT_EQ(Probe(instance)->GetInstanceOfAs(IID_PLMIPosCoreObject, found), S_OK);
  EXPECT_EQ(Base(found), condition.Get());
  // The handle must hold the pointer of the requested interface itself. Comparing through Base
  // alone would also accept another view of the same component.
  EXPECT_EQ(found.Get(), static_cast<ZEBBaseUnknown*>(ZEBCast<PLMIPosCoreObject>(condition).Get()));
  // The condition is itself a reference and so instantiates nothing. Starting from a filled handle
  // shows that the failure empties it.
  ZEBBaseUnknown_var none = condition;  // emptied first
  EXPECT_EQ(Probe(condition)->GetInstanceOfAs(IID_PLMIPosCoreObject, none), E_FAIL);
  EXPECT_FALSE(none);
  // A reference that does not answer the interface counts as not found.
  ZEBBaseUnknown_var unanswered;
  // The reference found is a condition, which is no organization.
  EXPECT_EQ(Probe(instance)->GetInstanceOfAs(IID_PLMIPosOrganization, unanswered), E_FAIL);
  EXPECT_FALSE(unanswered);
}

// ---- RemoveAggregatedItems ----

TEST_F(NavigationTest, RemovesExactlyTheListedInstancesUnderThisReferenceOnce) {
  auto aci = AuthACI("A"), other = AuthACI("B");
  auto condition = Condition("C");
  auto kept = session_.CreateInstance(aci, condition);
  auto removed = session_.CreateInstance(aci, condition);
  auto elsewhere = session_.CreateInstance(other, condition);
  // Keeps the PLMIPosCoreObject pointer inside a base handle. Removal looks for exactly the view
  // named by its interface argument, so the entity's own handle would not match.
  auto asObject = [](const ZEBBaseUnknown_var& entity) {
    return ZEBBaseUnknown_var(ZEBCast<PLMIPosCoreObject>(entity));
  };
  // The repeated element must do no harm, and the instance under the other ACI must survive
  // although it instantiates the same condition.
  const auto doomed = ListOf({asObject(removed), asObject(elsewhere), asObject(removed)});
  EXPECT_EQ(Probe(aci)->RemoveAggregatedItems(IID_PLMIPosCoreObject, doomed), S_OK);
  EXPECT_TRUE(session_.IsDeleted(removed));
  EXPECT_FALSE(session_.IsDeleted(elsewhere));  // not under this reference
  EXPECT_FALSE(session_.IsDeleted(kept));
  // Just kept is left under the ACI. The condition survives the loss of its instance, as removal
  // does not reach the instantiated reference.
  ASSERT_EQ(session_.Instances(aci).size(), 1u);
  EXPECT_FALSE(session_.IsDeleted(condition));
  // Held as another interface, an instance is not the one listed.
  EXPECT_EQ(Probe(aci)->RemoveAggregatedItems(IID_ICoreObjectProbe, ListOf({asObject(kept)})),
            S_OK);
  EXPECT_FALSE(session_.IsDeleted(kept));
  // Nor is its base view, and a null element matches nothing.
  EXPECT_EQ(Probe(aci)->RemoveAggregatedItems(IID_PLMIPosCoreObject,
                                              ListOf({kept, ZEBBaseUnknown_var()})),
            S_OK);
  EXPECT_FALSE(session_.IsDeleted(kept));
}

// Many views at once, among them several of one component: the table that finds them holds each
// given view, and a view of a listed instance's component that is not the one asked for does not
// stop the search for the one that is.
TEST_F(NavigationTest, RemovesEveryListedInstanceAmongManyWhateverElseIsListedBeside) {
  auto aci = AuthACI();
  auto condition = Condition("C");
  std::vector<ZEBBaseUnknown_var> instances;
  for (int made = 0; made < 100; ++made)
    instances.push_back(session_.CreateInstance(aci, condition));
  ZEBListValZEBBaseUnknown_var doomed;
  // Every third position from 0 to 99 is chosen, which makes 34 instances and, with two views
  // each, 68 list entries.
  for (std::size_t at = 0; at < instances.size(); at += 3) {
    doomed.Append(instances[at]);  // the base view first: not the view asked for
    doomed.Append(ZEBBaseUnknown_var(ZEBCast<PLMIPosCoreObject>(instances[at])));
  }
  EXPECT_EQ(Probe(aci)->RemoveAggregatedItems(IID_PLMIPosCoreObject, doomed), S_OK);
  for (std::size_t at = 0; at < instances.size(); ++at) {
    EXPECT_EQ(session_.IsDeleted(instances[at]), at % 3 == 0) << "instance " << at;
  }
  // 100 instances less the 34 listed leaves 66.
  EXPECT_EQ(session_.Instances(aci).size(), 66u);
}

TEST_F(NavigationTest, RemovesNothingWithoutACurrentTransactionOrUnderANonReference) {
  auto aci = AuthACI();
  auto instance = session_.CreateInstance(aci, Condition("C"));
  const auto doomed = ListOf({ZEBBaseUnknown_var(ZEBCast<PLMIPosCoreObject>(instance))});
  // Without a current transaction the call still answers S_OK, so a caller cannot tell from the
  // result that nothing was deleted.
  session_.RemoveCurrentTransaction();
  EXPECT_EQ(Probe(aci)->RemoveAggregatedItems(IID_PLMIPosCoreObject, doomed), S_OK);
  EXPECT_FALSE(session_.IsDeleted(instance));
  session_.RestoreCurrentTransaction();
  EXPECT_EQ(Probe(instance)->RemoveAggregatedItems(IID_PLMIPosCoreObject, doomed), S_OK);
  EXPECT_FALSE(session_.IsDeleted(instance));
  // The same list now takes effect, which shows that the two calls before failed to delete because
  // of the transaction and the entity, not because of the list.
  EXPECT_EQ(Probe(aci)->RemoveAggregatedItems(IID_PLMIPosCoreObject, doomed), S_OK);
  EXPECT_TRUE(session_.IsDeleted(instance));
}

// ---- creations ----

TEST_F(NavigationTest, CreatesAReferenceOfANamedTypeWithItsAttributes) {
  ZEBBaseUnknown_var made;
  // Called without a probe, as the function is static and needs no entity to start from. Names and
  // values are matched by position: V_predicate receives "x > 1".
  ASSERT_EQ(PLMPosCoreObject::CreateReferenceOfType(
                "PLMPosConditionRef", Names({"PLM_ExternalID", "V_predicate"}),
                Values({"N1", "x > 1"}), IID_PLMIPosCoreObject, made),
            S_OK);
  ASSERT_TRUE(made);
  EXPECT_EQ(session_.TypeOf(made), "PLMPosConditionRef");
  EXPECT_EQ(Text(made, "PLM_ExternalID"), "N1");
  EXPECT_EQ(Text(made, "V_predicate"), "x > 1");
  EXPECT_EQ(made.Get(), static_cast<ZEBBaseUnknown*>(ZEBCast<PLMIPosCoreObject>(made).Get()));
}

struct FailedReference {
  const char* what;
  const char* type;
  std::vector<const char*> values;
  // Whether the entity exists after the failed call: true where creation succeeds and the request
  // for the interface fails afterwards.
  bool entityMade;
};

class CreateReferenceFailure : public NavigationTest,
                               public ::testing::WithParamInterface<FailedReference> {};

TEST_P(CreateReferenceFailure, GivesEFailAndANullHandle) {
  // Counted before the ACI that fills the handle is made; the extra 1 in the expected count below
  // is that ACI.
  const std::size_t before = session_.EntityCount();
  ZEBListValZEBUnicodeString values;
  for (const char* value : GetParam().values) values.Append(value);
  ZEBBaseUnknown_var made = AuthACI();
  EXPECT_EQ(
      PLMPosCoreObject::CreateReferenceOfType(GetParam().type, Names({"PLM_ExternalID", "V_id"}),
                                              values, IID_PLMIPosOrganization, made),
      E_FAIL);
  // The handle held an ACI before the call, so a null here means the failure emptied it.
  // CreateConnectionUnder behaves differently and keeps the handle on failure.
  EXPECT_FALSE(made);
  // A reference that is made but does not answer stays made: nothing is undone.
  EXPECT_EQ(session_.EntityCount(), before + 1 + (GetParam().entityMade ? 1 : 0));
}

// The labels become part of the test names, where GoogleTest allows no spaces, hence their
// spelling.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateReferenceFailure,
    ::testing::Values(FailedReference{"UnknownType", "PLMPosNoSuchRef", {"A", "A"}, false},
                      FailedReference{
                          "AConnectionType", "PLMPosAuthorizationCnx", {"A", "A"}, false},
                      FailedReference{"FewerValuesThanNames", "PLMPosConditionRef", {"A"}, false},
                      FailedReference{"NotAnswering", "PLMPosConditionRef", {"A", "A"}, true}),
    [](const auto& info) { return info.param.what; });

// The connection must hang under the ACI and carry the given name unchanged; no suffix is added as
// for instances.
TEST_F(NavigationTest, CreatesAConnectionUnderThisReference) {
  auto aci = AuthACI("A1");
  ZEBBaseUnknown_var made;
  ASSERT_EQ(Probe(aci)->CreateConnectionUnder("PLMPosAuthorizationCnx", Names({"PLM_ExternalID"}),
                                              Values({"A1"}), IID_PLMIPosCoreObject, made),
            S_OK);
  const auto connections = session_.Connections(aci);
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(Base(made), connections[0].Get());
  EXPECT_EQ(Text(connections[0], "PLM_ExternalID"), "A1");
}

TEST_F(NavigationTest, AConnectionThatCannotBeMadeLeavesTheHandleAsPassed) {
  auto aci = AuthACI();
  auto instance = session_.CreateInstance(aci, Condition("C"));
  // A recognizable entity that has no part in the calls, so that a handle either emptied or
  // replaced is noticed.
  const ZEBBaseUnknown_var passed = Condition("Passed");
  struct Case {
    const char* what;
    ZEBBaseUnknown_var under;
    const char* type;
  };
  const Case cases[] = {{"not a reference", instance, "PLMPosAuthorizationCnx"},
                        {"unknown type", aci, "PLMPosNoSuchCnx"},
                        {"a reference type", aci, "PLMPosConditionRef"}};
  for (const Case& c : cases) {
    ZEBBaseUnknown_var handle = passed;
    EXPECT_EQ(Probe(c.under)->CreateConnectionUnder(c.type, Names({}), Values({}),
                                                    IID_PLMIPosCoreObject, handle),
              E_FAIL)
        << c.what;
    EXPECT_EQ(handle.Get(), passed.Get()) << c.what;
  }
  // The failed attempts must also leave no half-made connection under the ACI.
  EXPECT_TRUE(session_.Connections(aci).empty());
}

// Two entities come from one call: the new group and, under it, an instance of the entity the call
// was made on. The returned handle is the group.
TEST_F(NavigationTest, CreatesAParentReferenceHoldingAnInstanceOfThisEntity) {
  auto group = Condition("Group");  // any reference can be placed under a new parent
  ZEBBaseUnknown_var made;
  ASSERT_EQ(
      Probe(group)->CreateParentReference("PLMPosACIGroupRef", Names({"PLM_ExternalID", "V_id"}),
                                          Values({"G1", "G1"}), IID_PLMIPosCoreObject, made),
      S_OK);
  ASSERT_TRUE(made);
  EXPECT_EQ(session_.TypeOf(made), "PLMPosACIGroupRef");
  EXPECT_EQ(Text(made, "PLM_ExternalID"), "G1");
  EXPECT_EQ(Text(made, "V_id"), "G1");
  const auto instances = session_.Instances(made);
  ASSERT_EQ(instances.size(), 1u);
  // Named after the new parent's PLM_ExternalID, G1, and not after the placed entity, whose V_id
  // is Group. AggregateItems names by the item instead.
  EXPECT_EQ(Text(instances[0], "PLM_ExternalID"), "G1_Instance");
  EXPECT_EQ(session_.InstanceOf(instances[0]).Get(), group.Get());
}

// The instance's name is built from the parent's PLM_ExternalID, so that name has to be among the
// attributes; V_id does not stand in for it. The unchanged entity count shows that no parent is
// left over.
TEST_F(NavigationTest, AParentReferenceWithoutAnExternalIdIsNotMade) {
  auto group = Condition("Group");
  const std::size_t before = session_.EntityCount();
  ZEBBaseUnknown_var made;
  EXPECT_EQ(Probe(group)->CreateParentReference("PLMPosACIGroupRef", Names({"V_id"}),
                                                Values({"G1"}), IID_PLMIPosCoreObject, made),
            E_FAIL);
  EXPECT_FALSE(made);
  EXPECT_EQ(session_.EntityCount(), before);
}

}  // namespace

namespace {

// Deletes the entities through the current transaction.
void DeleteThroughTransaction(const std::vector<ZEBBaseUnknown_var>& entities) {
  ZEBVar<ZEBIPLMClientCoreTransaction> transaction;
  // A fatal assertion leaves this helper alone, not the calling test, and may be used here because
  // the function returns void.
  ASSERT_EQ(ZEBPLMClientCore::GetCurrent(transaction.Put()), S_OK);
  // The list below takes plain pointers, so these handles keep the views alive until
  // DeleteEntities has returned. Growth of the vector moves the handles, not the objects they
  // point to.
  std::vector<ZEBVar<ZEBIPLMClientCoreSpecializedEntity>> views;
  ZEBListPtrZEBIPLMClientCoreSpecializedEntity list;
  for (const auto& entity : entities) {
    views.push_back(ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(entity));
    list.Append(views.back().Get());
  }
  EXPECT_EQ(transaction->DeleteEntities(list), S_OK);
}

// Only a live reference can be placed under a new parent: for an instance, a connection or a
// deleted reference no parent is made, not even one deleted again, and the handle stays.
TEST_F(NavigationTest, AParentReferenceOfAnythingButALiveReferenceIsNotMade) {
  auto aci = AuthACI();
  auto deleted = Condition("Gone");
  struct Case {
    const char* what;
    ZEBVar<ICoreObjectProbe> probe;
  };
  // The probes are taken while all three entities are live, since the condition is deleted just
  // below and the call is then made through the view already held.
  const Case cases[] = {
      {"an instance", Probe(session_.CreateInstance(aci, Condition("C")))},
      {"a connection", Probe(session_.CreateConnection(aci, "PLMPosAuthorizationCnx"))},
      {"a deleted reference", Probe(deleted)}};
  DeleteThroughTransaction({deleted});
  const ZEBBaseUnknown_var passed = aci;
  for (const Case& c : cases) {
    // Both counts are taken anew for each case, so one case cannot hide or cause a failure in the
    // next.
    const std::size_t entities = session_.EntityCount();
    const std::size_t deletions = session_.DeletionJournal().size();
    ZEBBaseUnknown_var handle = passed;
    EXPECT_EQ(c.probe->CreateParentReference("PLMPosACIGroupRef", Names({"PLM_ExternalID"}),
                                             Values({"G"}), IID_PLMIPosCoreObject, handle),
              E_FAIL)
        << c.what;
    EXPECT_EQ(handle.Get(), passed.Get()) << c.what;
    EXPECT_EQ(session_.EntityCount(), entities) << c.what;
    EXPECT_TRUE(session_.EntitiesOf("PLMPosACIGroupRef").empty()) << c.what;
    // The journal catches what the entity count could miss: a parent that was made and then
    // deleted would add an entry here.
    EXPECT_EQ(session_.DeletionJournal().size(), deletions) << c.what;
  }
}

// Each creation leaves nothing behind but the entities it made: once they are deleted again, the
// live objects are as before the call.
TEST_F(NavigationTest, CreationsLeaveNothingBehindButWhatTheyMake) {
  auto aci = AuthACI("A");
  auto condition = Condition("C");
  auto probe = Probe(aci);
  auto conditionProbe = Probe(condition);
  // Warm-up: the extensions a first request makes live with their component.
  ZEBListValZEBBaseUnknown_var warm;
  probe->AggregateItems(ListOf({condition}), warm);
  // The warm-up's own instance is deleted and its handles released before the check starts;
  // otherwise they would belong to the baseline and could hide growth of the same size.
  DeleteThroughTransaction(session_.Instances(aci));
  warm.RemoveAll();

  LiveObjectCheck check;
  {
    // The inner scope ends the life of the handles made here before the live objects are compared;
    // any still held would count as growth.
    ZEBListValZEBBaseUnknown_var instances;
    probe->AggregateItems(ListOf({condition, condition}), instances);
    ZEBBaseUnknown_var connection, reference, parent;
    probe->CreateConnectionUnder("PLMPosAuthorizationCnx", Names({"PLM_ExternalID"}), Values({"A"}),
                                 IID_PLMIPosCoreObject, connection);
    PLMPosCoreObject::CreateReferenceOfType("PLMPosConditionRef", Names({"V_id"}), Values({"N"}),
                                            IID_PLMIPosCoreObject, reference);
    conditionProbe->CreateParentReference("PLMPosACIGroupRef", Names({"PLM_ExternalID"}),
                                          Values({"G"}), IID_PLMIPosCoreObject, parent);
    ASSERT_EQ(instances.Size(), 2);
    ASSERT_TRUE(connection && reference && parent);
    // The entities made are two instances and one connection under the ACI, one instance under the
    // new parent, the reference and the parent: six in all. The instance under the parent is
    // collected separately, since the ACI does not hold it.
    std::vector<ZEBBaseUnknown_var> made = session_.Instances(aci);
    for (const auto& entity : session_.Connections(aci)) made.push_back(entity);
    for (const auto& entity : session_.Instances(parent)) made.push_back(entity);
    made.push_back(reference);
    made.push_back(parent);
    ASSERT_EQ(made.size(), 6u);
    DeleteThroughTransaction(made);
  }
  check.ExpectNoGrowth("the creations");
}

}  // namespace
