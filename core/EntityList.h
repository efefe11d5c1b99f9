// Lists of client-core entities that the client core fills: each element holds one reference,
// released when the list goes.
#pragma once

#include <utility>

#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBPLMClientCore.h"

namespace quorvane {

class OwnedEntities {
 public:
  OwnedEntities() = default;
  OwnedEntities(const OwnedEntities&) = delete;
  OwnedEntities& operator=(const OwnedEntities&) = delete;
  // NOLINTNEXTLINE(bugprone-exception-escape): positions within 1..Size() throw nothing
  ~OwnedEntities() {
    for (int position = 1; position <= entities_.Size(); ++position) {
      ReadAhead(position + kReadAhead);
      if (ZEBIPLMClientCoreSpecializedEntity* entity = entities_[position]) entity->Release();
    }
  }

  // For the client core to fill.
  ZEBListPtrZEBIPLMClientCoreSpecializedEntity& Fill() noexcept { return entities_; }
  const ZEBListPtrZEBIPLMClientCoreSpecializedEntity& List() const noexcept { return entities_; }
  int Size() const noexcept { return entities_.Size(); }
  ZEBIPLMClientCoreSpecializedEntity* operator[](int position) const { return entities_[position]; }
  // The element's reference, handed over: the list no longer holds it. A walk that is done with
  // each element as it goes lets it go while it is still at hand.
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> Take(int position) {
    ZEBIPLMClientCoreSpecializedEntity*& element = entities_.At(position);
    return ZEBVar<ZEBIPLMClientCoreSpecializedEntity>::Attach(std::exchange(element, nullptr));
  }
  // Adds an element, with a reference of its own.
  void Add(ZEBIPLMClientCoreSpecializedEntity* entity) {
    entity->AddRef();
    entities_.Append(entity);
  }

  // A walk over many entities waits on each one's object: asking for the one kReadAhead places
  // on, while this one is worked on, hides most of that wait. Positions outside the list are
  // ignored.
  static constexpr int kReadAhead = 8;
  void ReadAhead(int position) const noexcept {
    if (position >= 1 && position <= entities_.Size()) __builtin_prefetch(entities_[position]);
  }

 private:
  ZEBListPtrZEBIPLMClientCoreSpecializedEntity entities_;
};

// An instance under a reference, with the reference it instantiates (null when it gives none).
struct AggregatedInstance {
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> instance;
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> reference;
};

// The view of a component under iid, as a base handle (null when it does not answer).
inline ZEBBaseUnknown_var QueryAs(ZEBBaseUnknown* component, const IID& iid) {
  void* view = nullptr;
  if (!component || FAILED(component->QueryInterface(iid, &view))) return ZEBBaseUnknown_var();
  return ZEBBaseUnknown_var::Attach(static_cast<ZEBBaseUnknown*>(view));
}

}  // namespace quorvane
