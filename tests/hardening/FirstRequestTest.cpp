// The first requests of every binding, from several threads at once, right after the library is
// loaded: every thread gets every binding's view, and all get the same one. A program of its own,
// so that the requests are the first of the process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "standin/ClientCoreHost.h"
#include "tests/hardening/OperationTable.h"

namespace quorvane::hardening {
namespace {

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
