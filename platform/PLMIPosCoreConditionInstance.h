// PLMIPosCoreConditionInstance: a condition attached to an ACI: its type and its condition.
#pragma once

#include "platform/PLMIPosCoreHandles.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBBinary.h"

ZEB_PLATFORM_API extern const IID IID_PLMIPosCoreConditionInstance;

// clang-format off
#define PLMIPosCoreConditionInstance_OPERATIONS(X) \
  PLMIPosCoreObject_OPERATIONS(X) \
  X(GetCondition, (PLMIPosCoreCondition_var& oCondition), (oCondition)) \
  X(GetACI, (PLMIPosCoreACI_var& oACI), (oACI)) \
  X(GetType, (int& oType), (oType)) \
  X(SetType, (const int& iType), (iType))
// clang-format on

class ZEB_PLATFORM_API PLMIPosCoreConditionInstance : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosCoreConditionInstance)
 public:
  PLMIPosCoreConditionInstance_OPERATIONS(ZEB_PURE_OPERATION)
};
