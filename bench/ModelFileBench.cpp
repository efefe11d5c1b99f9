// Reading and checking model files that no one wrote by hand, beside a well-formed file of the
// same size: unknown keys by the thousand at the top, in a node and in a function ACI's flags,
// one authorization listed over and over in its ACI's list, a chain of ACIs each a member of the
// one before, a value nested deep. Each shape is read at two sizes, 4 times apart; a reader
// linear in the file gives each shape the ratio of its two times that the well-formed file has
// (about 4), where scanning what came before would give about 16.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "inspect/QuorvaneInspect.h"
#include "inspect/QuorvaneLoader.h"

namespace {

namespace inspect = quorvane::inspect;

constexpr const char* kEmptyDocument =
    R"({"format":"quorvane-model","version":1,"entities":[],"nodes":[)";

// Appends what unit(n) gives for n = 0, 1, ... until the text has the size.
template <class Unit>
void Grow(std::string& text, std::size_t size, Unit&& unit) {
  for (std::size_t n = 0; text.size() < size; ++n) text += unit(n);
}

std::string WellFormed(std::size_t size) {
  // Conditions, each listed among the entities.
  std::string entities;
  std::string nodes;
  for (std::size_t n = 0; entities.size() + nodes.size() < size; ++n) {
    const std::string key = "condition-" + std::to_string(n + 1);
    entities += (n ? ",\"" : "\"") + key + "\"";
    nodes += std::string(n ? "," : "") + R"({"key":")" + key + R"(","kind":"condition","id":"C)" +
             std::to_string(n) + R"(","description":"","predicate":"p","pre_defined":-1})";
  }
  return R"({"format":"quorvane-model","version":1,"entities":[)" + entities + "],\"nodes\":[" +
         nodes + "]}";
}

std::string UnknownDocumentKeys(std::size_t size) {
  std::string text = std::string(kEmptyDocument) + "]";
  Grow(text, size, [](std::size_t n) { return ",\"key" + std::to_string(n) + "\":0"; });
  return text + "}";
}

std::string UnknownNodeKeys(std::size_t size) {
  std::string text = std::string(kEmptyDocument) +
                     R"({"key":"c","kind":"condition","id":"","description":"","predicate":"",)"
                     R"("pre_defined":-1)";
  Grow(text, size, [](std::size_t n) { return ",\"key" + std::to_string(n) + "\":0"; });
  return text + "}]}";
}

std::string UnknownFlags(std::size_t size) {
  std::string text = std::string(kEmptyDocument) +
                     R"({"key":"f","kind":"function-aci","id":"E::F","description":"",)"
                     R"("entity_name":"E","function_name":"F","access":1,"conditions":[],)"
                     R"("items":[],"flags":{"is_global":-1,"is_object":-1,"is_query":-1,)"
                     R"("is_expand":-1,"is_mask":-1,"cond_required":-1,"user_function":-1)";
  Grow(text, size, [](std::size_t n) { return ",\"key" + std::to_string(n) + "\":0"; });
  return text + "}}]}";
}

std::string ListedOverAndOver(std::size_t size) {
  std::string text =
      R"({"format":"quorvane-model","version":1,"entities":["a"],"nodes":[)"
      R"({"key":"z","kind":"authorization","id":"","description":"","privilege":-1,)"
      R"("expiration":0,"grantees":[]},)"
      R"({"key":"a","kind":"auth-aci","id":"","description":"","access":-1,"public":false,)"
      R"("members":[],"authorizations":["z")";
  Grow(text, size, [](std::size_t) { return ",\"z\""; });
  return text + "]}]}";
}

std::string Chain(std::size_t size) {
  std::string text =
      R"({"format":"quorvane-model","version":1,"entities":["auth-aci-1"],"nodes":[)";
  Grow(text, size, [](std::size_t n) {
    return std::string(n ? "," : "") + R"({"key":"auth-aci-)" + std::to_string(n + 1) +
           R"(","kind":"auth-aci","id":"","description":"","access":-1,"public":false,)"
           R"("authorizations":[],"members":["auth-aci-)" +
           std::to_string(n + 2) + "\"]}";
  });
  // The last member is the first ACI, so that every reference names a node.
  text.replace(text.rfind("auth-aci-"), std::string::npos, "auth-aci-1\"]}");
  return text + "]}";
}

std::string Nested(std::size_t size) {
  std::string text = std::string(kEmptyDocument) +
                     R"({"key":"c","kind":"condition","id":"","description":"","predicate":"",)"
                     R"("pre_defined":)";
  const std::size_t depth = (size - text.size()) / 2;
  return text + std::string(depth, '[') + std::string(depth, ']') + "}]}";
}

using Shape = std::string (*)(std::size_t);

// Check (the reader and the shape checks) of the shape's file of the size.
void BM_CheckModelFile(benchmark::State& state, Shape shape, bool wellFormed) {
  const std::string file = shape(static_cast<std::size_t>(state.range(0)));
  if (inspect::Check(file, nullptr).empty() != wellFormed) {
    state.SkipWithError("the file is not what it stands for");
    return;
  }
  quorvane::bench::CountedLoop(state,
                               [&] { benchmark::DoNotOptimize(inspect::Check(file, nullptr)); });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

// The text tree of the chain, which the inspector cuts at 32 levels.
void BM_ChainAsATree(benchmark::State& state) {
  std::vector<inspect::LoadError> errors;
  const auto model = inspect::ReadJson(Chain(static_cast<std::size_t>(state.range(0))), errors);
  if (!model) return state.SkipWithError("the chain is not a model");
  std::size_t size = 0;
  quorvane::bench::CountedLoop(state, [&] { size = inspect::RenderText(*model).size(); });
  state.counters["text_bytes"] = static_cast<double>(size);
}

// 256 KiB and 1 MiB.
void TwoFileSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark->ReportAggregatesOnly(true);
}

BENCHMARK_CAPTURE(BM_CheckModelFile, WellFormed, &WellFormed, true)->Apply(TwoFileSizes);
BENCHMARK_CAPTURE(BM_CheckModelFile, UnknownDocumentKeys, &UnknownDocumentKeys, false)
    ->Apply(TwoFileSizes);
BENCHMARK_CAPTURE(BM_CheckModelFile, UnknownNodeKeys, &UnknownNodeKeys, false)->Apply(TwoFileSizes);
BENCHMARK_CAPTURE(BM_CheckModelFile, UnknownFlags, &UnknownFlags, false)->Apply(TwoFileSizes);
BENCHMARK_CAPTURE(BM_CheckModelFile, ListedOverAndOver, &ListedOverAndOver, false)
    ->Apply(TwoFileSizes);
BENCHMARK_CAPTURE(BM_CheckModelFile, Chain, &Chain, true)->Apply(TwoFileSizes);
BENCHMARK_CAPTURE(BM_CheckModelFile, Nested, &Nested, false)->Apply(TwoFileSizes);
BENCHMARK(BM_ChainAsATree)->Apply(TwoFileSizes);

}  // namespace
