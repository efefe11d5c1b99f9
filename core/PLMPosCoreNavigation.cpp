// Creation and navigation: how the security objects make references, connections and instances
// of named PLM types and walk what they aggregate.
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/AttributeText.h"
#include "core/CreationAttributes.h"
#include "core/EntityAttributes.h"
#include "core/EntityList.h"
#include "core/OutOfMemory.h"
#include "core/PLMPosCoreObject.h"
#include "core/QuorvaneKey.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBPLMClientCoreAttributes.h"
#include "platform/ZEBPLMTypes.h"

using quorvane::OwnedEntities;
using quorvane::QueryAs;

namespace {

// Appends, from the last entity to the first, the view under iid of each that answers and that
// the filter keeps; the list's hold on each entity goes as the walk passes it. E_OUTOFMEMORY, the
// list emptied, when memory ran short for the filter.
HRESULT AppendAnswering(OwnedEntities& entities, const IID& iid, quorvane::ViewFilter filter,
                        ZEBListValZEBBaseUnknown_var& oList) {
  for (int position = entities.Size(); position >= 1; --position) {
    entities.ReadAhead(position - OwnedEntities::kReadAhead);
    const ZEBVar<ZEBIPLMClientCoreSpecializedEntity> entity = entities.Take(position);
    ZEBBaseUnknown_var view = QueryAs(entity.Get(), iid);
    if (!view) continue;
    const HRESULT kept = filter.Keeps(view);
    if (kept == E_OUTOFMEMORY) {
      oList.RemoveAll();
      return E_OUTOFMEMORY;
    }
    if (kept == S_OK) oList.Append(std::move(view));
  }
  return S_OK;
}

// Names the new instance: "PLM_ExternalID" is the given text.
HRESULT NameInstance(ZEBIPLMClientCoreSpecializedEntity* instance, const ZEBUnicodeString& name) {
  const quorvane::CreationAttributes attributes = {{quorvane::kExternalIdAttribute, name}};
  return PLMPosCoreObject::ApplyCreationAttributes(instance, attributes.Names(),
                                                   attributes.Values());
}

// An instance of reference under parent, with its "PLM_ExternalID", in oInstance (null when none
// was made). E_OUTOFMEMORY when memory ran short for making or naming it, else S_OK.
HRESULT Instantiate(ZEBIPLMClientCoreReference* parent,
                    ZEBIPLMClientCoreSpecializedEntity* reference, const ZEBUnicodeString& name,
                    ZEBVar<ZEBIPLMClientCoreSpecializedEntity>& oInstance) {
  const HRESULT created = ZEBCkePLMCoreServices::CreateInstanceFromType(
      nullptr, Quorvane_Key, parent, reference, oInstance.Put(), nullptr, ZEBIType_var(), nullptr,
      0, 0, nullptr);
  const HRESULT result = oInstance ? NameInstance(oInstance.Get(), name) : created;
  return quorvane::OnlyOutOfMemory(result);
}

ZEBIType_var KnowledgeType(const ZEBString& name) {
  ZEBIType_var type;
  ZEBCkePLMNavPublicServices::RetrieveKnowledgeType(name, type);
  return type;
}

// Hands a new entity back as iid once its creation values were applied (with the result given):
// S_OK, E_OUTOFMEMORY when the values could not be written for want of memory, or E_FAIL with a
// null handle when it does not answer.
HRESULT HandBack(HRESULT applied, ZEBIPLMClientCoreSpecializedEntity* entity, const IID& iid,
                 ZEBBaseUnknown_var& oHandle) {
  oHandle = QueryAs(entity, iid);
  if (!oHandle) return E_FAIL;
  return quorvane::OnlyOutOfMemory(applied);
}

// A new reference of the type in oEntity, or null: E_OUTOFMEMORY when memory ran short for
// making it, E_FAIL for any other reason.
HRESULT NewReference(const ZEBString& typeName,
                     ZEBVar<ZEBIPLMClientCoreSpecializedEntity>& oEntity) {
  oEntity = nullptr;
  ZEBIType_var type = KnowledgeType(typeName);
  if (!type) return E_FAIL;
  const HRESULT created = ZEBCkePLMCoreServices::CreateReferenceFromType(
      type.Get(), nullptr, Quorvane_Key, oEntity.Put(), nullptr, 0);
  return oEntity ? S_OK : quorvane::OutOfMemoryOr(created, E_FAIL);
}

// A new reference of the type, apply(entity) writing its creation values, handed back as iid
// (HandBack); without one made, NewReference's result.
template <class Apply>
HRESULT ReferenceHandedBack(const ZEBString& typeName, Apply&& apply, const IID& iid,
                            ZEBBaseUnknown_var& oHandle) {
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> entity;
  if (const HRESULT made = NewReference(typeName, entity); !entity) return made;
  const HRESULT applied = apply(entity.Get());
  return HandBack(applied, entity.Get(), iid, oHandle);
}

// A creation's attribute lists pair each name with a value.
bool Paired(const ZEBListValZEBString& names, const ZEBListValZEBUnicodeString& values) {
  return values.Size() >= names.Size();
}

// The views a removal is given, by the identity of their component, for the same answer as
// searching the list for each child's view: a child's view under the removal's interface is
// asked for only when a given view shares its identity (views of one component share it, and no
// other view does). An open-addressed table (linear probing, at most half full): a child that is
// not among them costs a probe or two, where a sorted list costs a chain of reads that grows with
// the list.
class GivenViews {
 public:
  explicit GivenViews(const ZEBListValZEBBaseUnknown_var& views) {
    std::size_t size = 2;
    while (size < 2 * static_cast<std::size_t>(views.Size())) size *= 2;
    if (views.Size() > 0) slots_.resize(size);
    for (int position = 1; position <= views.Size(); ++position) {
      if (position + kAhead <= views.Size()) __builtin_prefetch(views[position + kAhead].Get());
      ZEBBaseUnknown* view = views[position].Get();
      if (const ZEBBaseUnknown_var identity = QueryAs(view, IID_ZEBBaseUnknown)) {
        std::size_t at = Home(identity.Get());
        while (slots_[at].identity) at = (at + 1) & (slots_.size() - 1);
        slots_[at] = {identity.Get(), view};
      }
    }
  }
  // True when a given view shares the identity and is the view that viewOf gives (asked for only
  // then).
  template <class ViewOf>
  bool Holds(const ZEBBaseUnknown* identity, ViewOf&& viewOf) const {
    if (slots_.empty()) return false;
    ZEBBaseUnknown_var view;
    bool asked = false;
    for (std::size_t at = Home(identity); slots_[at].identity;
         at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at].identity != identity) continue;
      if (!std::exchange(asked, true)) view = viewOf();
      if (view && slots_[at].view == view.Get()) return true;
    }
    return false;
  }

 private:
  static constexpr int kAhead = 8;
  struct Slot {
    const ZEBBaseUnknown* identity = nullptr;  // null: an empty slot
    const ZEBBaseUnknown* view = nullptr;
  };
  // Fibonacci hashing: the high bits of the product, which every bit of the address moves.
  std::size_t Home(const ZEBBaseUnknown* identity) const noexcept {
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(identity));
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15u) >>
                                    (64 - std::countr_zero(slots_.size())));
  }
  std::vector<Slot> slots_;  // a power of two of them, at least two
};

}  // namespace

ZEBBaseUnknown_var PLMPosCoreObject::GetOwnerReference() {
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> entity = SpecializedEntity();
  if (!entity) return nullptr;
  ZEBVar<ZEBIPLMClientCoreEntity> core;
  entity->GetCoreEntity(Quorvane_Key, core.Put());
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> owner;
  if (auto instance = ZEBCast<ZEBIPLMClientCoreInstance>(core)) {
    instance->GetAggregatingReference(owner.Put());
  } else if (auto connection = ZEBCast<ZEBIPLMClientCoreConnection>(core)) {
    connection->GetOwnerReference(owner.Put());
  }
  return QueryAs(owner.Get(), IID_ZEBBaseUnknown);
}

HRESULT PLMPosCoreObject::ListAggregatedInstances(
    std::vector<quorvane::AggregatedInstance>& oInstances) {
  oInstances.clear();
  OwnedEntities children;
  if (ListChildEntities(children.Fill(), ZEBListInstances) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  std::vector<quorvane::AggregatedInstance>& instances = oInstances;
  instances.reserve(static_cast<std::size_t>(children.Size()));
  for (int position = 1; position <= children.Size(); ++position) {
    children.ReadAhead(position + OwnedEntities::kReadAhead);
    quorvane::AggregatedInstance& entry = instances.emplace_back();
    entry.instance = children.Take(position);
    ZEBVar<ZEBIPLMClientCoreEntity> core;
    entry.instance->GetCoreEntity(Quorvane_Key, core.Put());
    if (auto instance = ZEBCast<ZEBIPLMClientCoreInstance>(core)) {
      instance->GetInstanceOf(entry.reference.Put());
    }
  }
  return S_OK;
}

HRESULT PLMPosCoreObject::DeleteInCurrentTransaction(const OwnedEntities& iEntities) {
  if (iEntities.Size() == 0) return S_OK;
  ZEBVar<ZEBIPLMClientCoreTransaction> transaction;
  ZEBPLMClientCore::GetCurrent(transaction.Put());
  if (!transaction) return S_OK;
  // Only a deletion that memory stopped is told: then nothing was deleted.
  return quorvane::OnlyOutOfMemory(transaction->DeleteEntities(iEntities.List()));
}

HRESULT PLMPosCoreObject::ListChildEntities(ZEBListPtrZEBIPLMClientCoreSpecializedEntity& oEntities,
                                            const int& iOption) {
  oEntities.RemoveAll();
  ZEBVar<ZEBIPLMClientCoreReference> reference =
      ZEBVar<ZEBIPLMClientCoreReference>::Attach(GetReferenceFacet());
  if (!reference) return S_OK;
  const int depth = ZEBListDirectChildren;
  const int filter = ZEBListNoFilter;
  return quorvane::OnlyOutOfMemory(reference->ListAggregated(oEntities, depth, iOption, filter));
}

namespace {

// The children of one kind under the extension's reference, as iid, from the last to the first.
HRESULT ListChildrenAs(PLMPosCoreObject& self, int option, const IID& iid,
                       quorvane::ViewFilter filter, ZEBListValZEBBaseUnknown_var& oList) {
  oList.RemoveAll();
  OwnedEntities children;
  if (self.ListChildEntities(children.Fill(), option) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  return AppendAnswering(children, iid, filter, oList);
}

}  // namespace

HRESULT PLMPosCoreObject::ListInstancesAs(const IID& iid, ZEBListValZEBBaseUnknown_var& oList,
                                          quorvane::ViewFilter iFilter) {
  return ListChildrenAs(*this, ZEBListInstances, iid, iFilter, oList);
}

HRESULT PLMPosCoreObject::ListConnectionsAs(const IID& iid, ZEBListValZEBBaseUnknown_var& oList,
                                            quorvane::ViewFilter iFilter) {
  return ListChildrenAs(*this, ZEBListConnections, iid, iFilter, oList);
}

HRESULT PLMPosCoreObject::ListUsingInstancesAs(const IID& iid, ZEBListValZEBBaseUnknown_var& oList,
                                               quorvane::ViewFilter iFilter) {
  oList.RemoveAll();
  auto reference = ZEBVar<ZEBIPLMClientCoreReference>::Attach(GetReferenceFacet());
  if (!reference) return S_OK;
  OwnedEntities instances;
  if (reference->ListUsingInstances(instances.Fill()) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  return AppendAnswering(instances, iid, iFilter, oList);
}

HRESULT PLMPosCoreObject::ListAggregatedReferencesAs(const IID& iid,
                                                     ZEBListValZEBBaseUnknown_var& oList) {
  oList.RemoveAll();
  std::vector<quorvane::AggregatedInstance> instances;
  if (ListAggregatedInstances(instances) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  for (auto entry = instances.rbegin(); entry != instances.rend(); ++entry) {
    if (ZEBBaseUnknown_var view = QueryAs(entry->reference.Get(), iid)) {
      oList.Append(std::move(view));
    }
  }
  return S_OK;
}

HRESULT PLMPosCoreObject::GetInstanceOfAs(const IID& iid, ZEBBaseUnknown_var& oHandle) {
  oHandle = nullptr;
  auto instance = ZEBVar<ZEBIPLMClientCoreInstance>::Attach(GetInstanceFacet());
  if (instance) {
    ZEBVar<ZEBIPLMClientCoreSpecializedEntity> reference;
    instance->GetInstanceOf(reference.Put());
    oHandle = QueryAs(reference.Get(), iid);
  }
  return oHandle ? S_OK : E_FAIL;
}

HRESULT PLMPosCoreObject::AggregateItems(const ZEBListValZEBBaseUnknown_var& iItems,
                                         ZEBListValZEBBaseUnknown_var& oInstances) {
  oInstances.RemoveAll();
  auto reference = ZEBVar<ZEBIPLMClientCoreReference>::Attach(GetReferenceFacet());
  if (!reference) return E_FAIL;
  HRESULT result = S_OK;
  for (int position = iItems.Size(); position >= 1; --position) {
    const ZEBBaseUnknown_var& item = iItems[position];
    if (!ZEBCast<PLMIPosCoreObject>(item)) continue;
    auto entity = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(item);
    if (!entity) continue;
    // The identifier is read through the client core, where a read that memory stopped shows:
    // the item's own GetID answers S_OK whatever the read gave. Unset or unreadable, it is empty.
    ZEBUnicodeString name;
    const HRESULT read =
        ZEBPLMClientCoreAttrMgr(entity.Get(), Quorvane_Key).GetString(quorvane::kIdAttribute, name);
    if (read == E_OUTOFMEMORY) return E_OUTOFMEMORY;  // this one is not begun
    name.Append("_Instance");
    ZEBVar<ZEBIPLMClientCoreSpecializedEntity> instance;
    const HRESULT made = Instantiate(reference.Get(), entity.Get(), name, instance);
    if (!instance) continue;
    result = quorvane::OutOfMemoryOr(made, result);  // made, but not named: nothing is undone
    oInstances.Append(QueryAs(instance.Get(), CLSID_ZEBBaseUnknown));
  }
  return result;
}

HRESULT PLMPosCoreObject::RemoveAggregatedItems(const IID& iid,
                                                const ZEBListValZEBBaseUnknown_var& iInstances) {
  const GivenViews given(iInstances);
  OwnedEntities instances;
  if (ListChildEntities(instances.Fill(), ZEBListInstances) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  OwnedEntities doomed;
  for (int position = instances.Size(); position >= 1; --position) {
    instances.ReadAhead(position - OwnedEntities::kReadAhead);
    // Let go as the walk passes it, while its object is at hand.
    const ZEBVar<ZEBIPLMClientCoreSpecializedEntity> instance = instances.Take(position);
    const ZEBBaseUnknown_var identity = QueryAs(instance.Get(), IID_ZEBBaseUnknown);
    if (identity && given.Holds(identity.Get(), [&] { return QueryAs(instance.Get(), iid); })) {
      doomed.Add(instance.Get());
    }
  }
  return DeleteInCurrentTransaction(doomed);
}

HRESULT PLMPosCoreObject::CreateReferenceOfType(const ZEBString& iType,
                                                const ZEBListValZEBString& iNames,
                                                const ZEBListValZEBUnicodeString& iValues,
                                                const IID& iid, ZEBBaseUnknown_var& oHandle) {
  oHandle = nullptr;
  if (!Paired(iNames, iValues)) return E_FAIL;
  return ReferenceHandedBack(
      iType, [&](auto* entity) { return ApplyCreationAttributes(entity, iNames, iValues); }, iid,
      oHandle);
}

HRESULT PLMPosCoreObject::CreateReferenceOfType(const ZEBString& iType,
                                                quorvane::CreationAttributeList iAttributes,
                                                const IID& iid, ZEBBaseUnknown_var& oHandle) {
  oHandle = nullptr;
  return ReferenceHandedBack(
      iType, [&](auto* entity) { return quorvane::ApplyAttributeValues(entity, iAttributes); }, iid,
      oHandle);
}

HRESULT PLMPosCoreObject::CreateConnectionUnder(const ZEBString& iType,
                                                const ZEBListValZEBString& iNames,
                                                const ZEBListValZEBUnicodeString& iValues,
                                                const IID& iid, ZEBBaseUnknown_var& oHandle) {
  if (!Paired(iNames, iValues)) return E_FAIL;
  auto reference = ZEBVar<ZEBIPLMClientCoreReference>::Attach(GetReferenceFacet());
  if (!reference) return E_FAIL;
  ZEBIType_var type = KnowledgeType(iType);
  if (!type) return E_FAIL;
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> connection;
  const HRESULT created = ZEBCkePLMCoreServices::CreateConnectionFromType(
      type.Get(), nullptr, Quorvane_Key, reference.Get(), connection.Put(), nullptr);
  // The handle keeps what the caller put in it.
  if (!connection) return quorvane::OutOfMemoryOr(created, E_FAIL);
  const HRESULT applied = ApplyCreationAttributes(connection.Get(), iNames, iValues);
  return HandBack(applied, connection.Get(), iid, oHandle);
}

HRESULT PLMPosCoreObject::CreateParentReference(const ZEBString& iType,
                                                const ZEBListValZEBString& iNames,
                                                const ZEBListValZEBUnicodeString& iValues,
                                                const IID& iid, ZEBBaseUnknown_var& oHandle) {
  // Without "PLM_ExternalID" the instance would have no name: nothing is made.
  const int named = iNames.Locate(quorvane::kExternalIdAttribute, 1);
  if (named == 0 || !Paired(iNames, iValues)) return E_FAIL;
  // Only a live reference can be instantiated under the new parent: for anything else the
  // parent would be made without it.
  if (!ZEBVar<ZEBIPLMClientCoreReference>::Attach(GetReferenceFacet())) return E_FAIL;
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> self = SpecializedEntity();
  if (!self) return E_FAIL;
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> parent;
  // The handle keeps what the caller put in it.
  if (const HRESULT made = NewReference(iType, parent); !parent) return made;
  HRESULT result =
      HandBack(ApplyCreationAttributes(parent.Get(), iNames, iValues), parent.Get(), iid, oHandle);
  ZEBVar<ZEBIPLMClientCoreEntity> core;
  HRESULT placed = parent->GetCoreEntity(Quorvane_Key, core.Put());
  if (auto parentReference = ZEBCast<ZEBIPLMClientCoreReference>(core)) {
    ZEBUnicodeString name = iValues[named];
    name.Append("_Instance");
    ZEBVar<ZEBIPLMClientCoreSpecializedEntity> instance;
    placed = Instantiate(parentReference.Get(), self.Get(), name, instance);
  }
  // A parent that memory left without this entity is no success, handed back or not.
  return quorvane::OutOfMemoryOr(placed, result);
}

HRESULT PLMPosCoreObject::ApplyCreationAttributes(ZEBIPLMClientCoreSpecializedEntity* iEntity,
                                                  const ZEBListValZEBString& iNames,
                                                  const ZEBListValZEBUnicodeString& iValues) {
  return quorvane::ApplyAttributeValues(iEntity, iNames, iValues, false);
}
