// A site's model (bench/ModelGenerator.h) of about 100,000 and 1,000,000 entities through every
// step a model file goes through: made through the administration object, checked, loaded,
// walked, written as JSON, diffed and linted. Linear work gives a ratio of about 10 between the
// two sizes; the load is measured against making the same model (BM_SiteModelMake) and writing
// against making it too. BM_SiteModelLoad reports what the session holds per entity after the
// load (bytes_per_entity: resident memory grown over the load, with what the heap had free given
// back before each reading).
//
// The million-entity runs take minutes and gigabytes: they run when the filter names them,
//   quorvane_bench --benchmark_filter='BM_SiteModel.*/1000000'
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/Measure.h"
#include "bench/ModelGenerator.h"
#include "inspect/QuorvaneDiff.h"
#include "inspect/QuorvaneLint.h"
#include "inspect/QuorvaneReview.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"

namespace {

namespace inspect = quorvane::inspect;
using quorvane::bench::ModelShape;
using zeb::standin::ClientCoreSession;

constexpr int kMillion = 1000000;

ModelShape Shape(const benchmark::State& state, int changedEvery = 0) {
  return {.departments = quorvane::bench::SiteDepartments(static_cast<int>(state.range(0))),
          .site = true,
          .changedEvery = changedEvery};
}

// Whether the size runs: the million only when the filter names it.
bool Runs(benchmark::State& state) {
  if (state.range(0) < kMillion ||
      benchmark::GetBenchmarkFilter().find("1000000") != std::string::npos) {
    return true;
  }
  state.SkipWithError("runs when the filter names /1000000");
  return false;
}

// The model's file, written once per size in a run.
const std::string& File(const ModelShape& shape) {
  static std::map<std::pair<int, int>, std::string> files;
  const auto [at, added] = files.try_emplace({shape.departments, shape.changedEvery});
  if (added) at->second = quorvane::bench::ModelFile(shape);
  return at->second;
}

// The allocations and the entities; with held, what the step left held per entity.
void Report(benchmark::State& state, const ModelShape& shape,
            const quorvane::bench::AllocationCount& count, const double* held = nullptr) {
  const int entities = quorvane::bench::ModelEntities(shape);
  count.Report(state);
  state.counters["entities"] = entities;
  state.counters["per_entity"] = benchmark::Counter(
      entities, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (held) {
    state.counters["bytes_per_entity"] =
        benchmark::Counter(*held / entities, benchmark::Counter::kAvgIterations);
  }
}

// Resident memory in bytes, after the heap gave back what it holds free.
double Resident() {
  malloc_trim(0);
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

PLMIPosCoreSecurityAdmin_var AdminOf(ClientCoreSession& session) {
  session.SetDictionary({});
  const ZEBBaseUnknown_var manager = session.CreateSecurityManager();
  return ZEBCast<PLMIPosCoreSecurityAdmin>(manager);
}

// A fresh session per iteration, closed untimed.
template <class Step>
void InFreshSessions(benchmark::State& state, quorvane::bench::AllocationCount& count,
                     Step&& step) {
  for (auto _ : state) {
    auto* session = new ClientCoreSession;
    count.Of([&] { step(*session); });
    state.PauseTiming();
    delete session;
    state.ResumeTiming();
  }
}

// What the step leaves in resident memory, measured untimed.
template <class Step>
double Held(benchmark::State& state, Step&& step) {
  state.PauseTiming();
  const double before = Resident();
  state.ResumeTiming();
  step();
  state.PauseTiming();
  const double held = Resident() - before;
  state.ResumeTiming();
  return held;
}

// Beside the load's, what the session holds per entity of the model made directly.
void BM_SiteModelMake(benchmark::State& state) {
  if (!Runs(state)) return;
  const ModelShape shape = Shape(state);
  quorvane::bench::AllocationCount count;
  double held = 0;
  InFreshSessions(state, count, [&](ClientCoreSession& session) {
    ZEBListValZEBBaseUnknown_var made;
    held += Held(state, [&] { made = quorvane::bench::MakeModel(session, shape); });
  });
  Report(state, shape, count, &held);
}

void BM_SiteModelCheck(benchmark::State& state) {
  if (!Runs(state)) return;
  const ModelShape shape = Shape(state);
  const std::string& file = File(shape);
  quorvane::bench::AllocationCount count;
  for (auto _ : state) {
    count.Of([&] {
      if (!inspect::Check(file, nullptr).empty()) state.SkipWithError("the file does not check");
    });
  }
  Report(state, shape, count);
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_SiteModelLoadForReview(benchmark::State& state) {
  if (!Runs(state)) return;
  const ModelShape shape = Shape(state);
  const std::string& file = File(shape);
  quorvane::bench::AllocationCount count;
  InFreshSessions(state, count, [&](ClientCoreSession& session) {
    const inspect::FileModel model =
        inspect::LoadForReview(file, AdminOf(session), quorvane::bench::PeopleIn(session));
    if (!model.errors.empty()) state.SkipWithError("the model did not load");
  });
  Report(state, shape, count);
}

void BM_SiteModelLoad(benchmark::State& state) {
  if (!Runs(state)) return;
  const ModelShape shape = Shape(state);
  const std::string& file = File(shape);
  quorvane::bench::AllocationCount count;
  double held = 0;
  InFreshSessions(state, count, [&](ClientCoreSession& session) {
    const PLMIPosCoreSecurityAdmin_var admin = AdminOf(session);
    inspect::Loaded loaded;
    held += Held(state,
                 [&] { loaded = inspect::Load(file, admin, quorvane::bench::PeopleIn(session)); });
    if (loaded.nodes.Size() != quorvane::bench::ModelEntities(shape)) {
      state.SkipWithError("the model did not load");
    }
  });
  Report(state, shape, count, &held);
}

void BM_SiteModelInspect(benchmark::State& state) {
  if (!Runs(state)) return;
  const ModelShape shape = Shape(state);
  ClientCoreSession session;
  const ZEBListValZEBBaseUnknown_var made = quorvane::bench::MakeModel(session, shape);
  quorvane::bench::AllocationCount count;
  for (auto _ : state) {
    count.Of([&] { benchmark::DoNotOptimize(inspect::Inspect(made).nodes.size()); });
  }
  Report(state, shape, count);
}

void BM_SiteModelWriteJson(benchmark::State& state) {
  if (!Runs(state)) return;
  const ModelShape shape = Shape(state);
  ClientCoreSession session;
  const inspect::Model model = inspect::Inspect(quorvane::bench::MakeModel(session, shape));
  quorvane::bench::AllocationCount count;
  for (auto _ : state) {
    count.Of([&] { benchmark::DoNotOptimize(inspect::RenderJson(model).size()); });
  }
  Report(state, shape, count);
}

// The file's model read back, in a session of its own that is closed again.
inspect::FileModel Reviewed(const std::string& file) {
  ClientCoreSession session;
  return inspect::LoadForReview(file, AdminOf(session), quorvane::bench::PeopleIn(session));
}

void BM_SiteModelDiff(benchmark::State& state) {
  if (!Runs(state)) return;
  const ModelShape shape = Shape(state);
  const inspect::FileModel older = Reviewed(File(shape));
  const inspect::FileModel newer = Reviewed(File(Shape(state, 100)));
  quorvane::bench::AllocationCount count;
  std::size_t changed = 0;
  for (auto _ : state) {
    count.Of([&] { changed = inspect::Diff(older.model, newer.model).changed.size(); });
  }
  if (changed != static_cast<std::size_t>(shape.departments)) {
    state.SkipWithError("not the changes made");
  }
  Report(state, shape, count);
}

void BM_SiteModelLint(benchmark::State& state) {
  if (!Runs(state)) return;
  const ModelShape shape = Shape(state);
  const inspect::FileModel model = Reviewed(File(shape));
  inspect::LintOptions options;
  options.at = 1767225600;  // 2026-01-01
  quorvane::bench::AllocationCount count;
  std::size_t found = 0;
  for (auto _ : state) count.Of([&] { found = inspect::Lint(model.model, options).size(); });
  state.counters["findings"] = static_cast<double>(found);
  Report(state, shape, count);
}

// 100,000 entities as often as the time allows; a million once.
#define QUORVANE_SITE_BENCHMARK(step)                          \
  BENCHMARK(step)->Arg(100000)->Unit(benchmark::kMillisecond); \
  BENCHMARK(step)->Arg(kMillion)->Iterations(1)->Unit(benchmark::kMillisecond)

QUORVANE_SITE_BENCHMARK(BM_SiteModelMake);
QUORVANE_SITE_BENCHMARK(BM_SiteModelCheck);
QUORVANE_SITE_BENCHMARK(BM_SiteModelLoad);
QUORVANE_SITE_BENCHMARK(BM_SiteModelLoadForReview);
QUORVANE_SITE_BENCHMARK(BM_SiteModelInspect);
QUORVANE_SITE_BENCHMARK(BM_SiteModelWriteJson);
QUORVANE_SITE_BENCHMARK(BM_SiteModelDiff);
QUORVANE_SITE_BENCHMARK(BM_SiteModelLint);

}  // namespace
