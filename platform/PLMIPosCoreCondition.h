// PLMIPosCoreCondition: a condition: its predicate, pre-defined flag and instances.
#pragma once

#include "platform/PLMIPosCoreHandles.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBBinary.h"

// Abstract interface to a condition that is defined once and lists its instances by type; the type
// belongs to the instance, not to the condition.
ZEB_PLATFORM_API extern const IID IID_PLMIPosCoreCondition;

// clang-format off
#define PLMIPosCoreCondition_OPERATIONS(X) \
  PLMIPosCoreObject_OPERATIONS(X) \
  X(ListConditionInstances, (ZEBListValZEBBaseUnknown_var& oInstances, const int& iType), (oInstances, iType)) \
  X(GetPreDefined, (int& oFlag), (oFlag)) \
  X(GetPredicate, (ZEBUnicodeString& oPredicate), (oPredicate)) \
  X(SetPreDefined, (int iFlag), (iFlag)) \
  X(SetPredicate, (const ZEBUnicodeString& iPredicate), (iPredicate))
// clang-format on

class ZEB_PLATFORM_API PLMIPosCoreCondition : public ZEBBaseUnknown {
  // ClassId, declared here, is what CastTo passes to QueryInterface to get this view.
  ZEB_DECLARE_INTERFACE(PLMIPosCoreCondition)
 public:
  PLMIPosCoreCondition_OPERATIONS(ZEB_PURE_OPERATION)
};
