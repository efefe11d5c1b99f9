// PLMPosCoreCondition: the data extension of conditions.
#pragma once

#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"

class PLMPosCoreCondition : public PLMPosCoreObject {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreCondition)
};
