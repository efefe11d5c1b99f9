// PLMIPosCoreObject: the identifier and description of a security object (and of the
// people-organization objects, which can be aggregated as members).
#pragma once

#include "platform/PLMIPosCoreHandles.h"

ZEB_PLATFORM_API extern const IID IID_PLMIPosCoreObject;

// The three operations that most security interfaces begin with.
// clang-format off
#define PLMIPosCoreObject_OPERATIONS(X) \
  X(GetID, (ZEBUnicodeString& oID), (oID)) \
  X(GetDescription, (ZEBUnicodeString& oText), (oText)) \
  X(SetDescription, (const ZEBUnicodeString& iText), (iText))
// clang-format on

class ZEB_PLATFORM_API PLMIPosCoreObject : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosCoreObject)
 public:
  PLMIPosCoreObject_OPERATIONS(ZEB_PURE_OPERATION)
};
