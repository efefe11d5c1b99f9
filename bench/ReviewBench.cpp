// The review of a model (inspect/REVIEW.md) on the site-shaped model of bench/ModelGenerator.h:
// of 20,100 entities (the loader's benchmark model) and of ten times that. Each step is timed
// beside the load of the same file in the same run (BM_LoadFunctionACIModel, LoaderBench.cpp):
// linear work gives a ratio of about 10 between its two sizes, and a small multiple of the load
// at each.
//   BM_LoadForReview: what every verb does with a file: the load, and the model read back;
//   BM_DiffModels: the diff of two models read back (every 100th function ACI's access changed);
//   BM_LintModel: every rule on one model read back.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ModelGenerator.h"
#include "inspect/QuorvaneDiff.h"
#include "inspect/QuorvaneLint.h"
#include "inspect/QuorvaneReview.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "standin/ClientCoreHost.h"

namespace {

namespace inspect = quorvane::inspect;
using quorvane::bench::FunctionACIModelEntities;
using quorvane::bench::FunctionACIModelFile;

inspect::FileModel LoadIn(zeb::standin::ClientCoreSession& session, const std::string& file) {
  session.SetDictionary({});
  const ZEBBaseUnknown_var manager = session.CreateSecurityManager();
  return inspect::LoadForReview(file, ZEBCast<PLMIPosCoreSecurityAdmin>(manager), nullptr);
}

// The file's model read back, in a session of its own that is closed again.
inspect::FileModel Reviewed(const std::string& file) {
  zeb::standin::ClientCoreSession session;
  return LoadIn(session, file);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
}

void Count(benchmark::State& state) {
  state.counters["entities"] = FunctionACIModelEntities(static_cast<int>(state.range(0)));
}

// A fresh session per iteration, as the load's benchmark has (closing it untimed).
void BM_LoadForReview(benchmark::State& state) {
  const std::string file = FunctionACIModelFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto* session = new zeb::standin::ClientCoreSession;
    if (!LoadIn(*session, file).errors.empty()) state.SkipWithError("the model did not load");
    state.PauseTiming();
    delete session;
    state.ResumeTiming();
  }
  Count(state);
}
BENCHMARK(BM_LoadForReview)->Apply(Sizes);

void BM_DiffModels(benchmark::State& state) {
  const int groups = static_cast<int>(state.range(0));
  const inspect::FileModel older = Reviewed(FunctionACIModelFile(groups));
  const inspect::FileModel newer = Reviewed(FunctionACIModelFile(groups, 100));
  std::size_t changed = 0;
  for (auto _ : state) {
    const inspect::ModelDiff diff = inspect::Diff(older.model, newer.model);
    changed = diff.changed.size();
    benchmark::DoNotOptimize(changed);
  }
  if (changed != static_cast<std::size_t>(groups)) state.SkipWithError("not the changes made");
  Count(state);
}
BENCHMARK(BM_DiffModels)->Apply(Sizes);

void BM_LintModel(benchmark::State& state) {
  const inspect::FileModel model = Reviewed(FunctionACIModelFile(static_cast<int>(state.range(0))));
  inspect::LintOptions options;
  options.at = 1767225600;
  std::size_t found = 0;
  for (auto _ : state) {
    found = inspect::Lint(model.model, options).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["findings"] = static_cast<double>(found);
  Count(state);
}
BENCHMARK(BM_LintModel)->Apply(Sizes);

}  // namespace
