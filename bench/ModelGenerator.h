// Model files of a site's shape at any size, for the benchmarks: G function ACI groups of 100
// function ACIs each, every function ACI in its group through an instance, as the inspector writes
// them (walked from the groups: the groups, their instances, the function ACIs). G = 100 is the
// loader's benchmark model of 20,100 entities; the review's benchmarks take it and one ten times
// larger (G = 1,000); G = 4,975 makes 999,975 entities.
//
//   const std::string file = quorvane::bench::FunctionACIModelFile(100);        // 20,100 entities
//   const std::string changed = quorvane::bench::FunctionACIModelFile(100, 100); // every 100th
//                                                                              // access changed
#pragma once

#include <string>

namespace quorvane::bench {

inline constexpr int kFunctionsPerGroup = 100;

// The number of entities of the model of that many groups.
constexpr int FunctionACIModelEntities(int groups) {
  return groups * (1 + 2 * kFunctionsPerGroup);
}

// The model file; with changedEvery > 0, every changedEvery-th function ACI has access Read (1)
// instead of Write (2).
std::string FunctionACIModelFile(int groups, int changedEvery = 0);

}  // namespace quorvane::bench
