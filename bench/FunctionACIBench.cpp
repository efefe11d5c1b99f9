// Cloning a function ACI beside making the same reference straight through the client core: the
// knowledge type, the creation service, the nine attribute texts and the access through one
// attribute manager. Clone does a constant number of client-core calls, so its time does not
// grow with what lies under the source (the argument: instances under it and of it). Listing
// the instances of a function ACI is linear: items_per_second stays about the same from N = 1,000
// to N = 64,000 (a little lower at 64,000, whose list no longer fits the caches).
#include <benchmark/benchmark.h>

#include <climits>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "core/QuorvaneCodes.h"
#include "core/QuorvaneKey.h"
#include "platform/PLMIPosCoreFunctionACI.h"
#include "platform/PLMIPosCoreGroupItem.h"
#include "platform/ZEBPLMClientCore.h"
#include "platform/ZEBPLMClientCoreAttributes.h"
#include "platform/ZEBPLMTypes.h"
#include "standin/ClientCoreHost.h"
#include "standin/RuntimeHost.h"

namespace {

constexpr char kFunctionACIRef[] = "PLMPosFunctionACIRef";
// Made entities are deleted, untimed, in batches of this many.
constexpr int kBatch = 1024;

// The nine attributes a clone of the source under the name "X" gets, and its access.
constexpr const char* kCloneTexts[][2] = {
    {"PLM_ExternalID", "X"},       {"V_id", "X"},
    {"V_entity_name", "Part"},     {"V_function_name", "Promote"},
    {"V_entity", "000AFF"},        {"V_function", "C3"},
    {"V_description", "promotes"}, {"V_user_function", "Y"},
    {"V_cond_required", "N"},
};
constexpr const char* kAccess = quorvane::kAccessNames[quorvane::kAccessWrite];

// A source function ACI with a dictionary that knows its entity and function, and n instances
// under it (ACL items) and n of it (in a group).
struct World {
  explicit World(int n) {
    zeb::standin::DictionarySpec dictionary;
    dictionary.entities["Part"] = {0x00, 0x0A, 0xFF};
    dictionary.functions[{"Part", "Promote"}] = {0xC3};
    session.SetDictionary(dictionary);
    zeb::standin::AttributeValues values;
    for (const auto& text : kCloneTexts) values.emplace_back(text[0], std::string(text[1]));
    values.emplace_back("V_access", std::string(kAccess));
    source = session.CreateReference(kFunctionACIRef, values);
    function = ZEBCast<PLMIPosCoreFunctionACI>(source);
    auto item = session.CreateReference(kFunctionACIRef, {{"V_id", std::string("ITEM")}});
    auto group = session.CreateReference("PLMPosFunctionACIGroupRef");
    for (int i = 0; i < n; ++i) {
      session.CreateInstance(source, item);
      session.CreateInstance(group, source);
    }
  }
  zeb::standin::ClientCoreSession session;
  ZEBBaseUnknown_var source;
  PLMIPosCoreFunctionACI_var function;
};

// The entities a benchmark made, deleted through the current transaction, untimed, a batch at a
// time so that the session does not grow with the run.
class Made {
 public:
  explicit Made(benchmark::State& state) : state_(state) {}
  ~Made() { Delete(); }
  void Add(ZEBIPLMClientCoreSpecializedEntity* entity) {
    entities_.emplace_back(entity);
    if (static_cast<int>(entities_.size()) < kBatch) return;
    state_.PauseTiming();
    Delete();
    state_.ResumeTiming();
  }

 private:
  void Delete() {
    ZEBListPtrZEBIPLMClientCoreSpecializedEntity list;
    for (const auto& entity : entities_) list.Append(entity.Get());
    ZEBVar<ZEBIPLMClientCoreTransaction> transaction;
    ZEBPLMClientCore::GetCurrent(transaction.Put());
    if (transaction && list.Size() > 0) transaction->DeleteEntities(list);
    entities_.clear();
  }
  benchmark::State& state_;
  std::vector<ZEBVar<ZEBIPLMClientCoreSpecializedEntity>> entities_;
};

// One creation per iteration, with the component allocations of one as a counter; what each
// makes is deleted later, untimed.
template <class Create>
void RunCreations(benchmark::State& state, Create&& create) {
  Made made(state);
  zeb::standin::AllocationFaults::FailNth(INT_MAX);
  made.Add(create().Get());
  state.counters["component_allocations"] = zeb::standin::AllocationFaults::AllocationsSeen();
  zeb::standin::AllocationFaults::Disarm();
  for (auto _ : state) made.Add(create().Get());
}

void BM_Clone(benchmark::State& state) {
  World world(static_cast<int>(state.range(0)));
  RunCreations(state, [&] {
    PLMIPosCoreFunctionACI_var clone;
    world.function->Clone("X", clone);
    return ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(clone);
  });
}
BENCHMARK(BM_Clone)->Arg(0)->Arg(1000);

// The same reference, attributes and access, straight through the client core.
void BM_CreateThroughClientCore(benchmark::State& state) {
  World world(static_cast<int>(state.range(0)));
  ZEBListValZEBString names;
  ZEBListValZEBUnicodeString values;
  for (const auto& text : kCloneTexts) {
    names.Append(text[0]);
    values.Append(text[1]);
  }
  RunCreations(state, [&] {
    ZEBIType_var type;
    ZEBCkePLMNavPublicServices::RetrieveKnowledgeType(kFunctionACIRef, type);
    ZEBVar<ZEBIPLMClientCoreSpecializedEntity> entity;
    ZEBCkePLMCoreServices::CreateReferenceFromType(type.Get(), nullptr, Quorvane_Key, entity.Put(),
                                                   nullptr, 0);
    ZEBPLMClientCoreAttrMgr manager(entity.Get(), Quorvane_Key);
    for (int position = 1; position <= names.Size(); ++position) {
      manager.SetString(names[position], values[position]);
    }
    manager.SetAuthorizedValue("V_access",
                               ZEBPLMClientCoreAuthorizedValue(entity.Get(), "V_access", kAccess));
    return entity;
  });
}
BENCHMARK(BM_CreateThroughClientCore)->Arg(0)->Arg(1000);

void BM_ListInstancesOfItem(benchmark::State& state) {
  World world(static_cast<int>(state.range(0)));
  auto item = ZEBCast<PLMIPosCoreGroupItem>(world.source);
  ZEBListValZEBBaseUnknown_var list;
  quorvane::bench::CountedLoop(state, [&] {
    item->ListInstancesOfItem(list);
    benchmark::DoNotOptimize(list.Size());
  });
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListInstancesOfItem)->Apply(quorvane::bench::TwoSizes);

}  // namespace
