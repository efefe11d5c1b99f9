// Handles of the security interfaces, declared before the interfaces themselves so that the
// operation lists can name each other's handles.
#pragma once

#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBLists.h"
#include "platform/ZEBString.h"

// Forward declarations and handle aliases that let the interface headers name each other's handles
// without including each other. An incomplete class is enough for a handle reference in a
// parameter list. Code that creates, copies, resets or destroys a handle calls AddRef or Release
// on the interface, so it must include that interface's own header.
class PLMIPosCoreObject;
class PLMIPosCoreACI;
class PLMIPosCoreACL;
class PLMIPosCoreACIGroup;
// This one and PLMIPosCoreAuthorization refer to each other, through CreateAuthorization and
// GetAuthACI.
class PLMIPosCoreAuthACI;
class PLMIPosCoreAuthorization;
class PLMIPosCoreCondition;
class PLMIPosCoreConditionInstance;
class PLMIPosCoreFunctionACI;
class PLMIPosCoreGroupItem;
class PLMIPosCoreFunctionACIGroup;
class PLMIPosCoreGroup;
class PLMIPosCoreGroupItemInstance;
class PLMIPosCoreSecurityAdmin;

using PLMIPosCoreObject_var = ZEBVar<PLMIPosCoreObject>;
using PLMIPosCoreACI_var = ZEBVar<PLMIPosCoreACI>;
using PLMIPosCoreACL_var = ZEBVar<PLMIPosCoreACL>;
using PLMIPosCoreACIGroup_var = ZEBVar<PLMIPosCoreACIGroup>;
using PLMIPosCoreAuthACI_var = ZEBVar<PLMIPosCoreAuthACI>;
using PLMIPosCoreAuthorization_var = ZEBVar<PLMIPosCoreAuthorization>;
using PLMIPosCoreCondition_var = ZEBVar<PLMIPosCoreCondition>;
using PLMIPosCoreConditionInstance_var = ZEBVar<PLMIPosCoreConditionInstance>;
using PLMIPosCoreFunctionACI_var = ZEBVar<PLMIPosCoreFunctionACI>;
using PLMIPosCoreGroupItem_var = ZEBVar<PLMIPosCoreGroupItem>;
using PLMIPosCoreFunctionACIGroup_var = ZEBVar<PLMIPosCoreFunctionACIGroup>;
using PLMIPosCoreGroup_var = ZEBVar<PLMIPosCoreGroup>;
using PLMIPosCoreGroupItemInstance_var = ZEBVar<PLMIPosCoreGroupItemInstance>;
using PLMIPosCoreSecurityAdmin_var = ZEBVar<PLMIPosCoreSecurityAdmin>;
