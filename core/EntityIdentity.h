// What a removal or a lookup matches security objects, members and grantees by: their
// identifier texts, compared exactly. An empty identifier identifies nothing but its own entity,
// so that objects made without an identifier never stand for one another.
//
//   const auto given = EntityIdentity::Of(authorization, &PLMIPosCoreAuthorization::GetID);
//   if (EntityIdentity::Of(other, &PLMIPosCoreAuthorization::GetID) == given) ...
//
// Identities hash, so a set of them answers "is this one among those" in constant time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/EntityList.h"
#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBString.h"

namespace quorvane {

// What tells an entity apart beside its identifier: nothing, unless the identifier is empty; then
// the entity itself, its component's base view.
inline ZEBBaseUnknown_var EntityBesideIdentifier(ZEBBaseUnknown* component,
                                                 std::string_view identifier) {
  return identifier.empty() ? QueryAs(component, IID_ZEBBaseUnknown) : ZEBBaseUnknown_var();
}

class EntityIdentity {
 public:
  // The identity of a component (any of its views) that gives the identifier.
  EntityIdentity(ZEBBaseUnknown* component, const ZEBUnicodeString& identifier)
      : identifier_(identifier.Str()), entity_(EntityBesideIdentifier(component, identifier_)) {}

  // The identity of the component that a view belongs to, with the identifier it reads.
  template <class I>
  static EntityIdentity Of(const ZEBVar<I>& view, HRESULT (I::*read)(ZEBUnicodeString&)) {
    ZEBUnicodeString identifier;
    const HRESULT result = (view.Get()->*read)(identifier);  // a failure gives the empty one
    EntityIdentity identity(view.Get(), identifier);
    identity.outOfMemory_ = result == E_OUTOFMEMORY;
    return identity;
  }

  // True when memory ran short for reading the identifier: the identity then tells nothing.
  bool OutOfMemory() const noexcept { return outOfMemory_; }

  friend bool operator==(const EntityIdentity& a, const EntityIdentity& b) {
    return a.identifier_ == b.identifier_ && a.entity_ == b.entity_;
  }

  struct Hash {
    std::size_t operator()(const EntityIdentity& identity) const noexcept {
      return std::hash<std::string>{}(identity.identifier_) ^
             std::hash<const void*>{}(identity.entity_.Get());
    }
  };

 private:
  std::string identifier_;
  ZEBBaseUnknown_var entity_;  // null unless the identifier is empty
  bool outOfMemory_ = false;
};

using EntityIdentities = std::unordered_set<EntityIdentity, EntityIdentity::Hash>;

}  // namespace quorvane
