// The loader as the review takes it: the load and the file's model it read. Internal to the
// inspector.
#pragma once

#include <string_view>

#include "inspect/QuorvaneLoader.h"

namespace quorvane::inspect {

// Load, which reads the file once; when it succeeds, oRead is the file's model as ReadJson reads
// it.
Loaded LoadAndRead(std::string_view json, const PLMIPosCoreSecurityAdmin_var& admin,
                   const PeopleResolver& resolver, Model& oRead);

}  // namespace quorvane::inspect
