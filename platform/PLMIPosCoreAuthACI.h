// PLMIPosCoreAuthACI: an authorization ACI: access, public flag, members and authorizations.
#pragma once

#include "platform/PLMIPosCoreHandles.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBBinary.h"

// Abstract interface to an authorization ACI, used through PLMIPosCoreAuthACI_var.
// CreateAuthorization takes no settings, so privilege, expiration and grantees are given
// afterwards through the handle it returns. Projects and organizations have separate add, remove
// and list operations, yet all take a plain ZEBBaseUnknown handle, so the compiler does not catch
// a member passed to the wrong one.
ZEB_PLATFORM_API extern const IID IID_PLMIPosCoreAuthACI;

// clang-format off
#define PLMIPosCoreAuthACI_OPERATIONS(X) \
  PLMIPosCoreObject_OPERATIONS(X) \
  X(GetAccess, (int& oAccess), (oAccess)) \
  X(SetAccess, (const int& iAccess), (iAccess)) \
  X(ListAuthorizations, (ZEBListValZEBBaseUnknown_var& oAuthorizations, const int& iPrivilege), (oAuthorizations, iPrivilege)) \
  X(CreateAuthorization, (PLMIPosCoreAuthorization_var& oAuthorization), (oAuthorization)) \
  X(RemoveAuthorization, (const PLMIPosCoreAuthorization_var& iAuthorization), (iAuthorization)) \
  X(IsPublic, (), ()) \
  X(SetPublic, (), ()) \
  X(SetNotPublic, (), ()) \
  X(AddProject, (const ZEBBaseUnknown_var& iMember), (iMember)) \
  X(RemoveProject, (const ZEBBaseUnknown_var& iMember), (iMember)) \
  X(ListProjects, (ZEBListValZEBBaseUnknown_var& oProjects), (oProjects)) \
  X(AddOrganization, (const ZEBBaseUnknown_var& iMember), (iMember)) \
  X(RemoveOrganization, (const ZEBBaseUnknown_var& iMember), (iMember)) \
  X(ListOrganizations, (ZEBListValZEBBaseUnknown_var& oOrganizations), (oOrganizations))
// clang-format on

class ZEB_PLATFORM_API PLMIPosCoreAuthACI : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosCoreAuthACI)
 public:
  // IsPublic has no out parameter, so its answer can come back only in the HRESULT.
  PLMIPosCoreAuthACI_OPERATIONS(ZEB_PURE_OPERATION)
};
