// The embedded client core's internals: data model, entities and the current session.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "platform/PLMIPosCoreObject.h"
#include "platform/PLMIPosDictionaryServices.h"
#include "platform/PLMIPosPeopleOrganization.h"
#include "platform/ZEBPLMClientCore.h"
#include "platform/ZEBPLMClientCoreAttributes.h"
#include "platform/ZEBPLMTypes.h"
#include "standin/ClientCoreHost.h"
#include "standin/EntityValues.h"
#include "standin/KeyRegistry.h"
#include "standin/ZEBComponent.h"

namespace zeb::standin {

const ZEBMetaClass* StandinMetaClass(const char* lateType) noexcept;

// ---- data model ----

class AttributeObject final : public ZEBComponentImpl<ZEBPLMAttribute> {
 public:
  AttributeObject(const AttributeSpec& spec, int index);
  HRESULT IsMultiValuated() override { return spec_.multiValued ? S_OK : S_FALSE; }
  HRESULT GetAttributeType(AttrTypes& oType) override {
    oType = spec_.type;
    return S_OK;
  }
  const AttributeSpec& Spec() const noexcept { return spec_; }
  int Index() const noexcept { return index_; }
  // False when the attribute has authorized values and the text is not one of them.
  bool Authorizes(const std::string& text) const;
  // "V_usage": changed only through the entity's usage, never through an attribute manager.
  bool UsageOnly() const noexcept { return spec_.name == "V_usage"; }

 private:
  AttributeSpec spec_;
  int index_;
};

class TypeObject final : public ZEBComponentImpl<ZEBIAdpType, ZEBIType, ZEBPLMType> {
 public:
  // base: the type whose attributes come first, inherited; instanceType: for references.
  TypeObject(const TypeSpec& spec, const TypeObject* base, TypeObject* instanceType);
  HRESULT GetTypeName(ZEBString& oName) override {
    oName = spec_.name.c_str();
    return S_OK;
  }
  HRESULT GetAttribute(int iOption, const ZEBString& iName, ZEBPLMAttribute*& oAttribute) override;

  const TypeSpec& Spec() const noexcept { return spec_; }
  const std::vector<ZEBVar<AttributeObject>>& Attributes() const noexcept { return attributes_; }
  AttributeObject* Find(std::string_view name) const noexcept;
  TypeObject* InstanceType() const noexcept { return instanceType_.Get(); }
  bool DeclaresCollection(const std::string& name) const;
  const ZEBMetaClass* EntityMetaClass() const noexcept { return entityMeta_; }
  // What the values of the type's entities share.
  TypeValues& SharedValues() const noexcept { return sharedValues_; }

 private:
  // An open-addressed table of the attributes by name, made once with the type: a slot holds
  // the hash of a name and the attribute's index plus one (zero for an empty slot).
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t attribute = 0;
  };
  // The length and three characters, without a loop: enough to tell a type's few attribute names
  // apart, and a collision only costs a probe.
  static std::uint32_t HashOf(std::string_view name) noexcept {
    if (name.empty()) return 0;
    const auto at = [&](std::size_t position) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(name[position]));
    };
    return static_cast<std::uint32_t>(name.size()) << 24 ^ at(name.size() - 1) << 16 ^
           at(name.size() / 2) << 8 ^ at(name.size() > 2 ? 2 : 0);
  }
  // The high bits of the hash, spread by a Fibonacci multiplication: FNV's low bits depend on the
  // low bits of the characters only.
  std::uint32_t FirstSlot(std::uint32_t hash) const noexcept {
    return (hash * 2654435769u) >> slotShift_;
  }
  void MakeSlots();

  TypeSpec spec_;
  std::vector<ZEBVar<AttributeObject>> attributes_;  // inherited ones first
  std::vector<Slot> slots_;                          // a power of two of them
  std::uint32_t slotMask_ = 0;
  int slotShift_ = 31;
  std::size_t inheritedCount_ = 0;
  ZEBVar<TypeObject> instanceType_;
  const ZEBMetaClass* entityMeta_;
  mutable TypeValues sharedValues_;
};

// ---- entities ----

struct SessionState;
// The contract's opaque records of an entity and of an entity opened under a key registration.
using EntityNode = ::ZEBPLMClientCoreEntityData;
using CoreHolder = ::ZEBPLMClientCoreOpenedEntity;

// An entity as a reference aggregates or instantiates it: what a walk over them reads.
struct Member {
  EntityNode* node;  // null: a hole where a deleted member was
  ZEBIPLMClientCoreSpecializedEntity* view;
  ZEBBaseUnknown* principal;
  EntityKind kind;
};

// The members of a reference in creation order, side by side in one block, so that a walk touches
// no other entity than those it hands out. Each member knows its place (the field given). A
// removal leaves a hole that walks skip, and the list closes its holes once they are half of it:
// a removal costs constant time.
class Members {
 public:
  explicit Members(std::uint32_t EntityNode::*place) noexcept : place_(place) {}

  // False when memory cannot be had.
  bool Add(EntityNode& node) noexcept;
  void Remove(const EntityNode& node) noexcept;
  void Clear() noexcept {
    members_.clear();
    holes_ = 0;
  }
  std::size_t Count() const noexcept { return members_.size() - holes_; }
  template <class Visit>
  void ForEach(Visit&& visit) const {
    const std::size_t count = members_.size();
    for (std::size_t at = 0; at < count; ++at) {
      if (at + kAhead < count) {
        const Member& next = members_[at + kAhead];
        __builtin_prefetch(next.view);
        __builtin_prefetch(next.principal);
      }
      if (members_[at].node) visit(members_[at]);
    }
  }
  static constexpr std::size_t kAhead = 8;

 private:
  void CloseHoles() noexcept;

  std::uint32_t EntityNode::*place_;
  std::vector<Member> members_;
  std::size_t holes_ = 0;
};

// The targets of one link collection of a connection, in their order. Its positions are read and
// removed one at a time (the contract has no other removal), so a removal must not move what
// follows it: the targets sit in one block around a gap, the removed places, which a removal or an
// insertion moves to where it happens. A walk that removes from the last position to the first
// then moves each target at most once. Iterating the collection closes the gap first.
class LinkCollection {
 public:
  std::size_t size() const noexcept { return slots_.size() - gapLength_; }
  bool empty() const noexcept { return size() == 0; }
  EntityNode* operator[](std::size_t at) const noexcept {
    return slots_[at < gapAt_ ? at : at + gapLength_];
  }
  // Takes the target at the place out and gives it.
  EntityNode* Remove(std::size_t at) noexcept {
    MoveGapTo(at);
    return slots_[gapAt_ + gapLength_++];
  }
  // Room for one more target, so that the insertion after it cannot fail; throws std::bad_alloc.
  void MakeRoomForOne() {
    if (gapLength_ == 0 && slots_.size() == slots_.capacity()) {
      slots_.reserve(slots_.empty() ? 4 : 2 * slots_.size());
    }
  }
  // Inserts the target at the place (size() appends it); room was made for it.
  void Insert(std::size_t at, EntityNode* target) noexcept {
    if (gapLength_ == 0) {
      slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(at), target);
      return;
    }
    MoveGapTo(at);
    slots_[at] = target;
    gapAt_ = --gapLength_ == 0 ? 0 : at + 1;
  }
  void push_back(EntityNode* target) {
    MakeRoomForOne();
    Insert(size(), target);
  }
  // The targets side by side, the gap closed (without allocating).
  std::vector<EntityNode*>::iterator begin() noexcept { return Closed().begin(); }
  std::vector<EntityNode*>::iterator end() noexcept { return Closed().end(); }
  void erase(std::vector<EntityNode*>::iterator first,
             std::vector<EntityNode*>::iterator last) noexcept {
    slots_.erase(first, last);  // the iterators come from a closed collection
  }
  // Visits the targets in their order, gap or not.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    for (std::size_t at = 0; at < gapAt_; ++at) visit(slots_[at]);
    for (std::size_t at = gapAt_ + gapLength_; at < slots_.size(); ++at) visit(slots_[at]);
  }

 private:
  // Moves the targets between the gap and the place across it, so that the gap starts there.
  void MoveGapTo(std::size_t at) noexcept {
    const auto slots = slots_.begin();
    const auto length = static_cast<std::ptrdiff_t>(gapLength_);
    const auto from = static_cast<std::ptrdiff_t>(gapAt_);
    const auto to = static_cast<std::ptrdiff_t>(at);
    if (gapLength_ != 0 && to < from) {
      std::move_backward(slots + to, slots + from, slots + from + length);
    } else if (gapLength_ != 0 && to > from) {
      std::move(slots + from + length, slots + to + length, slots + from);
    }
    gapAt_ = at;
  }
  std::vector<EntityNode*>& Closed() noexcept {
    if (gapLength_ != 0) {
      MoveGapTo(size());
      slots_.resize(size());  // shrinks: allocates nothing
      gapAt_ = gapLength_ = 0;
    }
    return slots_;
  }

  std::vector<EntityNode*> slots_;
  std::size_t gapAt_ = 0;      // where the gap starts, among the targets; 0 without a gap
  std::size_t gapLength_ = 0;  // how many places it holds
};

// A map that takes no block before its first entry: most entities are neither a connection nor
// a connection's target. It answers what the client core asks of its std::map or unordered_map;
// an empty one hands out the iterators of one empty map, shared and never changed.
template <class Map>
class MadeOnFirstUse {
 public:
  using iterator = typename Map::iterator;
  using const_iterator = typename Map::const_iterator;

  iterator begin() noexcept { return map_ ? map_->begin() : Empty().begin(); }
  iterator end() noexcept { return map_ ? map_->end() : Empty().end(); }
  const_iterator begin() const noexcept { return map_ ? map_->cbegin() : Empty().cbegin(); }
  const_iterator end() const noexcept { return map_ ? map_->cend() : Empty().cend(); }
  std::size_t size() const noexcept { return map_ ? map_->size() : 0; }
  template <class Key>
  iterator find(const Key& key) {
    return map_ ? map_->find(key) : end();
  }
  template <class Key>
  const_iterator find(const Key& key) const {
    return map_ ? const_iterator(map_->find(key)) : end();
  }
  // These may throw std::bad_alloc, as the map's own do.
  template <class Key>
  typename Map::mapped_type& operator[](const Key& key) {
    return Made()[key];
  }
  template <class Key, class... Arguments>
  std::pair<iterator, bool> try_emplace(const Key& key, Arguments&&... arguments) {
    return Made().try_emplace(key, std::forward<Arguments>(arguments)...);
  }
  void erase(iterator at) noexcept { map_->erase(at); }
  template <class Key>
  void erase(const Key& key) noexcept {
    if (map_) map_->erase(key);
  }
  // Gives the block back.
  void clear() noexcept { map_.reset(); }

 private:
  static Map& Empty() noexcept {
    static Map empty;
    return empty;
  }
  Map& Made() {
    if (!map_) map_ = std::make_unique<Map>();
    return *map_;
  }

  std::unique_ptr<Map> map_;
};

// The live entities of a session in creation order, linked through the entities themselves: an
// entity joins and leaves it without an allocation.
class SessionEntities {
 public:
  class Iterator {
   public:
    explicit Iterator(EntityNode* at) noexcept : at_(at) {}
    EntityNode* operator*() const noexcept { return at_; }
    Iterator& operator++() noexcept;
    bool operator==(const Iterator&) const = default;

   private:
    EntityNode* at_;
  };

  Iterator begin() const noexcept { return Iterator(first_); }
  Iterator end() const noexcept { return Iterator(nullptr); }
  std::size_t size() const noexcept { return count_; }
  void push_back(EntityNode& node) noexcept;
  void erase(EntityNode& node) noexcept;

 private:
  EntityNode* first_ = nullptr;
  EntityNode* last_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace zeb::standin

// The data of one entity, held inside its specialized component. Relations between entities are
// plain pointers: the session holds every live entity, and deletion cuts all relations first.
struct ZEBPLMClientCoreEntityData {
  zeb::standin::SessionState* session = nullptr;  // null once deleted
  std::uint64_t sessionSerial = 0;                // the session it was made in, even once deleted
  zeb::standin::EntityId id = 0;                  // its number in that session
  ZEBVar<zeb::standin::TypeObject> type;
  ZEBBaseUnknown* principal = nullptr;
  ZEBIPLMClientCoreSpecializedEntity* view = nullptr;
  ZEBILinkableObject* linkable = nullptr;
  zeb::standin::EntityValues values;

  zeb::standin::EntityNode* parent = nullptr;
  std::uint32_t inParent = 0;  // its place among its parent's children
  bool doomed = false;         // in a deletion's closure, and deleted since
  zeb::standin::Members children{&zeb::standin::EntityNode::inParent};  // instances and connections
  zeb::standin::EntityNode* instanceOf = nullptr;
  std::uint32_t inUsing = 0;  // its place among its reference's instances
  zeb::standin::Members usingInstances{&zeb::standin::EntityNode::inUsing};
  zeb::standin::MadeOnFirstUse<std::map<std::string, zeb::standin::LinkCollection>>
      links;  // a connection's link collections
  zeb::standin::MadeOnFirstUse<std::unordered_map<zeb::standin::EntityNode*, int>>
      linkedFrom;  // connection -> occurrences
  // Its neighbours among the session's live entities (SessionEntities).
  zeb::standin::EntityNode* previousInSession = nullptr;
  zeb::standin::EntityNode* nextInSession = nullptr;
  // The next entity of the closure of the deletion under way, which walks it without a list of
  // its own.
  zeb::standin::EntityNode* nextDoomed = nullptr;
  // The entity's first core view; each leads to the next, one per key registration that opened
  // one, oldest first. They live as long as the entity's object, which destroys them.
  zeb::standin::CoreHolder* cores = nullptr;

  bool Deleted() const noexcept { return session == nullptr; }
  zeb::standin::EntityKind Kind() const noexcept { return type->Spec().kind; }
  const std::string& Package() const noexcept { return type->Spec().package; }
};

namespace zeb::standin {

// Stores a text value; an empty text leaves the attribute without a value.
inline void StoreText(EntityNode& node, const AttributeObject& attribute,
                      const ZEBUnicodeString& text) {
  node.values.SetText(attribute.Index(), text);
}

// The body's result, or E_OUTOFMEMORY when a copy it makes finds no memory: the client core's
// operations and exported functions throw nothing, and each makes its copies before it changes
// anything. Nothing else is thrown in them; were it, E_UNEXPECTED.
template <class Body>
HRESULT OrOutOfMemory(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace zeb::standin

// Implemented by every core view: the core entity of one entity as one key registration opened
// it.
class ZEBPLMClientCoreOpenedEntity {
 public:
  virtual ~ZEBPLMClientCoreOpenedEntity() = default;
  zeb::standin::EntityNode* Node() const noexcept { return node_; }
  const zeb::standin::KeyGrant& Grant() const noexcept { return grant_; }
  // Its ZEBIPLMClientCoreEntity view (no reference added).
  virtual ZEBIPLMClientCoreEntity* EntityView() noexcept = 0;
  // The entity's next core view, of a younger registration, or null.
  ZEBPLMClientCoreOpenedEntity* NextCore() const noexcept { return nextCore_; }
  void SetNextCore(ZEBPLMClientCoreOpenedEntity* next) noexcept { nextCore_ = next; }

 protected:
  zeb::standin::EntityNode* node_ = nullptr;
  zeb::standin::KeyGrant grant_;

 private:
  ZEBPLMClientCoreOpenedEntity* nextCore_ = nullptr;
};

namespace zeb::standin {

// Implemented by every specialized entity object.
class EntityHolder {
 public:
  virtual ~EntityHolder() {
    for (CoreHolder* core = node_.cores; core;) delete std::exchange(core, core->NextCore());
  }
  EntityNode& Node() noexcept { return node_; }

 protected:
  EntityNode node_;
};

// The entity of one of the client core's own views, or null for any other object: a
// specialized entity, its linkable view, a core entity or a core view of a kind. Found by the
// object's exact class, without a dynamic_cast.
EntityNode* NodeOf(ZEBIPLMClientCoreSpecializedEntity* entity) noexcept;
EntityNode* NodeOf(ZEBILinkableObject* entity) noexcept;
EntityNode* NodeOf(ZEBIPLMClientCoreEntity* core) noexcept;
EntityNode* NodeOf(ZEBIPLMClientCoreReference* core) noexcept;
// The same for any interface of an entity's objects (for the host API).
EntityNode* NodeOfAny(ZEBBaseUnknown* object) noexcept;

// The core view of the entity that the key opens now, made on the first request: the view of the
// oldest live registration of the key for the entity's package. E_ACCESSDENIED with null when the
// key opens no such registration, E_OUTOFMEMORY with null when memory cannot be had. The entity
// may be deleted.
HRESULT OpenCore(EntityNode& node, const ZEBUnicodeString& key, CoreHolder*& core) noexcept;

// The session's state.
struct SessionState {
  std::uint64_t serial = 0;  // unique per session of the process
  std::unordered_map<std::string, ZEBVar<TypeObject>> types;
  SessionEntities entities;  // each holds the session's reference on its object
  ZEBVar<ZEBIPLMClientCoreTransaction> transaction;
  bool transactionCurrent = true;
  ZEBVar<PLMIPosDictionaryServices> dictionary;
  EntityId lastEntityId = 0;
  std::vector<DeletionCall> deletions;
  std::vector<UsageChange> usageChanges;
  std::unordered_set<std::string> withdrawnTypes;  // out of the knowledge-type lookup
};

// The open session, or null.
SessionState* CurrentSession() noexcept;

TypeObject* FindType(SessionState& session, const std::string& name) noexcept;
// A new entity of the type (not yet placed under a parent), or null when memory cannot be had.
EntityNode* MakeEntity(SessionState& session, TypeObject& type) noexcept;
bool PlaceUnder(EntityNode& child, EntityNode& parent) noexcept;
bool MakeInstanceOf(EntityNode& instance, EntityNode& reference) noexcept;
// Deletes the entities (null and deleted ones are skipped) and what goes with them, in one step;
// appends the ids of the deleted entities to *deleted when given. All or nothing: E_OUTOFMEMORY,
// nothing deleted, when there is no room for the ids; nothing else allocates, so without ids it
// cannot fail.
HRESULT DeleteEntities(EntityNode* const* roots, std::size_t count,
                       std::vector<EntityId>* deleted = nullptr) noexcept;
// Deletes every entity of the session, the end of a session; allocates nothing.
void DeleteEverything(SessionState& session) noexcept;

// The session's own components; null when memory cannot be had.
ZEBIPLMClientCoreTransaction* NewTransaction(SessionState& session) noexcept;
PLMIPosDictionaryServices* NewDictionary(const DictionarySpec& spec) noexcept;
ZEBBaseUnknown* NewSecurityManager() noexcept;
// Makes the session the current one, or ends it: its transaction then refuses every call.
void OpenSession(SessionState& session) noexcept;
void CloseSession(SessionState& session) noexcept;

// The checks of a call on an entity through what a key registration opened: E_ZEB_ENTITY_DELETED
// for a deleted entity, E_ACCESSDENIED once the registration is gone.
HRESULT CheckOpen(const EntityNode& node, const KeyGrant& grant) noexcept;
// The same checks for a key given now, and E_INVALIDARG when there is no entity; *grant, when
// given, receives what the key opens.
HRESULT CheckAccess(const EntityNode* node, const ZEBUnicodeString& key,
                    KeyGrant* grant = nullptr) noexcept;

}  // namespace zeb::standin
