/*
 * Keeps a condition's predicate and pre-defined flag as attributes of its entity, read and written
 * through inherited helpers, and finds its instances through a list filtered by type.
 */
#include "condition/PLMPosCoreCondition.h"

#include "core/ListFilter.h"
#include "core/OutOfMemory.h"
#include "platform/PLMIPosCoreConditionInstance.h"

HRESULT PLMPosCoreCondition::ListConditionInstances(ZEBListValZEBBaseUnknown_var& oInstances,
                                                    const int& iType) {
  // The filter compares iType with each instance's GetType; -1 filters nothing, so instances whose
  // type reads as -1 cannot be listed alone.
  const quorvane::CodeFilter typeIs(iType, &PLMIPosCoreConditionInstance::GetType);
  return quorvane::OnlyOutOfMemory(
      ListUsingInstancesAs(IID_PLMIPosCoreConditionInstance, oInstances, typeIs));
}

HRESULT PLMPosCoreCondition::GetPreDefined(int& oFlag) {
  return ReadFlag(quorvane::kPreDefinedAttribute, oFlag);
}

HRESULT PLMPosCoreCondition::GetPredicate(ZEBUnicodeString& oPredicate) {
  // Emptied first: a failed read shows as empty.
  return quorvane::OnlyOutOfMemory(GetAttributeString(quorvane::kPredicateAttribute, oPredicate));
}

HRESULT PLMPosCoreCondition::SetPreDefined(int iFlag) {
  // A flag of 2, for example, clears the attribute, and GetPreDefined then gives -1.
  return WriteFlag(quorvane::kPreDefinedAttribute, iFlag);
}

HRESULT PLMPosCoreCondition::SetPredicate(const ZEBUnicodeString& iPredicate) {
  return quorvane::OnlyOutOfMemory(SetAttributeString(quorvane::kPredicateAttribute, iPredicate));
}
