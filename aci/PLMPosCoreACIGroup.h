// PLMPosCoreACIGroup: the data extension of ACI groups.
#pragma once

#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"

class PLMPosCoreACIGroup : public PLMPosCoreObject {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreACIGroup)
};
