// PLMPosCoreSecurityAdmin: the security administration object, a code extension of the
// "PLMPosManager" component. It answers PLMIPosCoreSecurityAdmin itself (no adapter) and creates
// authorization ACIs, function ACIs, function ACI groups and conditions by name. It holds
// nothing and never looks for an existing entity of the same name.
#pragma once

#include "core/ExtensionClass.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"

#define QUORVANE_DECLARE_OVERRIDE(name, parameters, arguments) HRESULT name parameters override;

class PLMPosCoreSecurityAdmin final : public PLMIPosCoreSecurityAdmin {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreSecurityAdmin)

 public:
  PLMIPosCoreSecurityAdmin_OPERATIONS(QUORVANE_DECLARE_OVERRIDE)
};

#undef QUORVANE_DECLARE_OVERRIDE
