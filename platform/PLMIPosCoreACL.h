// PLMIPosCoreACL: the access-control-list side of an entity: the references aggregated under it.
#pragma once

#include "platform/PLMIPosCoreHandles.h"
#include "platform/ZEBBinary.h"

ZEB_PLATFORM_API extern const IID IID_PLMIPosCoreACL;

// clang-format off
#define PLMIPosCoreACL_OPERATIONS(X) \
  X(ListItems, (const IID& iInterface, ZEBListValZEBBaseUnknown_var& oItems), (iInterface, oItems)) \
  X(AddItems, (const ZEBListValZEBBaseUnknown_var& iItems), (iItems)) \
  X(AddItem, (const ZEBBaseUnknown_var& iItem), (iItem)) \
  X(RemoveItem, (const ZEBBaseUnknown_var& iItem), (iItem))
// clang-format on

class ZEB_PLATFORM_API PLMIPosCoreACL : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosCoreACL)
 public:
  PLMIPosCoreACL_OPERATIONS(ZEB_PURE_OPERATION)
};
