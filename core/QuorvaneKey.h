// The library's modeler key: created by the client core when the library is loaded, and given
// to every attribute manager, collection manager, entity view lookup and creation service.
#pragma once

#include "platform/ZEBString.h"

extern "C++" ZEBUnicodeString Quorvane_Key;
