// PLMPosCoreFunctionACIGroup: the data extension of function ACI groups.
#pragma once

#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"

class PLMPosCoreFunctionACIGroup : public PLMPosCoreObject {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreFunctionACIGroup)
};
