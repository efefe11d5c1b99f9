// PLMPosCoreFunctionACIInstance: the data extension of function ACI instances.
#pragma once

#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"

class PLMPosCoreFunctionACIInstance : public PLMPosCoreInstanceObject {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreFunctionACIInstance)
};
