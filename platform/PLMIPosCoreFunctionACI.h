// PLMIPosCoreFunctionACI: a function ACI: entity and function names, flags, access and cloning.
#pragma once

#include "platform/PLMIPosCoreHandles.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBBinary.h"

// Abstract interface to a function ACI, identified by an entity name and a function name, with int
// flags that each have a setter and a getter. Clone takes a name and returns the copy in a
// separate handle.
ZEB_PLATFORM_API extern const IID IID_PLMIPosCoreFunctionACI;

// clang-format off
#define PLMIPosCoreFunctionACI_OPERATIONS(X) \
  PLMIPosCoreObject_OPERATIONS(X) \
  X(GetEntityName, (ZEBUnicodeString& oName), (oName)) \
  X(GetFunctionName, (ZEBUnicodeString& oName), (oName)) \
  X(SetEntityName, (const ZEBUnicodeString& iName), (iName)) \
  X(SetFunctionName, (const ZEBUnicodeString& iName), (iName)) \
  X(SetIsGlobal, (int iFlag), (iFlag)) \
  X(SetIsObject, (int iFlag), (iFlag)) \
  X(SetIsQuery, (int iFlag), (iFlag)) \
  X(SetIsExpand, (int iFlag), (iFlag)) \
  X(SetIsMask, (int iFlag), (iFlag)) \
  X(SetConditionRequired, (int iFlag), (iFlag)) \
  X(SetUserFunction, (int iFlag), (iFlag)) \
  X(SetAccess, (const int& iAccess), (iAccess)) \
  X(GetIsGlobal, (int& oFlag), (oFlag)) \
  X(ReservedFunctionACIOperation1, (), ()) \
  X(Clone, (const ZEBUnicodeString& iName, PLMIPosCoreFunctionACI_var& oClone), (iName, oClone)) \
  X(ReservedFunctionACIOperation2, (), ()) \
  X(GetIsObject, (int& oFlag), (oFlag)) \
  X(GetIsQuery, (int& oFlag), (oFlag)) \
  X(GetIsExpand, (int& oFlag), (oFlag)) \
  X(GetIsMask, (int& oFlag), (oFlag)) \
  X(GetConditionRequired, (int& oFlag), (oFlag)) \
  X(GetUserFunction, (int& oFlag), (oFlag)) \
  X(GetAccess, (int& oAccess), (oAccess))
// clang-format on

class ZEB_PLATFORM_API PLMIPosCoreFunctionACI : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosCoreFunctionACI)
 public:
  // Entries become virtual functions in list order, so callers and implementers must be built from
  // the same list. The reserved entries count too: Clone is the 18th entry, and dropping
  // ReservedFunctionACIOperation1 would make it the 17th and shift all that follow.
  PLMIPosCoreFunctionACI_OPERATIONS(ZEB_PURE_OPERATION)
};
