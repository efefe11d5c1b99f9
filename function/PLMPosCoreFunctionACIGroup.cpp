/*
 * Lists, adds and removes the instances that stand for items in a group, and can place the group
 * itself under a newly made ACI group. Adding wraps items in instances aggregated under this
 * object; listing and removal address those instances through one shared interface, so what
 * listing hands out can be passed to removal. Client core results are narrowed to memory shortage,
 * so callers must look at the returned handles and lists to learn what happened.
 */
#include "function/PLMPosCoreFunctionACIGroup.h"

#include "aci/PLMPosCoreACIOperations.h"
#include "core/CreationAttributes.h"
#include "core/EntityAttributes.h"
#include "core/OutOfMemory.h"

HRESULT PLMPosCoreFunctionACIGroup::ListItemInstances(ZEBListValZEBBaseUnknown_var& oInstances) {
  return quorvane::OnlyOutOfMemory(ListInstancesAs(IID_PLMIPosCoreGroupItemInstance, oInstances));
}

HRESULT PLMPosCoreFunctionACIGroup::AddItems(const ZEBListValZEBBaseUnknown_var& iItems) {
  // Placing items in a group is placing them in an ACL: one instance each.
  return quorvane::ACLOperations::AddItems(*this, iItems);
}

HRESULT PLMPosCoreFunctionACIGroup::AddItem(const ZEBBaseUnknown_var& iItem,
                                            PLMIPosCoreGroupItemInstance_var& oInstance) {
  ZEBListValZEBBaseUnknown_var items;
  items.Append(iItem);
  ZEBListValZEBBaseUnknown_var made;
  // The result is not tested first, because an instance can exist even when memory ran short for
  // naming or placing it; the caller then gets both the handle and E_OUTOFMEMORY.
  const HRESULT aggregated = AggregateItems(items, made);  // what it made tells, and memory
  // The list counts from 1, so made[1] is the single instance; an empty list leaves oInstance as
  // passed.
  if (made.Size() > 0) oInstance.CastTo(made[1]);
  return quorvane::OnlyOutOfMemory(aggregated);
}

HRESULT PLMPosCoreFunctionACIGroup::RemoveItemInstances(
    const ZEBListValZEBBaseUnknown_var& iInstances) {
  return quorvane::OnlyOutOfMemory(
      RemoveAggregatedItems(IID_PLMIPosCoreGroupItemInstance, iInstances));
}

HRESULT PLMPosCoreFunctionACIGroup::ReservedACIGroupOperation1(
    PLMIPosCoreACIGroup_var& /*ioUnused*/) {
  return S_OK;
}

HRESULT PLMPosCoreFunctionACIGroup::ReservedACIGroupOperation2(
    PLMIPosCoreACIGroup_var& /*ioUnused*/) {
  return S_OK;
}

HRESULT PLMPosCoreFunctionACIGroup::CreateACIGroup(const ZEBUnicodeString& iName,
                                                   PLMIPosCoreACIGroup_var& oACIGroup) {
  // With iName "Sales", both attributes of the new group hold "Sales", and this group's instance
  // under it is named "Sales_Instance".
  const quorvane::CreationAttributes attributes = {{quorvane::kExternalIdAttribute, iName},
                                                   {quorvane::kIdAttribute, iName}};
  ZEBBaseUnknown_var made;
  const HRESULT created = CreateParentReference("PLMPosACIGroupRef", attributes.Names(),
                                                attributes.Values(), IID_PLMIPosCoreACIGroup, made);
  // Testing the handle instead of the result still hands over a group that was made before memory
  // ran short.
  if (made) oACIGroup.CastTo(made);
  return quorvane::OnlyOutOfMemory(created);
}
