// PLMIPosCoreGroupItem: what can be placed in a function ACI group: its instances there.
#pragma once

#include "platform/PLMIPosCoreHandles.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBBinary.h"

ZEB_PLATFORM_API extern const IID IID_PLMIPosCoreGroupItem;

// clang-format off
#define PLMIPosCoreGroupItem_OPERATIONS(X) \
  PLMIPosCoreObject_OPERATIONS(X) \
  X(ListInstancesOfItem, (ZEBListValZEBBaseUnknown_var& oInstances), (oInstances))
// clang-format on

class ZEB_PLATFORM_API PLMIPosCoreGroupItem : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosCoreGroupItem)
 public:
  PLMIPosCoreGroupItem_OPERATIONS(ZEB_PURE_OPERATION)
};
