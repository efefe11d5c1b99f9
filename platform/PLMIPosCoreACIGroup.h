// PLMIPosCoreACIGroup: an ACI group: the function ACI group placed under it.
#pragma once

#include "platform/PLMIPosCoreHandles.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBBinary.h"

ZEB_PLATFORM_API extern const IID IID_PLMIPosCoreACIGroup;

// clang-format off
#define PLMIPosCoreACIGroup_OPERATIONS(X) \
  PLMIPosCoreObject_OPERATIONS(X) \
  X(GetGroup, (PLMIPosCoreGroup_var& oGroup), (oGroup))
// clang-format on

class ZEB_PLATFORM_API PLMIPosCoreACIGroup : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosCoreACIGroup)
 public:
  PLMIPosCoreACIGroup_OPERATIONS(ZEB_PURE_OPERATION)
};
