// PLMPosCoreSecurityAdmin: the security administration object, a code extension of the
// "PLMPosManager" component. It answers PLMIPosCoreSecurityAdmin itself (no adapter), so its
// operations are the boundary (core/Boundary.h), and creates authorization ACIs, function ACIs,
// function ACI groups and conditions by name. It holds nothing and never looks for an existing
// entity of the same name.
#pragma once

#include "core/Boundary.h"
#include "core/ExtensionClass.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"

class PLMPosCoreSecurityAdmin;

namespace quorvane {

// The operations of the administration object, each with the object first.
struct SecurityAdminOperations {
#define QUORVANE_WITH_ADMIN(...) (PLMPosCoreSecurityAdmin & self __VA_OPT__(, ) __VA_ARGS__)
#define QUORVANE_DECLARE_ADMIN_OPERATION(name, parameters, arguments) \
  static HRESULT name QUORVANE_WITH_ADMIN parameters;
  PLMIPosCoreSecurityAdmin_OPERATIONS(QUORVANE_DECLARE_ADMIN_OPERATION)
#undef QUORVANE_DECLARE_ADMIN_OPERATION
#undef QUORVANE_WITH_ADMIN
};

}  // namespace quorvane

class PLMPosCoreSecurityAdmin final : public PLMIPosCoreSecurityAdmin {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreSecurityAdmin)

 public:
  using Operations = quorvane::SecurityAdminOperations;
  PLMIPosCoreSecurityAdmin_OPERATIONS(QUORVANE_ANSWERED_OPERATION)
};
