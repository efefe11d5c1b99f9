// The walks behind every listing, at two sizes: linear work gives a ratio of about 64 between
// N = 64,000 and N = 1,000. Each size runs ten times; the medians give the ratio.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/Measure.h"
#include "platform/PLMIPosCoreObject.h"
#include "standin/ClientCoreHost.h"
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
  quorvane::bench::CountedLoop(state, [&] {
    world.probe->ListInstancesAs(IID_PLMIPosCoreObject, list);
    benchmark::DoNotOptimize(list.Size());
  });
}
BENCHMARK(BM_ListInstancesAs)->Apply(quorvane::bench::TwoSizes);

void BM_ListAggregatedReferencesAs(benchmark::State& state) {
  World world(static_cast<int>(state.range(0)));
  ZEBListValZEBBaseUnknown_var list;
  quorvane::bench::CountedLoop(state, [&] {
    world.probe->ListAggregatedReferencesAs(IID_PLMIPosCoreObject, list);
    benchmark::DoNotOptimize(list.Size());
  });
}
BENCHMARK(BM_ListAggregatedReferencesAs)->Apply(quorvane::bench::TwoSizes);

// Removes one instance in `stride` (k grows with N), or with stride 0 a single one: the walk
// alone, beside the deletions.
void BM_RemoveAggregatedItems(benchmark::State& state, int stride) {
  const int n = static_cast<int>(state.range(0));
  World world(n);
  quorvane::bench::AllocationCount count;
  for (auto _ : state) {
    state.PauseTiming();
    ZEBListValZEBBaseUnknown_var all;
    world.probe->ListInstancesAs(IID_PLMIPosCoreObject, all);
    ZEBListValZEBBaseUnknown_var doomed;
    const int step = stride > 0 ? stride : all.Size();
    for (int position = 1; position <= all.Size(); position += step) doomed.Append(all[position]);
    all.RemoveAll();
    state.ResumeTiming();
    count.Of([&] { world.probe->RemoveAggregatedItems(IID_PLMIPosCoreObject, doomed); });
    state.PauseTiming();
    world.Fill(doomed.Size());  // back to N instances
    doomed.RemoveAll();
    state.ResumeTiming();
  }
  count.Report(state);
}
BENCHMARK_CAPTURE(BM_RemoveAggregatedItems, OneInEight, 8)->Apply(quorvane::bench::TwoSizes);
BENCHMARK_CAPTURE(BM_RemoveAggregatedItems, OnlyOne, 0)->Apply(quorvane::bench::TwoSizes);

}  // namespace
