// PLMIPosCoreFunctionACIGroup: a function ACI group's own flag.
#pragma once

#include "platform/PLMIPosCoreHandles.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBBinary.h"

// Abstract interface that adds one int flag to the three common object operations; it has no
// operation for the group's content, as item handling is declared in PLMIPosCoreGroup.
ZEB_PLATFORM_API extern const IID IID_PLMIPosCoreFunctionACIGroup;

// clang-format off
#define PLMIPosCoreFunctionACIGroup_OPERATIONS(X) \
  PLMIPosCoreObject_OPERATIONS(X) \
  X(SetConditionRequired, (int iFlag), (iFlag)) \
  X(GetConditionRequired, (int& oFlag), (oFlag))
// clang-format on

class ZEB_PLATFORM_API PLMIPosCoreFunctionACIGroup : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosCoreFunctionACIGroup)
 public:
  PLMIPosCoreFunctionACIGroup_OPERATIONS(ZEB_PURE_OPERATION)
};
