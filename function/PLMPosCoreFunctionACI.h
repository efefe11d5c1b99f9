// PLMPosCoreFunctionACI: the data extension of function ACIs.
#pragma once

#include "aci/PLMPosCoreACIOperations.h"
#include "aci/PLMPosCoreAccess.h"
#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"

class PLMPosCoreFunctionACI
    : public PLMPosCoreAccessOperations<
          PLMPosCoreACLOperations<PLMPosCoreACIOperations<PLMPosCoreObject>>> {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreFunctionACI)
};
