#include "function/PLMPosCoreFunctionACI.h"

#include <iterator>

#include "core/OutOfMemory.h"
#include "function/FunctionIdentifiers.h"
#include "platform/PLMIPosCoreGroupItemInstance.h"

namespace {

constexpr const char* kEntityName = "V_entity_name";
constexpr const char* kFunctionName = "V_function_name";

}  // namespace

HRESULT PLMPosCoreFunctionACI::GetEntityName(ZEBUnicodeString& oName) {
  GetAttributeString(kEntityName, oName);
  return S_OK;
}

HRESULT PLMPosCoreFunctionACI::GetFunctionName(ZEBUnicodeString& oName) {
  GetAttributeString(kFunctionName, oName);
  return S_OK;
}

HRESULT PLMPosCoreFunctionACI::SetEntityName(const ZEBUnicodeString& iName) {
  SetAttributeString(kEntityName, iName);
  return S_OK;
}

HRESULT PLMPosCoreFunctionACI::SetFunctionName(const ZEBUnicodeString& iName) {
  SetAttributeString(kFunctionName, iName);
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
  GetAttributeString(kEntityName, entityName);
  GetAttributeString(kFunctionName, functionName);
  // The clone's identifiers come from the names again; this one's are not read.
  const quorvane::FunctionIdentifiers identifiers =
      quorvane::ResolveFunctionIdentifiers(entityName, functionName);
  ZEBUnicodeString description;
  ZEBUnicodeString userFunction;
  ZEBUnicodeString conditionRequired;
  GetAttributeString("V_description", description);
  // The two flags go over as the stored texts.
  GetAttributeString("V_user_function", userFunction);
  GetAttributeString("V_cond_required", conditionRequired);

  const struct {
    const char* name;
    const ZEBUnicodeString& value;
  } attributes[] = {
      {"PLM_ExternalID", iName},
      {"V_id", iName},
      {kEntityName, entityName},
      {kFunctionName, functionName},
      {"V_entity", identifiers.entity},
      {"V_function", identifiers.function},
      {"V_description", description},
      {"V_user_function", userFunction},
      {"V_cond_required", conditionRequired},
  };
  ZEBListValZEBString names;
  ZEBListValZEBUnicodeString values;
  names.Reserve(static_cast<int>(std::size(attributes)));
  values.Reserve(static_cast<int>(std::size(attributes)));
  for (const auto& attribute : attributes) {
    names.Append(attribute.name);
    values.Append(attribute.value);
  }

  ZEBBaseUnknown_var made;
  const HRESULT created = CreateReferenceOfType("PLMPosFunctionACIRef", names, values,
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
