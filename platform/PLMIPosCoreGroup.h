// PLMIPosCoreGroup: a group of items: its item instances, and an ACI group to hold it.
#pragma once

#include "platform/PLMIPosCoreHandles.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBBinary.h"

// Abstract interface to a group that holds items through instances. AddItem returns the new
// instance, while AddItems returns none.
ZEB_PLATFORM_API extern const IID IID_PLMIPosCoreGroup;

// clang-format off
#define PLMIPosCoreGroup_OPERATIONS(X) \
  PLMIPosCoreObject_OPERATIONS(X) \
  X(ListItemInstances, (ZEBListValZEBBaseUnknown_var& oInstances), (oInstances)) \
  X(AddItems, (const ZEBListValZEBBaseUnknown_var& iItems), (iItems)) \
  X(AddItem, (const ZEBBaseUnknown_var& iItem, PLMIPosCoreGroupItemInstance_var& oInstance), (iItem, oInstance)) \
  X(RemoveItemInstances, (const ZEBListValZEBBaseUnknown_var& iInstances), (iInstances)) \
  X(ReservedACIGroupOperation1, (PLMIPosCoreACIGroup_var& ioUnused), (ioUnused)) \
  X(CreateACIGroup, (const ZEBUnicodeString& iName, PLMIPosCoreACIGroup_var& oACIGroup), (iName, oACIGroup)) \
  X(ReservedACIGroupOperation2, (PLMIPosCoreACIGroup_var& ioUnused), (ioUnused))
// clang-format on

class ZEB_PLATFORM_API PLMIPosCoreGroup : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosCoreGroup)
 public:
  // RemoveItemInstances wants instances, not items: to take out a known item, walk
  // ListItemInstances and compare what each instance's GetItem gives. The two reserved entries
  // around CreateACIGroup hold places in the table.
  PLMIPosCoreGroup_OPERATIONS(ZEB_PURE_OPERATION)
};
