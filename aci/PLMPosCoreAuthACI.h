// PLMPosCoreAuthACI: the data extension of authorization ACIs.
#pragma once

#include "aci/PLMPosCoreACIOperations.h"
#include "aci/PLMPosCoreAccess.h"
#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"

class PLMPosCoreAuthACI
    : public PLMPosCoreAccessOperations<PLMPosCoreACLOperations<PLMPosCoreObject>> {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreAuthACI)
};
