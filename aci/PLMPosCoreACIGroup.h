// PLMPosCoreACIGroup: the data extension of ACI groups.
#pragma once

#include "aci/PLMPosCoreACIOperations.h"
#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"

class PLMPosCoreACIGroup : public PLMPosCoreACIOperations<PLMPosCoreObject> {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreACIGroup)
};
