#include "aci/PLMPosCoreACIOperations.h"

#include <vector>

#include "core/ListFilter.h"
#include "core/OutOfMemory.h"
#include "platform/PLMIPosCoreObject.h"

namespace quorvane {
namespace {

ZEBListValZEBBaseUnknown_var ListOf(const ZEBBaseUnknown_var& handle) {
  ZEBListValZEBBaseUnknown_var list;
  list.Append(handle);
  return list;
}

}  // namespace

HRESULT ACIOperations::GetACL(PLMPosCoreObject& /*self*/, PLMIPosCoreACL_var& /*oACL*/) {
  return S_OK;
}

HRESULT ACIOperations::ListConditionInstances(PLMPosCoreObject& self,
                                              ZEBListValZEBBaseUnknown_var& oInstances,
                                              const int& iType) {
  const CodeFilter typeIs(iType, &PLMIPosCoreConditionInstance::GetType);
  return OnlyOutOfMemory(
      self.ListInstancesAs(IID_PLMIPosCoreConditionInstance, oInstances, typeIs));
}

HRESULT ACIOperations::AddCondition(PLMPosCoreObject& self, const ZEBBaseUnknown_var& iCondition,
                                    const int& iType, PLMIPosCoreConditionInstance_var& oInstance) {
  ZEBListValZEBBaseUnknown_var made;
  const HRESULT aggregated = self.AggregateItems(ListOf(iCondition), made);
  if (made.Size() == 0) return OnlyOutOfMemory(aggregated);  // the handle stays as passed
  void* view = nullptr;
  const HRESULT answered = made[1]->QueryInterface(IID_PLMIPosCoreConditionInstance, &view);
  oInstance = PLMIPosCoreConditionInstance_var::Attach(
      SUCCEEDED(answered)
          ? static_cast<PLMIPosCoreConditionInstance*>(static_cast<ZEBBaseUnknown*>(view))
          : nullptr);
  // An instance that memory left without its name or its type is not a success; nothing is
  // undone.
  if (!oInstance) return OnlyOutOfMemory(answered);
  // The instance exists before its type is written; a failed write is not reported, unless
  // memory ran short for it.
  return OutOfMemoryOr(oInstance->SetType(iType), OnlyOutOfMemory(aggregated));
}

HRESULT ACIOperations::RemoveConditionInstance(PLMPosCoreObject& self,
                                               const ZEBBaseUnknown_var& iInstance) {
  return OnlyOutOfMemory(
      self.RemoveAggregatedItems(IID_PLMIPosCoreConditionInstance, ListOf(iInstance)));
}

HRESULT ACLOperations::ListItems(PLMPosCoreObject& self, const IID& iInterface,
                                 ZEBListValZEBBaseUnknown_var& oItems) {
  return OnlyOutOfMemory(self.ListAggregatedReferencesAs(iInterface, oItems));
}

HRESULT ACLOperations::AddItems(PLMPosCoreObject& self,
                                const ZEBListValZEBBaseUnknown_var& iItems) {
  ZEBListValZEBBaseUnknown_var made;  // the new instances are not handed back
  // An instance that memory left without its name is not a success; nothing is undone.
  return OnlyOutOfMemory(self.AggregateItems(iItems, made));
}

HRESULT ACLOperations::AddItem(PLMPosCoreObject& self, const ZEBBaseUnknown_var& iItem) {
  return AddItems(self, ListOf(iItem));
}

HRESULT ACLOperations::RemoveItem(PLMPosCoreObject& self, const ZEBBaseUnknown_var& iItem) {
  if (!ZEBCast<PLMIPosCoreObject>(iItem)) return E_FAIL;
  // The item's own entity, not an equal identifier: its component's base view.
  const ZEBBaseUnknown_var item = QueryAs(iItem.Get(), IID_ZEBBaseUnknown);
  std::vector<AggregatedInstance> instances;
  if (self.ListAggregatedInstances(instances) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  OwnedEntities doomed;
  for (const AggregatedInstance& entry : instances) {
    if (QueryAs(entry.reference.Get(), IID_ZEBBaseUnknown) == item) {
      doomed.Add(entry.instance.Get());
    }
  }
  return PLMPosCoreObject::DeleteInCurrentTransaction(doomed);
}

}  // namespace quorvane
