// The loader on a model of function ACIs in groups (G groups of 100 function ACIs each), the
// model BM_CreateFunctionACIModel (InspectBench.cpp) makes through the administration object
// and the groups: its ratio to that benchmark, in the same run, is the loader's overhead over
// the direct calls. BM_CheckFunctionACIModel is the part of it that reads and checks the file.
#include <benchmark/benchmark.h>

#include <string>

#include "inspect/QuorvaneInspect.h"
#include "inspect/QuorvaneLoader.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "standin/ClientCoreHost.h"

namespace {

constexpr int kPerGroup = 100;

// The model's file, in the order the inspector walks it from the groups: the groups, their
// instances, the function ACIs.
std::string ModelFile(int groups) {
  const int functions = groups * kPerGroup;
  std::string file = R"({"format":"quorvane-model","version":1,"entities":[)";
  for (int g = 1; g <= groups; ++g) {
    file += g > 1 ? ",\"function-aci-group-" : "\"function-aci-group-";
    file += std::to_string(g) + "\"";
  }
  file += "],\"nodes\":[";
  for (int g = 1; g <= groups; ++g) {
    file += g > 1 ? "," : "";
    file += R"({"key":"function-aci-group-)";
    file += std::to_string(g) + R"(","kind":"function-aci-group","id":"Group )";
    file += std::to_string(g - 1) + R"(","description":"","cond_required":-1,"instances":[)";
    for (int i = 1; i <= kPerGroup; ++i) {
      file += i > 1 ? ",\"function-aci-instance-" : "\"function-aci-instance-";
      file += std::to_string((g - 1) * kPerGroup + i) + "\"";
    }
    file += "]}";
  }
  for (int n = 1; n <= functions; ++n) {
    file += R"(,{"key":"function-aci-instance-)";
    file += std::to_string(n) + R"(","kind":"function-aci-instance","id":"","description":"",)";
    file += R"("instance_of":"function-aci-)" + std::to_string(n) + "\"}";
  }
  for (int n = 1; n <= functions; ++n) {
    const std::string entity = "Entity" + std::to_string((n - 1) / kPerGroup);
    const std::string function = "Function" + std::to_string((n - 1) % kPerGroup);
    file += R"(,{"key":"function-aci-)";
    file += std::to_string(n) + R"(","kind":"function-aci","id":")" + entity + "::" + function;
    file += R"(","description":"","entity_name":")" + entity;
    file += R"(","function_name":")" + function;
    file += R"(","access":2,"flags":{"is_global":-1,"is_object":-1,"is_query":-1,)"
            R"("is_expand":-1,"is_mask":-1,"cond_required":1,"user_function":0},)"
            R"("conditions":[],"items":[]})";
  }
  return file + "]}";
}

// The load, a fresh session per iteration as BM_CreateFunctionACIModel has (closing it untimed).
void BM_LoadFunctionACIModel(benchmark::State& state) {
  const int groups = static_cast<int>(state.range(0));
  const std::string file = ModelFile(groups);
  for (auto _ : state) {
    auto* session = new zeb::standin::ClientCoreSession;
    session->SetDictionary({});
    {
      ZEBBaseUnknown_var manager = session->CreateSecurityManager();
      const auto admin = ZEBCast<PLMIPosCoreSecurityAdmin>(manager);
      const quorvane::inspect::Loaded loaded = quorvane::inspect::Load(file, admin, nullptr);
      if (loaded.nodes.Size() != groups * (1 + 2 * kPerGroup)) {
        state.SkipWithError("the model did not load");
      }
    }
    state.PauseTiming();
    delete session;
    state.ResumeTiming();
  }
  state.counters["entities"] = groups * (1 + 2 * kPerGroup);
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_LoadFunctionACIModel)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Reading and checking the file alone.
void BM_CheckFunctionACIModel(benchmark::State& state) {
  const std::string file = ModelFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!quorvane::inspect::Check(file, nullptr).empty()) state.SkipWithError("a bad file");
  }
}
BENCHMARK(BM_CheckFunctionACIModel)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
