#include "aci/PLMPosCoreACIOperations.h"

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
  self.ListInstancesAs(IID_PLMIPosCoreConditionInstance, oInstances, typeIs);
  return S_OK;
}

HRESULT ACIOperations::AddCondition(PLMPosCoreObject& self, const ZEBBaseUnknown_var& iCondition,
                                    const int& iType, PLMIPosCoreConditionInstance_var& oInstance) {
  ZEBListValZEBBaseUnknown_var made;
  const HRESULT aggregated = self.AggregateItems(ListOf(iCondition), made);
  if (made.Size() == 0) return S_OK;  // nothing made: the handle stays as passed
  void* view = nullptr;
  const HRESULT answered = made[1]->QueryInterface(IID_PLMIPosCoreConditionInstance, &view);
  oInstance = PLMIPosCoreConditionInstance_var::Attach(
      SUCCEEDED(answered)
          ? static_cast<PLMIPosCoreConditionInstance*>(static_cast<ZEBBaseUnknown*>(view))
          : nullptr);
  // An instance that memory left without its name or its type is not a success; nothing is
  // undone.
  if (!oInstance) return OnlyOutOfMemory(answered);
  // The instance exists before its type is written; a failed write is not reported.
  oInstance->SetType(iType);
  return OnlyOutOfMemory(aggregated);
}

HRESULT ACIOperations::RemoveConditionInstance(PLMPosCoreObject& self,
                                               const ZEBBaseUnknown_var& iInstance) {
  self.RemoveAggregatedItems(IID_PLMIPosCoreConditionInstance, ListOf(iInstance));
  return S_OK;
}

HRESULT ACLOperations::ListItems(PLMPosCoreObject& self, const IID& iInterface,
                                 ZEBListValZEBBaseUnknown_var& oItems) {
  self.ListAggregatedReferencesAs(iInterface, oItems);
  return S_OK;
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
  OwnedEntities doomed;
  for (const AggregatedInstance& entry : self.ListAggregatedInstances()) {
    if (QueryAs(entry.reference.Get(), IID_ZEBBaseUnknown) == item) {
      doomed.Add(entry.instance.Get());
    }
  }
  PLMPosCoreObject::DeleteInCurrentTransaction(doomed);
  return S_OK;
}

}  // namespace quorvane
