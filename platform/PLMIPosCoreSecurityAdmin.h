// PLMIPosCoreSecurityAdmin: the security administration object: creates security entities by name.
#pragma once

#include "platform/PLMIPosCoreHandles.h"
#include "platform/ZEBBinary.h"

// Abstract interface that is the starting point for building security objects: its operations
// create authorization ACIs, function ACIs, function ACI groups and conditions, each returned in a
// handle for further setup through its own interface. It leaves out the common object operations,
// so it has no GetID.
ZEB_PLATFORM_API extern const IID IID_PLMIPosCoreSecurityAdmin;

// clang-format off
#define PLMIPosCoreSecurityAdmin_OPERATIONS(X) \
  X(CreateAuthACI, (const ZEBUnicodeString& iName, const int& iAccess, PLMIPosCoreAuthACI_var& oAuthACI, const ZEBUnicodeString& iDescription), (iName, iAccess, oAuthACI, iDescription)) \
  X(CreateFunctionACI, (const ZEBUnicodeString& iEntityName, const ZEBUnicodeString& iFunctionName, const int& iAccess, int iConditionRequired, int iUserFunction, PLMIPosCoreFunctionACI_var& oFunctionACI), (iEntityName, iFunctionName, iAccess, iConditionRequired, iUserFunction, oFunctionACI)) \
  X(ReservedSecurityAdminOperation1, (ZEBBaseUnknown_var& ioUnused), (ioUnused)) \
  X(CreateFunctionACIGroup, (const ZEBUnicodeString& iName, PLMIPosCoreFunctionACIGroup_var& oGroup, const ZEBUnicodeString& iDescription), (iName, oGroup, iDescription)) \
  X(CreateCondition, (const ZEBUnicodeString& iName, const ZEBUnicodeString& iPredicate, int iPreDefined, PLMIPosCoreCondition_var& oCondition), (iName, iPredicate, iPreDefined, oCondition)) \
  X(ReservedSecurityAdminOperation2, (ZEBBaseUnknown_var& ioUnused), (ioUnused)) \
  X(ReservedSecurityAdminOperation3, (ZEBBaseUnknown_var& ioUnused), (ioUnused)) \
  X(ReservedSecurityAdminOperation4, (ZEBBaseUnknown_var& ioUnused), (ioUnused))
// clang-format on

class ZEB_PLATFORM_API PLMIPosCoreSecurityAdmin : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosCoreSecurityAdmin)
 public:
  // The out handle is not always last: CreateAuthACI and CreateFunctionACIGroup take the
  // description after it. The other two take no description, so SetDescription must follow; a
  // function ACI's global, object, query, expand and mask flags likewise need their own setters.
  PLMIPosCoreSecurityAdmin_OPERATIONS(ZEB_PURE_OPERATION)
};
