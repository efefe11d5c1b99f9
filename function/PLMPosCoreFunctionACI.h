// PLMPosCoreFunctionACI: the data extension of function ACIs.
#pragma once

#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"

class PLMPosCoreFunctionACI : public PLMPosCoreObject {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreFunctionACI)
};
