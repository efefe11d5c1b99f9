// The class table and the binding table of the library: what it declares to the component
// runtime. Registration follows the order of the binding table.
#pragma once

#include "aci/PLMPosCoreACIGroup.h"
#include "aci/PLMPosCoreAuthACI.h"
#include "aci/PLMPosCoreAuthorization.h"
#include "admin/PLMPosCoreSecurityAdmin.h"
#include "condition/PLMPosCoreCondition.h"
#include "condition/PLMPosCoreConditionInstance.h"
#include "function/PLMPosCoreFunctionACI.h"
#include "function/PLMPosCoreFunctionACIGroup.h"
#include "function/PLMPosCoreFunctionACIInstance.h"
#include "platform/PLMIPosCoreACI.h"
#include "platform/PLMIPosCoreACIGroup.h"
#include "platform/PLMIPosCoreACL.h"
#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosCoreAuthorization.h"
#include "platform/PLMIPosCoreCondition.h"
#include "platform/PLMIPosCoreConditionInstance.h"
#include "platform/PLMIPosCoreFunctionACI.h"
#include "platform/PLMIPosCoreFunctionACIGroup.h"
#include "platform/PLMIPosCoreGroup.h"
#include "platform/PLMIPosCoreGroupItem.h"
#include "platform/PLMIPosCoreGroupItemInstance.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"

// The data extensions: (class, late type of the entities it extends).
#define QUORVANE_DATA_EXTENSIONS(X)                                \
  X(PLMPosCoreACIGroup, "PCCMemPLMPosACIGroupRef")                 \
  X(PLMPosCoreAuthACI, "PCCMemPLMPosAuthACIRef")                   \
  X(PLMPosCoreAuthorization, "PCCMemPLMPosAuthorizationCnx")       \
  X(PLMPosCoreCondition, "PCCMemPLMPosConditionRef")               \
  X(PLMPosCoreConditionInstance, "PCCMemPLMPosConditionInst")      \
  X(PLMPosCoreFunctionACI, "PCCMemPLMPosFunctionACIRef")           \
  X(PLMPosCoreFunctionACIGroup, "PCCMemPLMPosFunctionACIGroupRef") \
  X(PLMPosCoreFunctionACIInstance, "PCCMemPLMPosFunctionACIInst")

// The TIE bindings, in registration order: (class, interface). Each is served by the adapter
// TIE_<interface><class> and the exported factory CreateTIE<interface><class>.
#define QUORVANE_TIE_BINDINGS(X)                               \
  X(PLMPosCoreACIGroup, PLMIPosCoreACI)                        \
  X(PLMPosCoreACIGroup, PLMIPosCoreACIGroup)                   \
  X(PLMPosCoreACIGroup, PLMIPosCoreObject)                     \
  X(PLMPosCoreAuthACI, PLMIPosCoreACL)                         \
  X(PLMPosCoreAuthACI, PLMIPosCoreAuthACI)                     \
  X(PLMPosCoreAuthACI, PLMIPosCoreObject)                      \
  X(PLMPosCoreAuthorization, PLMIPosCoreAuthorization)         \
  X(PLMPosCoreAuthorization, PLMIPosCoreObject)                \
  X(PLMPosCoreCondition, PLMIPosCoreCondition)                 \
  X(PLMPosCoreCondition, PLMIPosCoreObject)                    \
  X(PLMPosCoreConditionInstance, PLMIPosCoreConditionInstance) \
  X(PLMPosCoreConditionInstance, PLMIPosCoreObject)            \
  X(PLMPosCoreFunctionACI, PLMIPosCoreACI)                     \
  X(PLMPosCoreFunctionACI, PLMIPosCoreACL)                     \
  X(PLMPosCoreFunctionACI, PLMIPosCoreFunctionACI)             \
  X(PLMPosCoreFunctionACI, PLMIPosCoreObject)                  \
  X(PLMPosCoreFunctionACI, PLMIPosCoreGroupItem)               \
  X(PLMPosCoreFunctionACIGroup, PLMIPosCoreFunctionACIGroup)   \
  X(PLMPosCoreFunctionACIGroup, PLMIPosCoreObject)             \
  X(PLMPosCoreFunctionACIGroup, PLMIPosCoreGroup)              \
  X(PLMPosCoreFunctionACIInstance, PLMIPosCoreObject)          \
  X(PLMPosCoreFunctionACIInstance, PLMIPosCoreGroupItemInstance)

#define QUORVANE_DECLARE_TIE_FACTORY(Class, Interface)                                           \
  extern "C" __attribute__((visibility("default"))) ZEBBaseUnknown* CreateTIE##Interface##Class( \
      ZEBBaseUnknown* object, ZEBBaseUnknown* second) noexcept;
QUORVANE_TIE_BINDINGS(QUORVANE_DECLARE_TIE_FACTORY)
#undef QUORVANE_DECLARE_TIE_FACTORY

// The code extensions, registered after the TIE bindings: (class, the interface it answers
// itself, late type of the components it extends). Each one's metaclass has that interface's as
// its base, and its object-adapter binding is served by the exported factory
// CreateBOA<interface><class>: the administration object answers PLMIPosCoreSecurityAdmin on
// "PLMPosManager" components itself.
#define QUORVANE_CODE_EXTENSIONS(X) \
  X(PLMPosCoreSecurityAdmin, PLMIPosCoreSecurityAdmin, "PLMPosManager")

#define QUORVANE_DECLARE_BOA_FACTORY(Class, Interface, lateType)                                 \
  extern "C" __attribute__((visibility("default"))) ZEBBaseUnknown* CreateBOA##Interface##Class( \
      ZEBBaseUnknown* object, ZEBBaseUnknown* second) noexcept;
QUORVANE_CODE_EXTENSIONS(QUORVANE_DECLARE_BOA_FACTORY)
#undef QUORVANE_DECLARE_BOA_FACTORY
