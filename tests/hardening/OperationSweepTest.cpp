// Sweeps over every published operation, on every class that publishes it: reference balance,
// null and stale handles, and the runtime's allocation failure (the standard library's is swept in
// StandardAllocationSweepTest.cpp, a program of its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ZEBPLMClientCore.h"
#include "standin/ClientCoreHost.h"
#include "standin/RuntimeHost.h"
#include "tests/hardening/OperationTable.h"
#include "tests/hardening/Sweep.h"
#include "tests/support/LiveObjectCheck.h"

namespace quorvane::hardening {
namespace {

using zeb::standin::ClientCoreSession;
using zeb::standin::LiveObjects;

// Fails, naming the rows, when the live objects are not those of before (grown or shrunk).
void ExpectSameLiveObjects(const std::vector<zeb::standin::LiveRow>& before,
                           const std::string& what) {
  const auto after = LiveObjects::Snapshot();
  EXPECT_EQ(LiveObjects::Growth(before, after), "") << what << " left live objects behind";
  EXPECT_EQ(LiveObjects::Growth(after, before), "") << what << " released what it did not own";
}

class OperationSweep : public ::testing::TestWithParam<Case> {};

TEST(OperationTable, NamesEveryOperationOfEveryInterfaceOnce) {
  for (const std::string& interfaceName : ListedInterfaces()) {
    std::vector<std::string> named;
    for (const Operation& operation : Operations()) {
      if (interfaceName == operation.interfaceName) named.emplace_back(operation.name);
    }
    std::vector<std::string> listed = ListedOperations(interfaceName);
    std::sort(named.begin(), named.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(named, listed) << interfaceName;
  }
  const std::vector<std::string> interfaces = ListedInterfaces();
  for (const Binding& binding : Bindings()) {
    EXPECT_NE(std::find(interfaces.begin(), interfaces.end(), binding.interfaceName),
              interfaces.end())
        << binding.interfaceName << " has no operation list in the table";
  }
}

// The cases are made from the binding table: each binding is swept once per operation of its
// interface, on a model object that answers it, an entity exactly when the class extends
// entities; an operation of an interface that no class binds would never be swept.
TEST(OperationTable, SweepsEveryBindingOnAnObjectThatAnswersIt) {
  std::set<std::pair<std::string, std::string>> swept;
  for (const Case& c : Cases(&Every)) swept.emplace(c.className, c.operation->interfaceName);
  std::set<std::pair<std::string, std::string>> bound;
  ClientCoreSession session;
  const Model model(session);
  for (const Binding& binding : Bindings()) {
    const std::string name = std::string(binding.interfaceName) + " on " + binding.className;
    EXPECT_TRUE(bound.emplace(binding.className, binding.interfaceName).second)
        << name << " is bound twice";
    const ZEBBaseUnknown_var object = model.Of(binding.className);
    void* view = nullptr;
    EXPECT_EQ(object->QueryInterface(*binding.iid, &view), S_OK) << name;
    if (view) static_cast<ZEBBaseUnknown*>(view)->Release();
    EXPECT_EQ(static_cast<bool>(ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(object)),
              ExtendsEntities(binding.className))
        << name;
  }
  EXPECT_EQ(swept, bound);
  for (const Operation& operation : Operations()) {
    EXPECT_FALSE(PublishingClasses(operation.interfaceName).empty())
        << operation.Label() << " is published by no class";
  }
}

// Each operation leaves the live objects as it found them once what it handed back is released
// and the entities it made are deleted.
TEST_P(OperationSweep, LeavesTheLiveObjectsAsItFoundThem) {
  Sweep sweep(GetParam());
  Call call = sweep.NewCall();
  ASSERT_TRUE(call.HasView()) << sweep.Label();
  const auto entities = LiveEntities(sweep.Session());
  const auto before = LiveObjects::Snapshot();
  GetParam().operation->call(call);
  call.Release();
  DeleteThroughTransaction(NewEntities(sweep.Session(), entities));
  ExpectSameLiveObjects(before, sweep.Label());
}

// Every handle argument given a null handle, objects of the wrong kind and a deleted entity of
// the valid argument's kind: a result code, nothing leaked, nothing changed in the client core.
TEST_P(OperationSweep, TakesNullOtherAndDeletedHandlesWithoutChangingAnything) {
  Sweep sweep(GetParam());
  if (!sweep.TakesHandles()) GTEST_SKIP() << "takes no handle";
  Model& model = sweep.TheModel();
  std::vector<std::pair<std::string, ZEBBaseUnknown_var>> substitutes = {
      {"a null handle", nullptr}};
  std::vector<ZEBBaseUnknown_var> deleted;
  for (std::size_t next = 0; next < substitutes.size(); ++next) {
    Call call = sweep.NewCall();
    ASSERT_TRUE(call.HasView()) << sweep.Label();
    call.Replace(substitutes[next].second);
    const std::string fingerprint = Fingerprint(sweep.Session());
    const auto before = LiveObjects::Snapshot();
    GetParam().operation->call(call);
    call.Release();
    const std::string given = sweep.Label() + " given " + substitutes[next].first;
    EXPECT_EQ(Fingerprint(sweep.Session()), fingerprint) << given << " changed the client core";
    ExpectSameLiveObjects(before, given);
    if (next != 0) continue;
    // The first call tells which handles the operation takes.
    for (const ZEBBaseUnknown_var& valid : call.ValidArguments()) {
      const auto principal = ZEBCast<ZEBBaseUnknown>(valid);
      for (const auto& [what, other] : {std::pair{"an object that is no entity", model.manager},
                                        std::pair{"a connection", model.authorization},
                                        std::pair{"an instance", model.conditionInstance}}) {
        if (principal != other) substitutes.emplace_back(what, other);
      }
      deleted.push_back(Twin(sweep.Session(), valid));
      substitutes.emplace_back("a deleted entity", deleted.back());
    }
    Touch(deleted);
    DeleteThroughTransaction(deleted);
  }
}

// Called on an entity deleted through the transaction: a result code, nothing leaked, nothing
// changed in the client core.
TEST_P(OperationSweep, OnADeletedEntityChangesNothing) {
  if (!ExtendsEntities(GetParam().className)) GTEST_SKIP() << "not an entity";
  Sweep sweep(GetParam());
  const ZEBBaseUnknown_var twin = Twin(sweep.Session(), sweep.TheModel().Of(GetParam().className));
  Call call = sweep.NewCall(twin);
  ASSERT_TRUE(call.HasView()) << sweep.Label();
  DeleteThroughTransaction({twin});
  const std::string fingerprint = Fingerprint(sweep.Session());
  const auto before = LiveObjects::Snapshot();
  GetParam().operation->call(call);
  call.Release();
  EXPECT_EQ(Fingerprint(sweep.Session()), fingerprint)
      << sweep.Label() << " changed the client core";
  ExpectSameLiveObjects(before, sweep.Label() + " on a deleted entity");
}

INSTANTIATE_TEST_SUITE_P(Every, OperationSweep, ::testing::ValuesIn(Cases(&Every)), CaseName);

// The runtime's allocations: allocation k fails once, or every allocation from k on, for k = 1
// until the operation no longer reaches k. The library's load under the same faults is swept in
// tests/registration/LoadFaultTest.cpp.
class AllocationFailureSweep : public ::testing::TestWithParam<Case> {};

TEST_P(AllocationFailureSweep, GivesTheResultOfAFailedStepAndLeaksNothing) {
  for (const Mode mode : {Mode::Once, Mode::FromThenOn}) {
    int k = 1;
    for (; k < 1000; ++k) {
      Sweep sweep(GetParam());
      Call call = sweep.NewCall();
      ASSERT_TRUE(call.HasView()) << sweep.Label();
      const FaultedCall faulted = CallFaulted(sweep, call, k, mode, FaultSource::Runtime);
      for (const std::string& problem : faulted.problems) {
        ADD_FAILURE() << sweep.Label() << " with allocation " << k << " failing " << ModeName(mode)
                      << " " << problem;
      }
      if (!faulted.reached || !faulted.problems.empty()) break;
    }
    EXPECT_LT(k, 1000) << "the operation never stopped reaching the failing allocation";
  }
}

INSTANTIATE_TEST_SUITE_P(CreatingListingOrDeleting, AllocationFailureSweep,
                         ::testing::ValuesIn(Cases(&CreatesListsOrDeletes)), CaseName);

}  // namespace
}  // namespace quorvane::hardening
