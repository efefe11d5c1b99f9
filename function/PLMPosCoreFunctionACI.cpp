#include "function/PLMPosCoreFunctionACI.h"

#include "core/CreationAttributes.h"
#include "core/EntityAttributes.h"
#include "core/OutOfMemory.h"
#include "function/FunctionIdentifiers.h"
#include "platform/PLMIPosCoreGroupItemInstance.h"

using quorvane::kEntityNameAttribute;
using quorvane::kFunctionNameAttribute;

HRESULT PLMPosCoreFunctionACI::GetEntityName(ZEBUnicodeString& oName) {
  GetAttributeString(kEntityNameAttribute, oName);
  return S_OK;
}

HRESULT PLMPosCoreFunctionACI::GetFunctionName(ZEBUnicodeString& oName) {
  GetAttributeString(kFunctionNameAttribute, oName);
  return S_OK;
}

HRESULT PLMPosCoreFunctionACI::SetEntityName(const ZEBUnicodeString& iName) {
  SetAttributeString(kEntityNameAttribute, iName);
  return S_OK;
}

HRESULT PLMPosCoreFunctionACI::SetFunctionName(const ZEBUnicodeString& iName) {
  SetAttributeString(kFunctionNameAttribute, iName);
  return S_OK;
}

HRESULT PLMPosCoreFunctionACI::ReservedFunctionACIOperation1() {
  return E_NOTIMPL;
}

HRESULT PLMPosCoreFunctionACI::ReservedFunctionACIOperation2() {
  return E_NOTIMPL;
}

HRESULT PLMPosCoreFunctionACI::Clone(const ZEBUnicodeString& iName,
                                     PLMIPosCoreFunctionACI_var& oClone) {
  // A deleted function ACI has no values to give its clone.
  if (!ZEBVar<ZEBIPLMClientCoreReference>::Attach(GetReferenceFacet())) return E_FAIL;
  // Unset or unreadable values read as empty texts, which leave the clone's attributes unset.
  ZEBUnicodeString entityName;
  ZEBUnicodeString functionName;
  GetAttributeString(kEntityNameAttribute, entityName);
  GetAttributeString(kFunctionNameAttribute, functionName);
  // The clone's identifiers come from the names again; this one's are not read.
  const quorvane::FunctionIdentifiers identifiers =
      quorvane::ResolveFunctionIdentifiers(entityName, functionName);
  if (identifiers.resolved == E_OUTOFMEMORY) return E_OUTOFMEMORY;  // nothing made
  ZEBUnicodeString description;
  ZEBUnicodeString userFunction;
  ZEBUnicodeString conditionRequired;
  GetAttributeString(quorvane::kDescriptionAttribute, description);
  // The two flags go over as the stored texts.
  GetAttributeString(quorvane::kUserFunctionAttribute, userFunction);
  GetAttributeString(quorvane::kConditionRequiredAttribute, conditionRequired);

  const quorvane::CreationAttributes attributes = {
      {quorvane::kExternalIdAttribute, iName},
      {quorvane::kIdAttribute, iName},
      {kEntityNameAttribute, entityName},
      {kFunctionNameAttribute, functionName},
      {quorvane::kEntityIdentifierAttribute, identifiers.entity},
      {quorvane::kFunctionIdentifierAttribute, identifiers.function},
      {quorvane::kDescriptionAttribute, description},
      {quorvane::kUserFunctionAttribute, userFunction},
      {quorvane::kConditionRequiredAttribute, conditionRequired},
  };
  ZEBBaseUnknown_var made;
  const HRESULT created =
      CreateReferenceOfType(quorvane::kFunctionACIType, attributes.Names(), attributes.Values(),
                            IID_PLMIPosCoreFunctionACI, made);
  if (!made) return E_FAIL;  // the handle stays as passed
  oClone.CastTo(made);
  if (!oClone) return E_FAIL;
  int access = -1;
  GetAccess(access);  // an unreadable access goes over as -1, written "Undefined"
  const HRESULT written = oClone->SetAccess(access);
  return quorvane::OutOfMemoryOr(created, written);  // a clone without its values is no success
}

HRESULT PLMPosCoreFunctionACI::ListInstancesOfItem(ZEBListValZEBBaseUnknown_var& oInstances) {
  return ListUsingInstancesAs(IID_PLMIPosCoreGroupItemInstance, oInstances);
}
