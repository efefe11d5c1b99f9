// What the fuzz targets share: the library loaded once as the platform loads it, the end of the
// process on a fault, and the judgement of a model file that holds for any file: checked in a
// fresh session and loaded into another, as quorvane-model does.
//
//   const quorvane::fuzz::ModelFile judged = quorvane::fuzz::JudgeModelFile(text, trace);
//   if (judged.loaded) ... judged.written  // the loaded model as the inspector writes it
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/QuorvaneLoader.h"

namespace quorvane::fuzz {

// Loads libQuorvane.so into the component runtime, the first time it is called (and before the
// first input, from LLVMFuzzerInitialize).
void LoadLibrary();

// Whether the target tells what it does with each input (fuzz/Replay.cpp -v).
void SetTracing(bool on);
bool Tracing();

// Prints what went wrong and what led to it, and ends the process as a crash would.
[[noreturn]] void Stop(const std::string& what, const std::string& trace);

// Runs the work of one input, then stops when it left a live object behind.
void WithoutLeftovers(const std::function<void()>& work, const std::string& trace);

struct ModelFile {
  std::vector<inspect::LoadError> errors;  // check's, in a fresh session
  bool loaded = false;
  std::string written;  // what the loaded model gives: RenderJson of its walk
};

// The text checked in a fresh session with a dictionary that knows no name, then loaded into
// another such session, whose people the loader has made. Stops when check and load disagree,
// when a failed load leaves an entity behind, or when a line of the errors, of the text tree, of
// the JSON or of the DOT graph holds a control character or bytes that are not UTF-8.
ModelFile JudgeModelFile(std::string_view text, const std::string& trace);

}  // namespace quorvane::fuzz
