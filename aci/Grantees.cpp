#include "aci/Grantees.h"

#include <utility>

#include "core/QuorvaneKey.h"
#include "platform/ZEBPLMClientCore.h"
#include "platform/ZEBPLMClientCoreAttributes.h"

namespace quorvane {
namespace {

// The view of an entity under iid, as the client core gives it, or null.
ZEBBaseUnknown_var ViewOf(ZEBIPLMClientCoreSpecializedEntity* entity, const IID& iid) {
  void* view = nullptr;
  if (!entity || FAILED(entity->GetView(iid, &view)) || !view) return nullptr;
  return ZEBBaseUnknown_var::Attach(static_cast<ZEBBaseUnknown*>(view));
}

}  // namespace

HRESULT ListGranteesAs(PLMPosCoreObject& iAuthorization, const IID& iid,
                       ZEBListValZEBBaseUnknown_var& oList) {
  oList.RemoveAll();
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> entity = iAuthorization.SpecializedEntity();
  if (!entity) return S_OK;
  ZEBPLMClientCoreCnxCollectionMgr walker(entity.Get(), kGranteesCollection, Quorvane_Key);
  for (;;) {
    void* next = nullptr;
    const HRESULT walked = walker.NextTarget(IID_ZEBIPLMClientCoreSpecializedEntity, &next);
    if (walked == E_OUTOFMEMORY) {
      oList.RemoveAll();  // a list is handed out whole or not at all
      return E_OUTOFMEMORY;
    }
    if (FAILED(walked)) break;
    const auto target = ZEBVar<ZEBIPLMClientCoreSpecializedEntity>::Attach(
        static_cast<ZEBIPLMClientCoreSpecializedEntity*>(static_cast<ZEBBaseUnknown*>(next)));
    if (ZEBBaseUnknown_var view = ViewOf(target.Get(), iid)) oList.Append(std::move(view));
  }
  return S_OK;
}

HRESULT LinkGrantees(PLMPosCoreObject& iAuthorization,
                     const ZEBListValZEBBaseUnknown_var& iGrantees) {
  auto connection =
      ZEBVar<ZEBIPLMClientCoreConnection>::Attach(iAuthorization.GetConnectionFacet());
  if (!connection) return S_OK;
  const ZEBUnicodeString collection(kGranteesCollection);
  for (int position = iGrantees.Size(); position >= 1; --position) {
    const auto entity = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(iGrantees[position]);
    const auto linkable =
        ZEBCast<ZEBILinkableObject>(ViewOf(entity.Get(), IID_ZEBIPLMClientCoreSpecializedEntity));
    if (!linkable) continue;
    // A failed link is skipped; one that memory stopped ends the walk, those linked staying.
    if (connection->AddTarget(collection, linkable.Get(), 0, Quorvane_Key) == E_OUTOFMEMORY) {
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

}  // namespace quorvane
