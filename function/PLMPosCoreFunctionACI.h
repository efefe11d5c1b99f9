// PLMPosCoreFunctionACI: the data extension of function ACIs, which grant an access on one
// function of one dictionary entity.
//
// A function ACI names its entity and function ("V_entity_name", "V_function_name"), keeps their
// dictionary identifiers as texts ("V_entity", "V_function", written only when one is made or
// cloned), carries an access ("V_access", the access code of aci/PLMPosCoreAccess.h) and seven
// yes/no flags (function/FunctionACIFlags.h). It answers the ACI and ACL operations, and stands
// in function ACI groups through its instances there.
#pragma once

#include "aci/PLMPosCoreACIOperations.h"
#include "aci/PLMPosCoreAccess.h"
#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"
#include "function/FunctionACIFlags.h"
#include "platform/PLMIPosCoreFunctionACI.h"

namespace quorvane {

// The PLM type of new function ACIs.
inline constexpr const char* kFunctionACIType = "PLMPosFunctionACIRef";
inline constexpr const char* kEntityNameAttribute = "V_entity_name";
inline constexpr const char* kFunctionNameAttribute = "V_function_name";
// The dictionary identifiers' texts (function/FunctionIdentifiers.h).
inline constexpr const char* kEntityIdentifierAttribute = "V_entity";
inline constexpr const char* kFunctionIdentifierAttribute = "V_function";

}  // namespace quorvane

class PLMPosCoreFunctionACI
    : public PLMPosCoreAccessOperations<
          PLMPosCoreACLOperations<PLMPosCoreACIOperations<PLMPosCoreObject>>> {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreFunctionACI)

  // ---- PLMIPosCoreFunctionACI ----
  // The names as texts, empty when unset. Setting a name leaves its identifier as it was. All
  // return S_OK whatever the client core gave.
  HRESULT GetEntityName(ZEBUnicodeString& oName);
  HRESULT GetFunctionName(ZEBUnicodeString& oName);
  HRESULT SetEntityName(const ZEBUnicodeString& iName);
  HRESULT SetFunctionName(const ZEBUnicodeString& iName);

  QUORVANE_FUNCTION_ACI_FLAGS(QUORVANE_FLAG_OPERATIONS)

  // Reserved: E_NOTIMPL, nothing done.
  HRESULT ReservedFunctionACIOperation1();
  HRESULT ReservedFunctionACIOperation2();

  // A new function ACI whose "PLM_ExternalID" and "V_id" are the name, with this one's names,
  // identifiers resolved again from them, description, user-function and condition-required
  // flags and access; the other five flags and what lies under this one are not taken over.
  // E_FAIL, handle as passed, when nothing answering PLMIPosCoreFunctionACI was made or this one
  // is deleted; E_OUTOFMEMORY, handle set, when memory ran short for writing the clone's values.
  HRESULT Clone(const ZEBUnicodeString& iName, PLMIPosCoreFunctionACI_var& oClone);

  // ---- PLMIPosCoreGroupItem ----
  // The instances of this function ACI wherever they are aggregated, as
  // PLMIPosCoreGroupItemInstance, in the reverse of the client core's order. S_OK.
  HRESULT ListInstancesOfItem(ZEBListValZEBBaseUnknown_var& oInstances);
};
