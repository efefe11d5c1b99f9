// The inspector on a model of function ACIs in groups (G groups of 100 function ACIs each, so
// 201 entities per group with the instances), beside making the same model through the
// administration object and the groups. per_entity is the time per entity of the model; the
// walk visits each entity once, so it stays about the same from 10 to 100 groups.
#include <benchmark/benchmark.h>

#include <string>

#include "inspect/QuorvaneInspect.h"
#include "platform/PLMIPosCoreFunctionACI.h"
#include "platform/PLMIPosCoreFunctionACIGroup.h"
#include "platform/PLMIPosCoreGroup.h"
#include "platform/PLMIPosCoreGroupItemInstance.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "standin/ClientCoreHost.h"

namespace {

constexpr int kPerGroup = 100;

// The groups, each with its function ACIs as items; returns the groups.
ZEBListValZEBBaseUnknown_var MakeModel(zeb::standin::ClientCoreSession& session, int groups) {
  // A dictionary that knows no name: the identifiers are the names themselves.
  session.SetDictionary({});
  ZEBBaseUnknown_var manager = session.CreateSecurityManager();
  auto admin = ZEBCast<PLMIPosCoreSecurityAdmin>(manager);
  ZEBListValZEBBaseUnknown_var made;
  for (int g = 0; g < groups; ++g) {
    PLMIPosCoreFunctionACIGroup_var group;
    admin->CreateFunctionACIGroup(ZEBUnicodeString(("Group " + std::to_string(g)).c_str()), group,
                                  "");
    auto items = ZEBCast<PLMIPosCoreGroup>(group);
    for (int i = 0; i < kPerGroup; ++i) {
      PLMIPosCoreFunctionACI_var function;
      admin->CreateFunctionACI(ZEBUnicodeString(("Entity" + std::to_string(g)).c_str()),
                               ZEBUnicodeString(("Function" + std::to_string(i)).c_str()), 2, 1, 0,
                               function);
      PLMIPosCoreGroupItemInstance_var instance;
      items->AddItem(function, instance);
    }
    made.Append(group);
  }
  return made;
}

void PerEntity(benchmark::State& state, int groups) {
  const int entities = groups * (1 + 2 * kPerGroup);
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
