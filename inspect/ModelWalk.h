// What the walk reads of one entity alone. Internal to the inspector.
#pragma once

#include "inspect/QuorvaneInspect.h"

namespace quorvane::inspect {

// The entity's node as Inspect reads it, its kind and values, without the entities it links
// (it has no edges). An empty node for an entity that is not one.
Node ReadAlone(ZEBBaseUnknown* entity);

}  // namespace quorvane::inspect
