// The standard library's allocations fail under every operation of the table, on every class
// that publishes it. A program of its own: every k is called in a child process, and a process
// that has run the other sweeps holds more memory for each child to copy.
#include <gtest/gtest.h>

#include <string>

#include "tests/hardening/Sweep.h"
#include "tests/support/ChildProcess.h"

namespace quorvane::hardening {
namespace {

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
