// PLMPosCoreAuthorization: the data extension of authorizations, the connections made under an
// authorization ACI. An authorization holds a privilege (the privilege code of "V_privilege":
// 0 "Revoke", 1 "Grant", 2 "Public"), an expiration ("V_expiration", exchanged as a count of
// seconds since 1970) and its grantees, the targets of its link collection "V_grantees".
#pragma once

#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"
#include "platform/PLMIPosCoreHandles.h"
#include "platform/ZEBBinary.h"

class PLMPosCoreAuthorization : public PLMPosCoreObject {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreAuthorization)

 public:
  // The authorization ACI the connection is made under, as PLMIPosCoreAuthACI (null when it does
  // not answer it); the handle is left as passed only when there is no owner. S_OK.
  HRESULT GetAuthACI(PLMIPosCoreAuthACI_var& oAuthACI);
  // S_OK with the code of "V_privilege", or E_FAIL with -1 (unset included).
  HRESULT GetPrivilege(int& oPrivilege);
  // The expiration; an unset or non-numeric "V_expiration" gives the count 0. S_OK.
  HRESULT GetExpiration(ZEBTime& oExpiration);
  // Writes the code's name, "Undefined" outside the table. S_OK whatever the write gave.
  HRESULT SetPrivilege(const int& iPrivilege);
  // Writes the count of seconds in decimal. S_OK whatever the write gave.
  HRESULT SetExpiration(const ZEBTime& iExpiration);
  // The grantees as PLMIPosGrantee, in the collection's order. S_OK.
  HRESULT ListGrantees(ZEBListValZEBBaseUnknown_var& oGrantees);
  // Links each given grantee (PLMIPosObject) whose identity is not among the linked grantees'
  // or the given ones linked before it, in the order of the list; of two given entries of one
  // identity the later is linked. S_OK.
  HRESULT AddGrantees(const ZEBListValZEBBaseUnknown_var& iGrantees);
  // Links the grantee: S_OK; S_FALSE, nothing linked, when one of its identity is linked;
  // E_INVALIDARG when the handle does not answer PLMIPosObject.
  HRESULT AddGrantee(const ZEBBaseUnknown_var& iGrantee);
  // Unlinks every grantee of the given one's identity. S_OK.
  HRESULT RemoveGrantee(const ZEBBaseUnknown_var& iGrantee);
};
