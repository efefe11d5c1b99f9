// Listing condition instances filtered by type, from the ACI and from the condition, at two
// sizes: linear work gives a ratio of about 64 between N = 64,000 and N = 1,000. The filter
// keeps one instance in four, spread over the list, so a filter that shifted the rest of the
// list at every removal would show as a ratio near 4,000. The unfiltered listing of the same
// instances is the baseline.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/Measure.h"
#include "core/QuorvaneCodes.h"
#include "platform/PLMIPosCoreACI.h"
#include "platform/PLMIPosCoreCondition.h"
#include "standin/ClientCoreHost.h"

namespace {

// An ACI group with N instances of one condition under it, their types cycling through the four.
struct World {
  explicit World(int n) {
    auto group = session.CreateReference("PLMPosACIGroupRef", {{"V_id", std::string("ACI")}});
    auto used = session.CreateReference("PLMPosConditionRef", {{"V_id", std::string("C")}});
    for (int i = 0; i < n; ++i) {
      session.CreateInstance(group, used,
                             {{"V_type", std::string(quorvane::kConditionTypeNames[i % 4])}});
    }
    aci = ZEBCast<PLMIPosCoreACI>(group);
    condition = ZEBCast<PLMIPosCoreCondition>(used);
  }
  zeb::standin::ClientCoreSession session;
  PLMIPosCoreACI_var aci;
  PLMIPosCoreCondition_var condition;
};

constexpr int kMasks = quorvane::kConditionMask;
constexpr int kEveryType = -1;

// The listing of one side of the world (its ACI or its condition) with the filter.
template <class I>
void BM_ListConditionInstances(benchmark::State& state, ZEBVar<I> World::*side, int filter) {
  const World world(static_cast<int>(state.range(0)));
  const ZEBVar<I>& lister = world.*side;
  ZEBListValZEBBaseUnknown_var list;
  quorvane::bench::CountedLoop(state, [&] {
    lister->ListConditionInstances(list, filter);
    benchmark::DoNotOptimize(list.Size());
  });
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

#define QUORVANE_LISTING_BENCHMARK(name, side, filter)                     \
  BENCHMARK_CAPTURE(BM_ListConditionInstances, name, &World::side, filter) \
      ->Apply(quorvane::bench::TwoSizes)
QUORVANE_LISTING_BENCHMARK(ACIMasks, aci, kMasks);
QUORVANE_LISTING_BENCHMARK(ConditionMasks, condition, kMasks);
QUORVANE_LISTING_BENCHMARK(ACIEveryType, aci, kEveryType);
QUORVANE_LISTING_BENCHMARK(ConditionEveryType, condition, kEveryType);

}  // namespace
