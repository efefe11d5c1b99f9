// PLMIPosCoreAuthorization: an authorization: privilege, expiration and grantees.
#pragma once

#include "platform/PLMIPosCoreHandles.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBBinary.h"

// Abstract interface to one authorization, with GetAuthACI leading back to the authorization ACI.
// Grantees are passed as plain ZEBBaseUnknown handles, singly or as a list, so their kind is not
// checked at compile time.
ZEB_PLATFORM_API extern const IID IID_PLMIPosCoreAuthorization;

// clang-format off
#define PLMIPosCoreAuthorization_OPERATIONS(X) \
  PLMIPosCoreObject_OPERATIONS(X) \
  X(GetAuthACI, (PLMIPosCoreAuthACI_var& oAuthACI), (oAuthACI)) \
  X(GetPrivilege, (int& oPrivilege), (oPrivilege)) \
  X(GetExpiration, (ZEBTime& oExpiration), (oExpiration)) \
  X(SetPrivilege, (const int& iPrivilege), (iPrivilege)) \
  X(SetExpiration, (const ZEBTime& iExpiration), (iExpiration)) \
  X(ListGrantees, (ZEBListValZEBBaseUnknown_var& oGrantees), (oGrantees)) \
  X(AddGrantees, (const ZEBListValZEBBaseUnknown_var& iGrantees), (iGrantees)) \
  X(AddGrantee, (const ZEBBaseUnknown_var& iGrantee), (iGrantee)) \
  X(RemoveGrantee, (const ZEBBaseUnknown_var& iGrantee), (iGrantee))
// clang-format on

class ZEB_PLATFORM_API PLMIPosCoreAuthorization : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosCoreAuthorization)
 public:
  // ZEBTime has no unset state: a default one is second 0, 1970-01-01, while 1767225600 is
  // 2026-01-01 00:00:00 UTC.
  PLMIPosCoreAuthorization_OPERATIONS(ZEB_PURE_OPERATION)
};
