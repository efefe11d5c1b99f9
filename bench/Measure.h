// What every benchmark reports beside its time: the heap allocations of what it times, per call,
// as the counter "allocations" (every call that reaches malloc, operator new included:
// tests/support/HeapAllocations.h hooks the program's allocator); and the two sizes that walks
// are measured at.
//
//   void BM_Read(benchmark::State& state) {
//     quorvane::bench::CountedLoop(state, [&] { object->GetID(id); });
//   }
//   BENCHMARK(BM_Walk)->Apply(quorvane::bench::TwoSizes);
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "tests/support/HeapAllocations.h"

namespace quorvane::bench {

class AllocationCount {
 public:
  // Counts the allocations of one timed call, for a loop that also does untimed work.
  template <class Call>
  void Of(Call&& call) {
    const std::uint64_t before = quorvane::testing::HeapAllocations();
    call();
    counted_ += quorvane::testing::HeapAllocations() - before;
  }
  // Counts whatever the caller does from now to Stop.
  void Start() noexcept { started_ = quorvane::testing::HeapAllocations(); }
  void Stop() noexcept { counted_ += quorvane::testing::HeapAllocations() - started_; }

  // The count divided by the calls run: callsPerIteration in each iteration.
  void Report(benchmark::State& state, int callsPerIteration = 1) const {
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(counted_) / callsPerIteration, benchmark::Counter::kAvgIterations);
  }

 private:
  std::uint64_t counted_ = 0;
  std::uint64_t started_ = 0;
};

// Runs the call once untimed, so that what a first touch makes for good (extensions, core views)
// is made, then once per iteration, and reports the allocations of the iterations.
template <class Call>
void CountedLoop(benchmark::State& state, Call&& call) {
  call();
  AllocationCount count;
  count.Start();
  for (auto _ : state) call();
  count.Stop();
  count.Report(state);
}

// N = 1,000 and N = 64,000, ten runs each, reported as their mean, median and spread: linear
// work gives a ratio of the medians of about 64.
inline void TwoSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond)->Repetitions(10);
  benchmark->ReportAggregatesOnly(true);
}

}  // namespace quorvane::bench
