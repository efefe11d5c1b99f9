// Writing what the inspector renders to a file, as one step: the text goes into a new file beside
// the target, which then takes the target's name, so that a reader (or a run that is cut short)
// finds the old file or the new one, never half of one.
//
//   const std::string problem = quorvane::inspect::WriteAtomically("model.json",
//   RenderJson(model)); if (!problem.empty()) std::cerr << "cannot write model.json: " << problem
//   << "\n";
#pragma once

#include <string>
#include <string_view>

#include "inspect/QuorvaneInspect.h"

namespace quorvane::inspect {

// Writes the text to the file at path, replacing it if it exists; "" when done, or what went
// wrong (nothing is left beside the target then).
QUORVANE_INSPECT_API std::string WriteAtomically(const std::string& path, std::string_view text);

}  // namespace quorvane::inspect
