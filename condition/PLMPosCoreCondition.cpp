#include "condition/PLMPosCoreCondition.h"

#include "core/ListFilter.h"
#include "platform/PLMIPosCoreConditionInstance.h"

HRESULT PLMPosCoreCondition::ListConditionInstances(ZEBListValZEBBaseUnknown_var& oInstances,
                                                    const int& iType) {
  const quorvane::CodeFilter typeIs(iType, &PLMIPosCoreConditionInstance::GetType);
  ListUsingInstancesAs(IID_PLMIPosCoreConditionInstance, oInstances, typeIs);
  return S_OK;
}

HRESULT PLMPosCoreCondition::GetPreDefined(int& oFlag) {
  return ReadFlag("V_pre_defined", oFlag);
}

HRESULT PLMPosCoreCondition::GetPredicate(ZEBUnicodeString& oPredicate) {
  GetAttributeString("V_predicate", oPredicate);  // emptied first: a failed read shows as empty
  return S_OK;
}

HRESULT PLMPosCoreCondition::SetPreDefined(int iFlag) {
  return WriteFlag("V_pre_defined", iFlag);
}

HRESULT PLMPosCoreCondition::SetPredicate(const ZEBUnicodeString& iPredicate) {
  SetAttributeString("V_predicate", iPredicate);
  return S_OK;
}
