// The first requests of every binding, right after the library is loaded: from several threads at
// once, every thread gets every binding's view, and all get the same one; with the standard
// library's allocations failing, each answers its view or E_OUTOFMEMORY, and the binding answers
// the next request. A program of its own, so that the requests are the first of the process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "standin/ClientCoreHost.h"
#include "standin/RuntimeHost.h"
#include "tests/hardening/OperationTable.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RefusedAllocations.h"

namespace quorvane::hardening {
namespace {

using quorvane::testing::RefusedAllocations;

// Defined first, so that the library is not yet loaded in this process: every request of it
// is made in a child process that loads the library itself.
//
// How a child's first request ended.
enum FirstRequestOutcome : int { kAnswered = 30, kFaultNotReached = 31, kUnsound = 32 };

// In the child: loads the library, makes the model, and makes the first request of the binding
// with allocation k failing; then the binding must answer a request without failure, and once the
// session ends nothing of it is left.
int FirstRequestUnderFault(int out, const Binding& binding, int k, RefusedAllocations::Mode mode) {
  if (!dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {
    quorvane::testing::WriteAll(out, std::string(dlerror()) + '\n');
    return kUnsound;
  }
  const auto before = zeb::standin::LiveObjects::Snapshot();
  std::string problems;
  bool reached = false;
  {
    zeb::standin::ClientCoreSession session;
    std::optional<Model> model(std::in_place, session);
    ZEBBaseUnknown_var object = model->Of(binding.className);
    void* view = nullptr;
    HRESULT result = E_UNEXPECTED;
    std::exception_ptr thrown;
    RefusedAllocations::FailNth(k, mode);
    try {
      result = object->QueryInterface(*binding.iid, &view);
    } catch (...) {
      thrown = std::current_exception();
    }
    reached = RefusedAllocations::Refused() > 0;
    RefusedAllocations::Disarm();
    if (thrown) problems += "let " + quorvane::testing::Described(thrown) + " escape\n";
    const auto answer = ZEBBaseUnknown_var::Attach(static_cast<ZEBBaseUnknown*>(view));
    if (!(result == S_OK && answer) && !(result == E_OUTOFMEMORY && !answer)) {
      problems +=
          "answered " + std::to_string(result) + (answer ? " with" : " without") + " a view\n";
    }
    void* again = nullptr;
    if (object->QueryInterface(*binding.iid, &again) != S_OK || !again) {
      problems += "does not answer the next request\n";
    }
    ZEBBaseUnknown_var::Attach(static_cast<ZEBBaseUnknown*>(again));
  }
  const std::string left =
      zeb::standin::LiveObjects::Growth(before, zeb::standin::LiveObjects::Snapshot());
  if (!left.empty()) problems += "left live objects behind:\n" + left;
  quorvane::testing::WriteAll(out, problems);
  if (!problems.empty()) return kUnsound;
  return reached ? kAnswered : kFaultNotReached;
}

TEST(FirstRequests, OfEveryBindingWithTheStandardAllocationsFailingAnswerOutOfMemoryOrTheirView) {
  ASSERT_EQ(dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the library must not be loaded in this process yet";
  for (const Binding& binding : Bindings()) {
    const std::string name = std::string(binding.interfaceName) + " on " + binding.className;
    for (const auto mode : {RefusedAllocations::Mode::Once, RefusedAllocations::Mode::FromThenOn}) {
      int k = 1;
      for (; k < 1000; ++k) {
        const quorvane::testing::ChildResult child = quorvane::testing::RunInChild(
            [&](int out) { return FirstRequestUnderFault(out, binding, k, mode); });
        if (child.exitCode == kFaultNotReached) break;
        EXPECT_EQ(child.exitCode, kAnswered)
            << name << " with allocation " << k << " failing "
            << (mode == RefusedAllocations::Mode::Once ? "once" : "from then on") << ", signal "
            << child.signal << ":\n"
            << child.output;
      }
      EXPECT_LT(k, 1000) << name << ": the request never stopped reaching the failing allocation";
    }
  }
  EXPECT_EQ(dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(FirstRequests, OfEveryBindingFromSeveralThreadsAtOnceRightAfterLoadAllAnswerAlike) {
  ASSERT_EQ(dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the library must not be loaded in this process yet";
  zeb::standin::ClientCoreSession session;
  const Model model(session);
  ASSERT_NE(dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();

  constexpr int kThreads = 6;
  std::atomic<int> waiting{kThreads};
  std::vector<std::vector<ZEBBaseUnknown_var>> views(kThreads);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      --waiting;
      while (waiting.load() > 0) std::this_thread::yield();
      for (const Binding& binding : Bindings()) {
        void* view = nullptr;
        model.Of(binding.className)->QueryInterface(*binding.iid, &view);
        views[thread].push_back(ZEBBaseUnknown_var::Attach(static_cast<ZEBBaseUnknown*>(view)));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t binding = 0; binding < Bindings().size(); ++binding) {
    const std::string name =
        std::string(Bindings()[binding].interfaceName) + " on " + Bindings()[binding].className;
    EXPECT_TRUE(views[0][binding]) << name;
    for (int thread = 1; thread < kThreads; ++thread) {
      EXPECT_EQ(views[thread][binding], views[0][binding]) << name;
    }
  }
}

}  // namespace
}  // namespace quorvane::hardening
