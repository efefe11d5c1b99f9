// PLMPosCoreAuthorization: the data extension of authorizations.
#pragma once

#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"

class PLMPosCoreAuthorization : public PLMPosCoreObject {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreAuthorization)
};
