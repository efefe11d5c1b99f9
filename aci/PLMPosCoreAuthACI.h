// PLMPosCoreAuthACI: the data extension of authorization ACIs.
#pragma once

#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"

class PLMPosCoreAuthACI : public PLMPosCoreObject {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreAuthACI)
};
