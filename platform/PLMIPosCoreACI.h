// PLMIPosCoreACI: the access-control-item side of an ACI: its condition instances.
#pragma once

#include "platform/PLMIPosCoreHandles.h"
#include "platform/ZEBBinary.h"

// Abstract interface for the conditions on an ACI: AddCondition hands back the instance it made,
// and RemoveConditionInstance takes an instance, not the condition.
ZEB_PLATFORM_API extern const IID IID_PLMIPosCoreACI;

// clang-format off
#define PLMIPosCoreACI_OPERATIONS(X) \
  X(GetACL, (PLMIPosCoreACL_var& oACL), (oACL)) \
  X(ListConditionInstances, (ZEBListValZEBBaseUnknown_var& oInstances, const int& iType), (oInstances, iType)) \
  X(AddCondition, (const ZEBBaseUnknown_var& iCondition, const int& iType, PLMIPosCoreConditionInstance_var& oInstance), (iCondition, iType, oInstance)) \
  X(RemoveConditionInstance, (const ZEBBaseUnknown_var& iInstance), (iInstance))
// clang-format on

class ZEB_PLATFORM_API PLMIPosCoreACI : public ZEBBaseUnknown {
  // The macro ends in "private:", so the "public:" after it is needed to keep the operations
  // callable.
  ZEB_DECLARE_INTERFACE(PLMIPosCoreACI)
 public:
  PLMIPosCoreACI_OPERATIONS(ZEB_PURE_OPERATION)
};
