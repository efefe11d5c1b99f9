// Creating 100,000 function ACIs through the administration object, beside the same creations
// straight through the creation services and one attribute manager each: the same reference
// type, the same eight attribute texts and the access. Each iteration fills a fresh session;
// closing it is not timed (the last closes after the timed loop).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "core/QuorvaneCodes.h"
#include "core/QuorvaneKey.h"
#include "platform/PLMIPosCoreFunctionACI.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "platform/ZEBPLMClientCoreAttributes.h"
#include "platform/ZEBPLMTypes.h"
#include "standin/ClientCoreHost.h"

namespace {

constexpr int kCreations = 100000;
constexpr int kWriteAccess = 2;

// The entity and function names of every creation; the dictionary knows none of them, so the
// identifiers are the names.
struct Names {
  Names() {
    for (int i = 0; i < kCreations; ++i) {
      entities.emplace_back(("Entity" + std::to_string(i % 100)).c_str());
      functions.emplace_back(("Function" + std::to_string(i)).c_str());
    }
  }
  std::vector<ZEBUnicodeString> entities;
  std::vector<ZEBUnicodeString> functions;
};

const Names& TheNames() {
  static const Names names;
  return names;
}

// Runs create(i) for every creation in a fresh session per iteration, reporting the time and
// the allocations per creation.
template <class Prepare, class Create>
void RunCreations(benchmark::State& state, Prepare&& prepare, Create&& create) {
  const Names& names = TheNames();
  std::unique_ptr<zeb::standin::ClientCoreSession> session;
  quorvane::bench::AllocationCount count;
  for (auto _ : state) {
    state.PauseTiming();
    session.reset();
    session = std::make_unique<zeb::standin::ClientCoreSession>();
    session->SetDictionary({});
    auto context = prepare(*session);
    state.ResumeTiming();
    count.Start();
    for (int i = 0; i < kCreations; ++i) {
      create(context, names.entities[static_cast<std::size_t>(i)],
             names.functions[static_cast<std::size_t>(i)]);
    }
    count.Stop();
  }
  count.Report(state, kCreations);
  state.counters["per_creation"] = benchmark::Counter(
      kCreations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CreateFunctionACIsThroughAdmin(benchmark::State& state) {
  RunCreations(
      state,
      [](zeb::standin::ClientCoreSession& session) {
        return ZEBCast<PLMIPosCoreSecurityAdmin>(session.CreateSecurityManager());
      },
      [](PLMIPosCoreSecurityAdmin_var& admin, const ZEBUnicodeString& entity,
         const ZEBUnicodeString& function) {
        PLMIPosCoreFunctionACI_var made;
        admin->CreateFunctionACI(entity, function, kWriteAccess, 0, 1, made);
        benchmark::DoNotOptimize(made.Get());
      });
}
BENCHMARK(BM_CreateFunctionACIsThroughAdmin)->Unit(benchmark::kMillisecond);

// The baseline: the knowledge type, the creation service, the eight texts through one attribute
// manager and the access as an authorized value.
void BM_CreateFunctionACIsThroughClientCore(benchmark::State& state) {
  RunCreations(
      state, [](zeb::standin::ClientCoreSession&) { return 0; },
      [](int, const ZEBUnicodeString& entity, const ZEBUnicodeString& function) {
        ZEBIType_var type;
        ZEBCkePLMNavPublicServices::RetrieveKnowledgeType("PLMPosFunctionACIRef", type);
        ZEBVar<ZEBIPLMClientCoreSpecializedEntity> made;
        ZEBCkePLMCoreServices::CreateReferenceFromType(type.Get(), nullptr, Quorvane_Key,
                                                       made.Put(), nullptr, 0);
        ZEBUnicodeString id = entity;
        id.Append("::").Append(function);
        ZEBPLMClientCoreAttrMgr manager(made.Get(), Quorvane_Key);
        manager.SetString("PLM_ExternalID", id);
        manager.SetString("V_id", id);
        manager.SetString("V_entity", entity);
        manager.SetString("V_function", function);
        manager.SetString("V_entity_name", entity);
        manager.SetString("V_function_name", function);
        manager.SetString("V_cond_required", "N");
        manager.SetString("V_user_function", "Y");
        manager.SetAuthorizedValue("V_access", ZEBPLMClientCoreAuthorizedValue(
                                                   made.Get(), "V_access",
                                                   quorvane::kAccessNames[quorvane::kAccessWrite]));
        benchmark::DoNotOptimize(made.Get());
      });
}
BENCHMARK(BM_CreateFunctionACIsThroughClientCore)->Unit(benchmark::kMillisecond);

}  // namespace
