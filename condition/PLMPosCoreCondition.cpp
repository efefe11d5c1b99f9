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
  return ReadFlag(quorvane::kPreDefinedAttribute, oFlag);
}

HRESULT PLMPosCoreCondition::GetPredicate(ZEBUnicodeString& oPredicate) {
  GetAttributeString(quorvane::kPredicateAttribute,
                     oPredicate);  // emptied first: a failed read shows as empty
  return S_OK;
}

HRESULT PLMPosCoreCondition::SetPreDefined(int iFlag) {
  return WriteFlag(quorvane::kPreDefinedAttribute, iFlag);
}

HRESULT PLMPosCoreCondition::SetPredicate(const ZEBUnicodeString& iPredicate) {
  SetAttributeString(quorvane::kPredicateAttribute, iPredicate);
  return S_OK;
}
