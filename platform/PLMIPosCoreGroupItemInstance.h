// PLMIPosCoreGroupItemInstance: an item's instance in a group: the item it stands for.
#pragma once

#include "platform/PLMIPosCoreHandles.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBBinary.h"

ZEB_PLATFORM_API extern const IID IID_PLMIPosCoreGroupItemInstance;

// clang-format off
#define PLMIPosCoreGroupItemInstance_OPERATIONS(X) \
  PLMIPosCoreObject_OPERATIONS(X) \
  X(GetGroup, (PLMIPosCoreGroup_var& oGroup), (oGroup)) \
  X(GetItem, (PLMIPosCoreGroupItem_var& oItem), (oItem))
// clang-format on

class ZEB_PLATFORM_API PLMIPosCoreGroupItemInstance : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosCoreGroupItemInstance)
 public:
  PLMIPosCoreGroupItemInstance_OPERATIONS(ZEB_PURE_OPERATION)
};
