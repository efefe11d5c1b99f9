// Reading one text attribute through the client core's attribute manager, beside a plain hash
// map lookup of the same value: the cost of the manager's key, entity and type checks.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "core/QuorvaneKey.h"
#include "platform/ZEBPLMClientCoreAttributes.h"
#include "platform/standin/ClientCoreHost.h"

namespace {

void BM_AttributeManagerGetString(benchmark::State& state) {
  zeb::standin::ClientCoreSession session;
  auto aci = session.CreateReference("PLMPosAuthACIRef", {{"V_id", std::string("ACI-42")}});
  auto entity = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(aci);
  ZEBPLMClientCoreAttrMgr manager(entity.Get(), Quorvane_Key);
  const ZEBString name("V_id");
  ZEBUnicodeString value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager.GetString(name, value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_AttributeManagerGetString);

void BM_HashMapLookup(benchmark::State& state) {
  std::unordered_map<std::string, std::string> attributes = {
      {"PLM_ExternalID", ""}, {"V_id", "ACI-42"}, {"V_description", ""}, {"V_access", ""}};
  const std::string name = "V_id";
  std::string value;
  for (auto _ : state) {
    value = attributes.find(name)->second;
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_HashMapLookup);

}  // namespace
