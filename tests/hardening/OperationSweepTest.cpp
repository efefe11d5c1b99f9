// Three sweeps over every published operation, on every class that publishes it: reference
// balance, null and stale handles, and allocation failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ZEBPLMClientCore.h"
#include "standin/ClientCoreHost.h"
#include "standin/RuntimeHost.h"
#include "tests/hardening/OperationTable.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LiveObjectCheck.h"

namespace quorvane::hardening {
namespace {

using zeb::standin::AllocationFaults;
using zeb::standin::ClientCoreSession;
using zeb::standin::LiveObjects;

struct Case {
  const Operation* operation;
  std::string className;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.operation->Label() << " on " << c.className;
}

std::vector<Case> Cases(bool (*wanted)(const Operation&)) {
  std::vector<Case> cases;
  for (const Operation& operation : Operations()) {
    if (!wanted(operation)) continue;
    for (const std::string& className : PublishingClasses(operation.interfaceName)) {
      cases.push_back({&operation, className});
    }
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.operation->interfaceName) + "_" + info.param.operation->name +
         "_on_" + info.param.className;
}

bool Every(const Operation&) {
  return true;
}
bool CreatesListsOrDeletes(const Operation& operation) {
  return (operation.effects & (kCreates | kLists | kDeletes)) != 0;
}

// Fails, naming the rows, when the live objects are not those of before (grown or shrunk).
void ExpectSameLiveObjects(const std::vector<zeb::standin::LiveRow>& before,
                           const std::string& what) {
  const auto after = LiveObjects::Snapshot();
  EXPECT_EQ(LiveObjects::Growth(before, after), "") << what << " left live objects behind";
  EXPECT_EQ(LiveObjects::Growth(after, before), "") << what << " released what it did not own";
}

// An operation called on the model: the warm model takes the first touches of the operation,
// the model takes the call under test, with the extensions of all its objects made beforehand.
class Sweep {
 public:
  explicit Sweep(const Case& c)
      : case_(c),
        warm_(session_),
        model_(session_),
        label_(c.operation->Label() + " on " + c.className) {
    const auto entities = LiveEntities(session_);
    Call first(warm_, warm_.Of(c.className), *c.operation->iid);
    if (first.HasView()) expected_ = c.operation->call(first);
    for (const ZEBBaseUnknown_var& entity : NewEntities(session_, entities)) {
      shapes_.insert(Shape(session_, entity));
    }
    takesHandles_ = !first.ValidArguments().empty();
    Touch(model_.All());
  }

  const Case& TheCase() const { return case_; }
  const std::string& Label() const { return label_; }
  HRESULT Expected() const { return expected_; }
  bool TakesHandles() const { return takesHandles_; }
  // Whether an entity is made as the operation makes it without failure.
  bool MadeWhole(const ZEBBaseUnknown_var& entity) {
    return shapes_.count(Shape(session_, entity)) != 0;
  }
  ClientCoreSession& Session() { return session_; }
  Model& TheModel() { return model_; }
  Call NewCall(const ZEBBaseUnknown_var& self) { return Call(model_, self, *case_.operation->iid); }
  Call NewCall() { return NewCall(model_.Of(case_.className)); }

 private:
  const Case& case_;
  ClientCoreSession session_;
  Model warm_;
  Model model_;
  std::string label_;
  HRESULT expected_ = E_NOINTERFACE;
  bool takesHandles_ = false;
  std::set<std::string> shapes_;
};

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

// ---- allocation failure ----

using Mode = AllocationFaults::Mode;

const char* ModeName(Mode mode) {
  return mode == Mode::Once ? "once" : "from then on";
}

// One call of the sweep's operation with allocation k of the source failing: whether the fault
// was reached, and what is wrong with what the call did. A call passes when nothing escaped from
// it, when what it answers is the result of a call without failure, the result of a failed step
// of the operation or, for a failure that the operation reports, E_OUTOFMEMORY, when a success
// leaves no entity that it made but could not finish, when E_OUTOFMEMORY leaves its out lists
// empty, and when the live objects are back where they were once what it handed back is
// released and what it made deleted. The runtime's allocator may fail where the operation says
// nothing of it (a view it could not make counts as not found), so there E_OUTOFMEMORY must come
// with an entity left half-made; the standard library's fails only by throwing, which no
// operation can take for anything but running out of memory.
struct FaultedCall {
  bool reached = false;
  HRESULT result = E_UNEXPECTED;
  std::vector<std::string> problems;
};

FaultedCall CallFaulted(Sweep& sweep, Call& call, int k, Mode mode, FaultSource source) {
  const Operation& operation = *sweep.TheCase().operation;
  FaultedCall faulted;
  std::vector<std::string>& problems = faulted.problems;
  const auto entities = LiveEntities(sweep.Session());
  const auto before = LiveObjects::Snapshot();
  std::exception_ptr thrown;
  call.ArmFault(k, mode, source);
  try {
    faulted.result = operation.call(call);
  } catch (...) {
    thrown = std::current_exception();
  }
  faulted.reached = call.DisarmFault();
  const HRESULT result = faulted.result;
  const std::string escaped = thrown ? quorvane::testing::Described(thrown) : "";
  if (thrown) problems.push_back("let " + escaped + " escape");

  std::vector<ZEBBaseUnknown_var> made = NewEntities(sweep.Session(), entities);
  std::string halfMade;
  for (const ZEBBaseUnknown_var& entity : made) {
    if (halfMade.empty() && !sweep.MadeWhole(entity)) halfMade = Shape(sweep.Session(), entity);
  }
  std::ostringstream gave;
  gave << "gave " << std::hex << result;
  if (escaped.empty() && !faulted.reached && result != sweep.Expected()) {
    problems.push_back(gave.str() + " without reaching the fault");
  }
  if (escaped.empty() && faulted.reached && SUCCEEDED(result)) {
    if (!halfMade.empty()) {
      problems.push_back("reported success, with an entity not made whole: " + halfMade);
    }
    if (result == S_OK && (operation.effects & kHandsBackOnSuccess) && !call.HandedBack()) {
      problems.push_back("reported success and handed back nothing");
    }
  }
  if (escaped.empty() && faulted.reached && result != sweep.Expected()) {
    const bool reported = source == FaultSource::StandardLibrary || !halfMade.empty();
    const bool failedStep =
        operation.failedStepResults.count(result) != 0 || (result == E_OUTOFMEMORY && reported);
    if (!failedStep) problems.push_back(gave.str());
  }
  if (result == E_OUTOFMEMORY && !call.OutListsEmpty()) {
    problems.push_back("gave E_OUTOFMEMORY with a list that is not empty");
  }
  call.Release();
  DeleteThroughTransaction(made);
  made.clear();
  const auto after = LiveObjects::Snapshot();
  if (const std::string grown = LiveObjects::Growth(before, after); !grown.empty()) {
    problems.push_back("left live objects behind:\n" + grown);
  }
  if (const std::string shrunk = LiveObjects::Growth(after, before); !shrunk.empty()) {
    problems.push_back("released what it did not own:\n" + shrunk);
  }
  return faulted;
}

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

// The standard library's allocations, every form of operator new on every thread: allocation k
// fails once, or every allocation from k on, for k = 1 until the operation no longer reaches k,
// on every operation. Each k is called in a child process of the prepared sweep, so that an
// exception that escapes or a process that ends is that k's failure and the next k starts from
// the same state.
class StandardAllocationFailureSweep : public ::testing::TestWithParam<Case> {};

// How a child's call ended.
enum ChildVerdict : int { kFaultReached = 20, kFaultNotReached = 21, kFaultedCallFailed = 22 };

TEST_P(StandardAllocationFailureSweep, AnswersOutOfMemoryOrItsResultAndLeavesNothingHalfMade) {
  for (const Mode mode : {Mode::Once, Mode::FromThenOn}) {
    Sweep sweep(GetParam());
    Call call = sweep.NewCall();
    ASSERT_TRUE(call.HasView()) << sweep.Label();
    int k = 1;
    for (; k < 1000; ++k) {
      const quorvane::testing::ChildResult child = quorvane::testing::RunInChild([&](int out) {
        const FaultedCall faulted = CallFaulted(sweep, call, k, mode, FaultSource::StandardLibrary);
        std::string report;
        for (const std::string& problem : faulted.problems) report += problem + '\n';
        quorvane::testing::WriteAll(out, report);
        if (!faulted.problems.empty()) return kFaultedCallFailed;
        return faulted.reached ? kFaultReached : kFaultNotReached;
      });
      if (child.exitCode == kFaultNotReached) break;
      if (child.exitCode != kFaultReached) {
        ADD_FAILURE() << sweep.Label() << " with allocation " << k << " failing " << ModeName(mode)
                      << (child.signal
                              ? " ended the process by signal " + std::to_string(child.signal)
                              : std::string(""))
                      << ":\n"
                      << child.output;
      }
    }
    EXPECT_LT(k, 1000) << "the operation never stopped reaching the failing allocation";
  }
}

INSTANTIATE_TEST_SUITE_P(Every, StandardAllocationFailureSweep, ::testing::ValuesIn(Cases(&Every)),
                         CaseName);

}  // namespace
}  // namespace quorvane::hardening
