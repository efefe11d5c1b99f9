#include "function/PLMPosCoreFunctionACI.h"

#include "core/CreationAttributes.h"
#include "core/EntityAttributes.h"
#include "core/OutOfMemory.h"
#include "function/FunctionIdentifiers.h"
#include "platform/PLMIPosCoreGroupItemInstance.h"

using quorvane::kEntityNameAttribute;
using quorvane::kFunctionNameAttribute;

HRESULT PLMPosCoreFunctionACI::GetEntityName(ZEBUnicodeString& oName) {
  return quorvane::OnlyOutOfMemory(GetAttributeString(kEntityNameAttribute, oName));
}

HRESULT PLMPosCoreFunctionACI::GetFunctionName(ZEBUnicodeString& oName) {
  return quorvane::OnlyOutOfMemory(GetAttributeString(kFunctionNameAttribute, oName));
}

HRESULT PLMPosCoreFunctionACI::SetEntityName(const ZEBUnicodeString& iName) {
  return quorvane::OnlyOutOfMemory(SetAttributeString(kEntityNameAttribute, iName));
}

HRESULT PLMPosCoreFunctionACI::SetFunctionName(const ZEBUnicodeString& iName) {
  return quorvane::OnlyOutOfMemory(SetAttributeString(kFunctionNameAttribute, iName));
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
  // Unset or unreadable values read as empty texts, which leave the clone's attributes unset;
  // values that memory left unread would leave the clone without them, so nothing is made.
  HRESULT read = S_OK;
  const auto readText = [&](const char* name, ZEBUnicodeString& text) {
    read = quorvane::OutOfMemoryOr(GetAttributeString(name, text), read);
  };
  ZEBUnicodeString entityName;
  ZEBUnicodeString functionName;
  readText(kEntityNameAttribute, entityName);
  readText(kFunctionNameAttribute, functionName);
  if (read == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  // The clone's identifiers come from the names again; this one's are not read.
  const quorvane::FunctionIdentifiers identifiers =
      quorvane::ResolveFunctionIdentifiers(entityName, functionName);
  if (identifiers.resolved == E_OUTOFMEMORY) return E_OUTOFMEMORY;  // nothing made
  ZEBUnicodeString description;
  ZEBUnicodeString userFunction;
  ZEBUnicodeString conditionRequired;
  readText(quorvane::kDescriptionAttribute, description);
  // The two flags go over as the stored texts.
  readText(quorvane::kUserFunctionAttribute, userFunction);
  readText(quorvane::kConditionRequiredAttribute, conditionRequired);
  int access = -1;
  read = quorvane::OutOfMemoryOr(GetAccess(access), read);  // unreadable: -1, "Undefined"
  if (read == E_OUTOFMEMORY) return E_OUTOFMEMORY;

  ZEBBaseUnknown_var made;
  const HRESULT created =
      CreateReferenceOfType(quorvane::kFunctionACIType,
                            {
                                {quorvane::kExternalIdAttribute, iName},
                                {quorvane::kIdAttribute, iName},
                                {kEntityNameAttribute, entityName},
                                {kFunctionNameAttribute, functionName},
                                {quorvane::kEntityIdentifierAttribute, identifiers.entity},
                                {quorvane::kFunctionIdentifierAttribute, identifiers.function},
                                {quorvane::kDescriptionAttribute, description},
                                {quorvane::kUserFunctionAttribute, userFunction},
                                {quorvane::kConditionRequiredAttribute, conditionRequired},
                            },
                            IID_PLMIPosCoreFunctionACI, made);
  if (!made) return quorvane::OutOfMemoryOr(created, E_FAIL);  // the handle stays as passed
  oClone.CastTo(made);
  if (!oClone) return E_FAIL;
  const HRESULT written = oClone->SetAccess(access);
  return quorvane::OutOfMemoryOr(created, written);  // a clone without its values is no success
}

HRESULT PLMPosCoreFunctionACI::ListInstancesOfItem(ZEBListValZEBBaseUnknown_var& oInstances) {
  return quorvane::OnlyOutOfMemory(
      ListUsingInstancesAs(IID_PLMIPosCoreGroupItemInstance, oInstances));
}
