// The inspector on a model of function ACIs in groups (G groups of 100 function ACIs each, so
// 201 entities per group with the instances), beside making the same model through the
// administration object and the groups. per_entity is the time per entity of the model; the
// walk visits each entity once, so it stays about the same from 10 to 100 groups.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ModelGenerator.h"
#include "inspect/QuorvaneInspect.h"
#include "standin/ClientCoreHost.h"

namespace {

// The groups, each with its function ACIs as items; returns the groups.
ZEBListValZEBBaseUnknown_var MakeModel(zeb::standin::ClientCoreSession& session, int groups) {
  return quorvane::bench::MakeModel(session, {.departments = groups});
}

void PerEntity(benchmark::State& state, int groups) {
  const int entities = quorvane::bench::FunctionACIModelEntities(groups);
  state.counters["entities"] = entities;
  state.counters["per_entity"] = benchmark::Counter(
      entities, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The baseline: making the model, a fresh session per iteration (closing it untimed).
void BM_CreateFunctionACIModel(benchmark::State& state) {
  const int groups = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto* session = new zeb::standin::ClientCoreSession;
    benchmark::DoNotOptimize(MakeModel(*session, groups).Size());
    state.PauseTiming();
    delete session;
    state.ResumeTiming();
  }
  PerEntity(state, groups);
}
BENCHMARK(BM_CreateFunctionACIModel)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The walk alone.
void BM_InspectFunctionACIModel(benchmark::State& state) {
  const int groups = static_cast<int>(state.range(0));
  zeb::standin::ClientCoreSession session;
  const ZEBListValZEBBaseUnknown_var model = MakeModel(session, groups);
  for (auto _ : state) benchmark::DoNotOptimize(quorvane::inspect::Inspect(model).nodes.size());
  PerEntity(state, groups);
}
BENCHMARK(BM_InspectFunctionACIModel)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The walk and the JSON.
void BM_RenderFunctionACIModelJson(benchmark::State& state) {
  const int groups = static_cast<int>(state.range(0));
  zeb::standin::ClientCoreSession session;
  const ZEBListValZEBBaseUnknown_var model = MakeModel(session, groups);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quorvane::inspect::RenderJson(quorvane::inspect::Inspect(model)).size());
  }
  PerEntity(state, groups);
}
BENCHMARK(BM_RenderFunctionACIModelJson)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
