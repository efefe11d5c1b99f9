// The model-file fuzz target: an input is read as a model file, from anyone. It is checked in a
// fresh session and loaded into another (fuzz/Harness.h: check and load agree, a failed load
// leaves nothing, what is printed is text only), and a file that loads is written back by the
// inspector and loaded once more: the written file loads, and gives the same bytes again. Any of
// these that does not hold stops the process, as do a crash, a sanitizer's report and a live
// object left behind. Run with a time limit per input, it shows anything quadratic as a timeout.
//
// The same function serves libFuzzer and the replay of the kept inputs (fuzz/Replay.cpp).
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/Harness.h"

namespace quorvane::fuzz {
namespace {

void Judge(std::string_view text) {
  const std::string trace = "the input:\n" + std::string(text);
  const ModelFile first = JudgeModelFile(text, trace);
  if (Tracing()) {
    for (const inspect::LoadError& error : first.errors) {
      std::fprintf(stderr, "  %s\n", inspect::Describe(error).c_str());
    }
  }
  if (!first.loaded) return;
  const ModelFile again =
      JudgeModelFile(first.written, trace + "\n\nwritten as:\n" + first.written);
  if (!again.loaded) Stop("the file the inspector wrote does not load", first.written);
  if (again.written != first.written) {
    Stop("the file the inspector wrote loads back to other bytes ====\n" + again.written,
         trace + "\n\nwritten as:\n" + first.written);
  }
  if (Tracing()) std::fprintf(stderr, "  loads, and is written as:\n%s", first.written.c_str());
}

}  // namespace

}  // namespace quorvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quorvane::fuzz::WithoutLeftovers([&] { quorvane::fuzz::Judge(text); }, "");
  return 0;
}
