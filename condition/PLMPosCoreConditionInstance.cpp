/*
 * Links a condition instance to the condition it instantiates and the ACI that aggregates it, and
 * keeps its type as a name.
 */
#include "condition/PLMPosCoreConditionInstance.h"

HRESULT PLMPosCoreConditionInstance::GetCondition(PLMIPosCoreCondition_var& oCondition) {
  ZEBBaseUnknown_var condition;
  GetInstanceOfAs(IID_PLMIPosCoreCondition, condition);
  if (condition) oCondition.CastTo(condition);
  return S_OK;
}

HRESULT PLMPosCoreConditionInstance::GetACI(PLMIPosCoreACI_var& oACI) {
  // An instance has one aggregating reference; the handle says whether it is an ACI.
  if (ZEBBaseUnknown_var owner = GetOwnerReference()) oACI.CastTo(owner);
  return S_OK;
}

HRESULT PLMPosCoreConditionInstance::GetType(int& oType) {
  return ReadCode("V_type", quorvane::kConditionTypeCodes, oType);
}

HRESULT PLMPosCoreConditionInstance::SetType(const int& iType) {
  // 4, for example, is written as "Undefined", which GetType then reads as -1 with E_FAIL.
  return WriteCode("V_type", quorvane::kConditionTypeCodes, iType);
}
