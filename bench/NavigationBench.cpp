// The walks behind every listing, at two sizes: linear work gives a ratio of about 64 between
// N = 64,000 and N = 1,000.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/PLMIPosCoreObject.h"
#include "platform/standin/ClientCoreHost.h"
#include "tests/support/CoreObjectProbe.h"

namespace {

constexpr char kAuthACIRef[] = "PCCMemPLMPosAuthACIRef";

// An authorization ACI with N condition instances under it.
struct World {
  explicit World(int n) {
    quorvane::testing::BindProbe<kAuthACIRef>();
    aci = session.CreateReference("PLMPosAuthACIRef", {{"V_id", std::string("ACI")}});
    condition = session.CreateReference("PLMPosConditionRef", {{"V_id", std::string("C")}});
    Fill(n);
    probe = ZEBCast<ICoreObjectProbe>(aci);
  }
  void Fill(int n) {
    for (int i = 0; i < n; ++i) session.CreateInstance(aci, condition);
  }
  zeb::standin::ClientCoreSession session;
  ZEBBaseUnknown_var aci;
  ZEBBaseUnknown_var condition;
  ZEBVar<ICoreObjectProbe> probe;
};

void BM_ListInstancesAs(benchmark::State& state) {
  World world(static_cast<int>(state.range(0)));
  ZEBListValZEBBaseUnknown_var list;
  for (auto _ : state) {
    world.probe->ListInstancesAs(IID_PLMIPosCoreObject, list);
    benchmark::DoNotOptimize(list.Size());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ListInstancesAs)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);

void BM_ListAggregatedReferencesAs(benchmark::State& state) {
  World world(static_cast<int>(state.range(0)));
  ZEBListValZEBBaseUnknown_var list;
  for (auto _ : state) {
    world.probe->ListAggregatedReferencesAs(IID_PLMIPosCoreObject, list);
    benchmark::DoNotOptimize(list.Size());
  }
}
BENCHMARK(BM_ListAggregatedReferencesAs)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);

// Removes one instance in eight, so k grows with N.
void BM_RemoveAggregatedItems(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  World world(n);
  for (auto _ : state) {
    state.PauseTiming();
    ZEBListValZEBBaseUnknown_var all;
    world.probe->ListInstancesAs(IID_PLMIPosCoreObject, all);
    ZEBListValZEBBaseUnknown_var doomed;
    for (int position = 1; position <= all.Size(); position += 8) doomed.Append(all[position]);
    all.RemoveAll();
    state.ResumeTiming();
    world.probe->RemoveAggregatedItems(IID_PLMIPosCoreObject, doomed);
    state.PauseTiming();
    world.Fill(doomed.Size());  // back to N instances
    doomed.RemoveAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RemoveAggregatedItems)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);

}  // namespace
