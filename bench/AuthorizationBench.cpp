// Grantees and authorizations at two sizes (bench/Measure.h), through the published interfaces.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/Measure.h"
#include "core/QuorvaneCodes.h"
#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosCoreAuthorization.h"
#include "standin/ClientCoreHost.h"

namespace {

// An authorization ACI, and N persons to grant to.
struct World {
  explicit World(int n) {
    aci = session.CreateReference("PLMPosAuthACIRef", {{"V_id", std::string("ACI")}});
    authACI = ZEBCast<PLMIPosCoreAuthACI>(aci);
    persons = People("G", n);
  }
  std::vector<ZEBBaseUnknown_var> People(const char* prefix, int n) {
    std::vector<ZEBBaseUnknown_var> people;
    people.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      std::string id = prefix;
      id += std::to_string(i);
      people.push_back(session.CreateReference("PLMPosPersonRef", {{"V_id", std::move(id)}}));
    }
    return people;
  }
  // A new authorization that links the targets in their order; the one made before goes.
  PLMIPosCoreAuthorization_var Granting(const std::vector<ZEBBaseUnknown_var>& targets) {
    if (authorization) authACI->RemoveAuthorization(authorization);
    authACI->CreateAuthorization(authorization);
    auto entity = ZEBCast<ZEBBaseUnknown>(authorization);
    for (const auto& target : targets) session.Link(entity, "V_grantees", target);
    return authorization;
  }

  zeb::standin::ClientCoreSession session;
  ZEBBaseUnknown_var aci;
  PLMIPosCoreAuthACI_var authACI;
  std::vector<ZEBBaseUnknown_var> persons;
  PLMIPosCoreAuthorization_var authorization;
};

// k = N/8 grantees, none linked yet, onto N linked ones.
void BM_AddGrantees(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  World world(n);
  ZEBListValZEBBaseUnknown_var fresh;
  for (const auto& person : world.People("K", n / 8)) fresh.Append(person);
  quorvane::bench::AllocationCount count;
  for (auto _ : state) {
    state.PauseTiming();
    PLMIPosCoreAuthorization_var authorization = world.Granting(world.persons);
    state.ResumeTiming();
    count.Of([&] { authorization->AddGrantees(fresh); });
  }
  count.Report(state);
}
BENCHMARK(BM_AddGrantees)->Apply(quorvane::bench::TwoSizes);

// One grantee linked once among N.
void BM_RemoveGrantee(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  World world(n);
  PLMIPosCoreAuthorization_var authorization = world.Granting(world.persons);
  auto entity = ZEBCast<ZEBBaseUnknown>(authorization);
  const ZEBBaseUnknown_var& removed = world.persons[static_cast<std::size_t>(n / 2)];
  quorvane::bench::AllocationCount count;
  for (auto _ : state) {
    count.Of([&] { authorization->RemoveGrantee(removed); });
    state.PauseTiming();
    world.session.Link(entity, "V_grantees", removed);  // back to N
    state.ResumeTiming();
  }
  count.Report(state);
}
BENCHMARK(BM_RemoveGrantee)->Apply(quorvane::bench::TwoSizes);

// One grantee linked N/8 times among N targets, evenly spread: the client core's collection
// removes one position at a time, so each removal moves the targets after it.
void BM_RemoveGranteeLinkedManyTimes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  World world(n - n / 8);
  const ZEBBaseUnknown_var removed = world.People("R", 1).front();
  std::vector<ZEBBaseUnknown_var> targets;
  for (std::size_t i = 0; i < world.persons.size(); ++i) {
    targets.push_back(world.persons[i]);
    if (i % 7 == 6) targets.push_back(removed);
  }
  quorvane::bench::AllocationCount count;
  for (auto _ : state) {
    state.PauseTiming();
    PLMIPosCoreAuthorization_var authorization = world.Granting(targets);
    state.ResumeTiming();
    count.Of([&] { authorization->RemoveGrantee(removed); });
  }
  count.Report(state);
}
BENCHMARK(BM_RemoveGranteeLinkedManyTimes)->Apply(quorvane::bench::TwoSizes);

// N authorizations, one in eight of the privilege asked for.
void BM_ListAuthorizationsFiltered(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  World world(0);
  for (int i = 0; i < n; ++i) {
    world.session.CreateConnection(
        world.aci, "PLMPosAuthorizationCnx",
        {{"V_privilege",
          std::string(quorvane::kPrivilegeNames[i % 8 == 0 ? quorvane::kPrivilegeGrant
                                                           : quorvane::kPrivilegeRevoke])}});
  }
  ZEBListValZEBBaseUnknown_var list;
  quorvane::bench::CountedLoop(state, [&] {
    world.authACI->ListAuthorizations(list, 1);
    benchmark::DoNotOptimize(list.Size());
  });
}
BENCHMARK(BM_ListAuthorizationsFiltered)->Apply(quorvane::bench::TwoSizes);

}  // namespace
