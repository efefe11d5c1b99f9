// PLMPosCoreConditionInstance: the data extension of condition instances.
#pragma once

#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"

class PLMPosCoreConditionInstance : public PLMPosCoreInstanceObject {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreConditionInstance)
};
