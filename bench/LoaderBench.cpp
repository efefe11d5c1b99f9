// The loader on a model of function ACIs in groups (G groups of 100 function ACIs each, written by
// bench/ModelGenerator.h), the model BM_CreateFunctionACIModel (InspectBench.cpp) makes through
// the administration object and the groups: its ratio to that benchmark, in the same run, is the
// loader's overhead over the direct calls. BM_CheckFunctionACIModel is the part of it that reads
// and checks the file.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ModelGenerator.h"
#include "inspect/QuorvaneInspect.h"
#include "inspect/QuorvaneLoader.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "standin/ClientCoreHost.h"

namespace {

using quorvane::bench::FunctionACIModelEntities;
using quorvane::bench::FunctionACIModelFile;

// The load, a fresh session per iteration as BM_CreateFunctionACIModel has (closing it untimed).
void BM_LoadFunctionACIModel(benchmark::State& state) {
  const int groups = static_cast<int>(state.range(0));
  const std::string file = FunctionACIModelFile(groups);
  for (auto _ : state) {
    auto* session = new zeb::standin::ClientCoreSession;
    session->SetDictionary({});
    {
      ZEBBaseUnknown_var manager = session->CreateSecurityManager();
      const auto admin = ZEBCast<PLMIPosCoreSecurityAdmin>(manager);
      const quorvane::inspect::Loaded loaded = quorvane::inspect::Load(file, admin, nullptr);
      if (loaded.nodes.Size() != FunctionACIModelEntities(groups)) {
        state.SkipWithError("the model did not load");
      }
    }
    state.PauseTiming();
    delete session;
    state.ResumeTiming();
  }
  state.counters["entities"] = FunctionACIModelEntities(groups);
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
// 1,000 groups: the larger model of the review benchmarks (ReviewBench.cpp).
BENCHMARK(BM_LoadFunctionACIModel)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Reading and checking the file alone.
void BM_CheckFunctionACIModel(benchmark::State& state) {
  const std::string file = FunctionACIModelFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!quorvane::inspect::Check(file, nullptr).empty()) state.SkipWithError("a bad file");
  }
}
BENCHMARK(BM_CheckFunctionACIModel)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
