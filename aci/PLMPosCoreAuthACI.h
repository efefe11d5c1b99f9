// PLMPosCoreAuthACI: the data extension of authorization ACIs. An authorization ACI has an
// access (aci/PLMPosCoreAccess.h), a public flag ("V_is_public", "Y" or "N"), its members
// (organization and project references aggregated under it, one instance each, which are also
// its ACL items) and its authorizations (connections of the PLM type "PLMPosAuthorizationCnx"
// made under it).
#pragma once

#include "aci/PLMPosCoreACIOperations.h"
#include "aci/PLMPosCoreAccess.h"
#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"
#include "platform/PLMIPosCoreHandles.h"

class PLMPosCoreAuthACI
    : public PLMPosCoreAccessOperations<PLMPosCoreACLOperations<PLMPosCoreObject>> {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreAuthACI)

 public:
  // The authorizations as PLMIPosCoreAuthorization, in the reverse of the client core's order;
  // with a privilege other than -1 only those of that privilege. S_OK.
  HRESULT ListAuthorizations(ZEBListValZEBBaseUnknown_var& oAuthorizations, const int& iPrivilege);
  // A new authorization under the ACI, with "PLM_ExternalID" set to the ACI's identifier: S_OK,
  // or E_FAIL with the handle as passed when none could be made; E_OUTOFMEMORY, the handle set,
  // when memory ran short for writing its identifier.
  HRESULT CreateAuthorization(PLMIPosCoreAuthorization_var& oAuthorization);
  // Deletes, in one call, every authorization under the ACI of the given one's identity and
  // privilege. E_INVALIDARG, nothing done, for a null handle; S_OK otherwise.
  HRESULT RemoveAuthorization(const PLMIPosCoreAuthorization_var& iAuthorization);
  // S_OK when "V_is_public" is "Y", S_FALSE otherwise (unset included).
  HRESULT IsPublic();
  HRESULT SetPublic();
  HRESULT SetNotPublic();
  // The two add operations do not look at the kind of member: both are the ACL's AddItem.
  HRESULT AddProject(const ZEBBaseUnknown_var& iMember);
  HRESULT AddOrganization(const ZEBBaseUnknown_var& iMember);
  // Deletes, in one call, every instance of a member of the given one's identity whose
  // reference answers PLMIPosProject (PLMIPosOrganization). S_OK.
  HRESULT RemoveProject(const ZEBBaseUnknown_var& iMember);
  HRESULT RemoveOrganization(const ZEBBaseUnknown_var& iMember);
  // The members that answer PLMIPosProject (PLMIPosOrganization), in the reverse of the client
  // core's order; a member placed twice is listed twice. S_OK.
  HRESULT ListProjects(ZEBListValZEBBaseUnknown_var& oProjects);
  HRESULT ListOrganizations(ZEBListValZEBBaseUnknown_var& oOrganizations);
};
