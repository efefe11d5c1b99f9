// Reading attributes: through the published interfaces of a loaded authorization ACI and
// condition instance, and through the client core's attribute manager alone, each beside the
// baseline of a plain hash map lookup and copy of the same 6-character text.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "bench/Measure.h"
#include "core/QuorvaneCodes.h"
#include "core/QuorvaneKey.h"
#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosCoreConditionInstance.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBPLMClientCoreAttributes.h"
#include "standin/ClientCoreHost.h"
#include "tests/support/CoreObjectProbe.h"

namespace {

using quorvane::bench::CountedLoop;

constexpr char kAuthACIRef[] = "PCCMemPLMPosAuthACIRef";
// The ACI's access, as the library writes it.
constexpr const char* kWrite = quorvane::kAccessNames[quorvane::kAccessWrite];

// An authorization ACI "ACI-42" with its access, its public flag and a condition instance.
struct World {
  World() {
    quorvane::testing::BindProbe<kAuthACIRef>();
    aci = session.CreateReference("PLMPosAuthACIRef", {{"PLM_ExternalID", std::string("ACI-42")},
                                                       {"V_id", std::string("ACI-42")},
                                                       {"V_access", std::string(kWrite)},
                                                       {"V_is_public", std::string("Y")}});
    auto condition = session.CreateReference("PLMPosConditionRef", {{"V_id", std::string("C")}});
    instance = session.CreateInstance(
        aci, condition,
        {{"V_type", std::string(quorvane::kConditionTypeNames[quorvane::kConditionMask])}});
  }
  zeb::standin::ClientCoreSession session;
  ZEBBaseUnknown_var aci;
  ZEBBaseUnknown_var instance;
};

// The baseline: the attributes of the ACI in a hash map, read by the literal name as GetID reads
// "V_id", copied into the caller's text.
void BM_HashMapRead(benchmark::State& state) {
  const std::unordered_map<std::string, std::string> attributes = {{"PLM_ExternalID", "ACI-42"},
                                                                   {"V_id", "ACI-42"},
                                                                   {"V_description", ""},
                                                                   {"V_access", kWrite},
                                                                   {"V_is_public", "Y"}};
  std::string value;
  CountedLoop(state, [&] {
    value = attributes.find("V_id")->second;
    benchmark::DoNotOptimize(value);
  });
}
BENCHMARK(BM_HashMapRead);

// The same baseline with the name made once, outside the loop.
void BM_HashMapReadPreparedName(benchmark::State& state) {
  const std::unordered_map<std::string, std::string> attributes = {{"PLM_ExternalID", "ACI-42"},
                                                                   {"V_id", "ACI-42"},
                                                                   {"V_description", ""},
                                                                   {"V_access", kWrite},
                                                                   {"V_is_public", "Y"}};
  const std::string name = "V_id";
  std::string value;
  CountedLoop(state, [&] {
    value = attributes.find(name)->second;
    benchmark::DoNotOptimize(value);
  });
}
BENCHMARK(BM_HashMapReadPreparedName);

void BM_AttributeManagerGetString(benchmark::State& state) {
  World world;
  auto entity = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(world.aci);
  ZEBPLMClientCoreAttrMgr manager(entity.Get(), Quorvane_Key);
  const ZEBString name("V_id");
  ZEBUnicodeString value;
  CountedLoop(state, [&] {
    benchmark::DoNotOptimize(manager.GetString(name, value));
    benchmark::DoNotOptimize(value);
  });
}
BENCHMARK(BM_AttributeManagerGetString);

void BM_GetID(benchmark::State& state) {
  World world;
  auto object = ZEBCast<PLMIPosCoreObject>(world.aci);
  ZEBUnicodeString id;
  CountedLoop(state, [&] {
    object->GetID(id);
    benchmark::DoNotOptimize(id);
  });
}
BENCHMARK(BM_GetID);

void BM_GetAttributeString(benchmark::State& state) {
  World world;
  auto probe = ZEBCast<ICoreObjectProbe>(world.aci);
  const ZEBString name("V_id");
  ZEBUnicodeString id;
  CountedLoop(state, [&] {
    probe->GetAttributeString(name, id);
    benchmark::DoNotOptimize(id);
  });
}
BENCHMARK(BM_GetAttributeString);

void BM_IsPublic(benchmark::State& state) {
  World world;
  auto authACI = ZEBCast<PLMIPosCoreAuthACI>(world.aci);
  CountedLoop(state, [&] { benchmark::DoNotOptimize(authACI->IsPublic()); });
}
BENCHMARK(BM_IsPublic);

void BM_GetAccess(benchmark::State& state) {
  World world;
  auto authACI = ZEBCast<PLMIPosCoreAuthACI>(world.aci);
  int access = -1;
  CountedLoop(state, [&] {
    authACI->GetAccess(access);
    benchmark::DoNotOptimize(access);
  });
}
BENCHMARK(BM_GetAccess);

void BM_GetType(benchmark::State& state) {
  World world;
  auto instance = ZEBCast<PLMIPosCoreConditionInstance>(world.instance);
  int type = -1;
  CountedLoop(state, [&] {
    instance->GetType(type);
    benchmark::DoNotOptimize(type);
  });
}
BENCHMARK(BM_GetType);

}  // namespace
