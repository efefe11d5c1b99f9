#include "aci/Grantees.h"

#include <functional>
#include <utility>

#include "core/EntityIdentity.h"
#include "core/EntityList.h"
#include "core/OutOfMemory.h"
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

// Walks the grantees linked now, giving each view under iid to visit; those that do not answer
// are left out. S_OK; E_OUTOFMEMORY when memory ran short for the walk or visit said so, which
// ends it.
template <class Visit>
HRESULT WalkGranteesAs(PLMPosCoreObject& iAuthorization, const IID& iid, Visit&& visit) {
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> entity = iAuthorization.SpecializedEntity();
  if (!entity) return S_OK;
  ZEBPLMClientCoreCnxCollectionMgr walker(entity.Get(), kGranteesCollection, Quorvane_Key);
  for (;;) {
    void* next = nullptr;
    const HRESULT walked = walker.NextTarget(IID_ZEBIPLMClientCoreSpecializedEntity, &next);
    if (walked == E_OUTOFMEMORY) return E_OUTOFMEMORY;
    if (FAILED(walked)) return S_OK;
    const auto target = ZEBVar<ZEBIPLMClientCoreSpecializedEntity>::Attach(
        static_cast<ZEBIPLMClientCoreSpecializedEntity*>(static_cast<ZEBBaseUnknown*>(next)));
    if (ZEBBaseUnknown_var view = ViewOf(target.Get(), iid)) {
      if (visit(std::move(view)) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
    }
  }
}

}  // namespace

HRESULT ListGranteesAs(PLMPosCoreObject& iAuthorization, const IID& iid,
                       ZEBListValZEBBaseUnknown_var& oList) {
  oList.RemoveAll();
  const HRESULT walked = WalkGranteesAs(iAuthorization, iid, [&](ZEBBaseUnknown_var view) {
    oList.Append(std::move(view));
    return S_OK;
  });
  if (walked == E_OUTOFMEMORY) oList.RemoveAll();  // a list is handed out whole or not at all
  return walked;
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

HRESULT GranteeIdentity::Read(PLMIPosObject& grantee, ZEBUnicodeString& text) {
  text.Reset();
  const HRESULT result = grantee.GetIdentifier(text);  // a failure gives the empty one
  identifier = text.Str();
  // The grantee keeps its base view alive.
  entity = EntityBesideIdentifier(&grantee, identifier).Get();
  return result == E_OUTOFMEMORY ? E_OUTOFMEMORY : S_OK;
}

void GranteeIdentities::Reserve(std::size_t count) {
  const std::size_t entries = entries_.size() + count;
  entries_.reserve(entries);
  // Identifiers are mostly shorter than this; longer ones make the texts grow as they come.
  constexpr std::size_t kUsualLength = 16;
  texts_.reserve(texts_.size() + count * kUsualLength);
  if (2 * entries > slots_.size()) Rehash(entries);
}

void GranteeIdentities::Rehash(std::size_t entries) {
  std::size_t size = 16;
  while (size < 2 * entries) size *= 2;
  slots_.assign(size, 0);
  Index(0);
}

void GranteeIdentities::Index(std::size_t from) noexcept {
  const std::size_t mask = slots_.size() - 1;
  // A table larger than the caches waits on each entry's first slot: the slots of the entries
  // a few places on are asked for meanwhile.
  constexpr std::size_t kAhead = 8;
  for (std::size_t at = from; at < entries_.size(); ++at) {
    if (at + kAhead < entries_.size()) {
      __builtin_prefetch(&slots_[entries_[at + kAhead].hash & mask], 1);
    }
    std::size_t slot = entries_[at].hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(at + 1);
  }
}

std::size_t GranteeIdentities::Keep(const GranteeIdentity& identity) {
  const std::size_t hash = std::hash<std::string_view>{}(identity.identifier) ^
                           std::hash<const void*>{}(identity.entity);
  const std::size_t offset = texts_.size();
  texts_.append(identity.identifier);
  entries_.push_back({hash, offset, identity.identifier.size(), identity.entity});
  return hash;
}

HRESULT GranteeIdentities::Add(PLMIPosObject& grantee) {
  GranteeIdentity identity;
  if (identity.Read(grantee, read_) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  if (2 * (entries_.size() + 1) > slots_.size()) Rehash(2 * (entries_.size() + 1));
  // Kept before it is looked up, so that only the table changes after the last allocation; a
  // grantee already among them leaves its copy unindexed.
  const std::size_t hash = Keep(identity);
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const Entry& entry = entries_[slots_[slot] - 1];
    if (entry.hash == hash && IdentityOf(entry) == identity) return S_FALSE;
  }
  slots_[slot] = static_cast<std::uint32_t>(entries_.size());
  return S_OK;
}

HRESULT GranteeIdentities::AddLinked(PLMPosCoreObject& iAuthorization, std::size_t others) {
  int linked = 0;
  if (const auto connection =
          ZEBVar<ZEBIPLMClientCoreConnection>::Attach(iAuthorization.GetConnectionFacet())) {
    connection->CountTargets(kGranteesCollection, Quorvane_Key, linked);  // 0 when it cannot tell
  }
  Reserve(static_cast<std::size_t>(linked) + others);
  const std::size_t first = entries_.size();
  // Gathered side by side first, then indexed in one pass: a grantee linked twice is indexed
  // twice, which a lookup does not tell from once.
  const HRESULT walked =
      WalkGranteesAs(iAuthorization, IID_PLMIPosGrantee, [this](const ZEBBaseUnknown_var& view) {
        const auto grantee = ZEBCast<PLMIPosObject>(view);
        if (!grantee) return S_OK;
        GranteeIdentity identity;
        if (identity.Read(*grantee.Get(), read_) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
        Keep(identity);
        return S_OK;
      });
  if (walked == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  if (2 * (entries_.size() + others) > slots_.size()) {
    Rehash(entries_.size() + others);
  } else {
    Index(first);
  }
  return S_OK;
}

}  // namespace quorvane
