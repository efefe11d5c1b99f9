/*
 * Answers the two ends of an aggregated instance, its owner and its item, by narrowing an untyped
 * handle only when there is one.
 */
#include "function/PLMPosCoreFunctionACIInstance.h"

#include "platform/PLMIPosCoreGroup.h"
#include "platform/PLMIPosCoreGroupItem.h"

HRESULT PLMPosCoreFunctionACIInstance::GetGroup(PLMIPosCoreGroup_var& oGroup) {
  if (ZEBBaseUnknown_var owner = GetOwnerReference()) oGroup.CastTo(owner);
  return S_OK;
}

HRESULT PLMPosCoreFunctionACIInstance::GetItem(PLMIPosCoreGroupItem_var& oItem) {
  ZEBBaseUnknown_var item;
  GetInstanceOfAs(IID_PLMIPosCoreGroupItem, item);
  if (item) oItem.CastTo(item);
  return S_OK;
}
