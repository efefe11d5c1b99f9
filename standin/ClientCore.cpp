// The embedded client core: data model, entities, the transaction, the dictionary and the host
// API that opens a session.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "standin/ClientCoreInternal.h"
#include "standin/KeyRegistry.h"
#include "standin/ModelerKeys.h"
#include "standin/RuntimeInternal.h"

namespace zeb::standin {

const ZEBMetaClass* StandinMetaClass(const char* lateType) noexcept {
  return fct_RetrieveMetaObject(lateType, TypeOfClass_Implementation, nullptr, lateType,
                                "ZEBPLMClientCore", ZEB_METACLASS_REVISION);
}

namespace {

SessionState* gCurrentSession = nullptr;

template <class T>
ZEBVar<T> Adopt(T* made) {
  if (!made) throw std::bad_alloc();
  return ZEBVar<T>::Attach(made);
}

// Hands out a counted pointer.
template <class I>
I* Share(I* pointer) noexcept {
  if (pointer) pointer->AddRef();
  return pointer;
}

}  // namespace

SessionState* CurrentSession() noexcept {
  return gCurrentSession;
}

// ---- data model ----

AttributeObject::AttributeObject(const AttributeSpec& spec, int index)
    : ZEBComponentImpl(StandinMetaClass("ZEBPLMAttributeObject")), spec_(spec), index_(index) {}

bool AttributeObject::Authorizes(const std::string& text) const {
  return spec_.authorizedValues.empty() ||
         std::find(spec_.authorizedValues.begin(), spec_.authorizedValues.end(), text) !=
             spec_.authorizedValues.end();
}

TypeObject::TypeObject(const TypeSpec& spec, const TypeObject* base, TypeObject* instanceType)
    : ZEBComponentImpl(StandinMetaClass("ZEBPLMTypeObject")),
      spec_(spec),
      instanceType_(instanceType),
      entityMeta_(StandinMetaClass(spec.lateType.c_str())) {
  auto add = [this](const AttributeSpec& attribute) {
    for (const auto& declared : attributes_) {
      if (declared->Spec().name == attribute.name) {
        throw std::invalid_argument("attribute declared twice: " + attribute.name);
      }
    }
    const int index = static_cast<int>(attributes_.size());
    attributes_.push_back(Adopt(new AttributeObject(attribute, index)));
  };
  if (base) {
    for (const auto& attribute : base->attributes_) add(attribute->Spec());
  }
  inheritedCount_ = attributes_.size();
  for (const AttributeSpec& attribute : spec.attributes) add(attribute);
  MakeSlots();
  for (const auto& attribute : attributes_) {
    const auto& authorized = attribute->Spec().authorizedValues;
    sharedValues_.known.emplace_back(authorized.begin(), authorized.end());
  }
}

void TypeObject::MakeSlots() {
  int bits = 1;
  while ((std::size_t{1} << bits) < 2 * attributes_.size()) ++bits;
  slots_.assign(std::size_t{1} << bits, Slot{});
  slotMask_ = static_cast<std::uint32_t>(slots_.size() - 1);
  slotShift_ = 32 - bits;
  for (std::size_t index = 0; index < attributes_.size(); ++index) {
    const std::uint32_t hash = HashOf(attributes_[index]->Spec().name);
    std::uint32_t at = FirstSlot(hash);
    while (slots_[at].attribute != 0) at = (at + 1) & slotMask_;
    slots_[at] = {hash, static_cast<std::uint32_t>(index + 1)};
  }
}

namespace {

template <class Word>
Word WordAt(const char* text) noexcept {
  Word word;
  std::memcpy(&word, text, sizeof word);
  return word;
}

// Names are short: compared a word at a time in place, the first and the last word overlapping.
bool SameName(std::string_view declared, std::string_view name) noexcept {
  const std::size_t size = name.size();
  if (declared.size() != size) return false;
  const char* a = declared.data();
  const char* b = name.data();
  if (size >= 8 && size <= 16) {
    return WordAt<std::uint64_t>(a) == WordAt<std::uint64_t>(b) &&
           WordAt<std::uint64_t>(a + size - 8) == WordAt<std::uint64_t>(b + size - 8);
  }
  if (size >= 4 && size < 8) {
    return WordAt<std::uint32_t>(a) == WordAt<std::uint32_t>(b) &&
           WordAt<std::uint32_t>(a + size - 4) == WordAt<std::uint32_t>(b + size - 4);
  }
  return declared == name;
}

}  // namespace

AttributeObject* TypeObject::Find(std::string_view name) const noexcept {
  const std::uint32_t hash = HashOf(name);
  for (std::uint32_t at = FirstSlot(hash);; at = (at + 1) & slotMask_) {
    const Slot& slot = slots_[at];
    if (slot.attribute == 0) return nullptr;
    if (slot.hash != hash) continue;
    AttributeObject* attribute = attributes_[slot.attribute - 1].Get();
    if (SameName(attribute->Spec().name, name)) return attribute;
  }
}

HRESULT TypeObject::GetAttribute(int iOption, const ZEBString& iName,
                                 ZEBPLMAttribute*& oAttribute) {
  oAttribute = nullptr;
  AttributeObject* attribute = Find(iName.Str());
  if (!attribute) return E_FAIL;
  const bool inherited = static_cast<std::size_t>(attribute->Index()) < inheritedCount_;
  if (inherited && !(iOption & ZEBAttributeLookupInherited)) return E_FAIL;
  oAttribute = Share<ZEBPLMAttribute>(attribute);
  return S_OK;
}

bool TypeObject::DeclaresCollection(const std::string& name) const {
  return std::find(spec_.linkCollections.begin(), spec_.linkCollections.end(), name) !=
         spec_.linkCollections.end();
}

TypeObject* FindType(SessionState& session, const std::string& name) noexcept {
  auto found = session.types.find(name);
  return found == session.types.end() ? nullptr : found->second.Get();
}

// ---- entities ----

HRESULT CheckOpen(const EntityNode& node, const KeyGrant& grant) noexcept {
  if (node.Deleted()) return E_ZEB_ENTITY_DELETED;
  return grant.IsOpen() ? S_OK : E_ACCESSDENIED;
}

HRESULT CheckAccess(const EntityNode* node, const ZEBUnicodeString& key, KeyGrant* grant) noexcept {
  if (!node) return E_INVALIDARG;
  const KeyGrant opened = GrantFor(node->Package(), key);
  if (grant) *grant = opened;
  return CheckOpen(*node, opened);
}

EntityNode* NodeOfAny(ZEBBaseUnknown* object) noexcept {
  if (!object) return nullptr;
  if (auto* holder = dynamic_cast<EntityHolder*>(object)) return &holder->Node();
  if (auto* holder = dynamic_cast<CoreHolder*>(object)) return holder->Node();
  return nullptr;
}

namespace {

// Room is made first: E_OUTOFMEMORY, nothing appended, when it cannot be had.
HRESULT AppendChildren(const EntityNode& node, ZEBListPtrZEBIPLMClientCoreSpecializedEntity& out,
                       int kinds) {
  try {
    out.Reserve(out.Size() + static_cast<int>(node.children.Count()));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  node.children.ForEach([&](const Member& child) {
    const bool wanted = child.kind == EntityKind::Connection ? (kinds & ZEBListConnections)
                                                             : (kinds & ZEBListInstances);
    if (wanted) out.Append(Share(child.view));
  });
  return S_OK;
}

// The core views of one entity as one key registration opened it: an object of its own identity
// that is part of its entity. It has no count of its own (a reference on it is one on the
// entity) and the entity destroys it, so neither owns the other and a view handed out is never
// one on its way out. It takes no block of the component allocator and no row of the live-object
// table: its entity stands for it. Every call fails once the registration is gone.
template <class KindView>
class CoreObjectBase : public ZEBIPLMClientCoreEntity, public KindView, public CoreHolder {
 public:
  CoreObjectBase(EntityNode& node, const KeyGrant& grant, const char* lateType)
      : meta_(StandinMetaClass(lateType)) {
    node_ = &node;
    grant_ = grant;
  }

  static void* operator new(std::size_t size) noexcept {
    return ::operator new(size, std::nothrow);
  }
  static void operator delete(void* block) noexcept { ::operator delete(block); }

  HRESULT QueryInterface(const IID& iid, void** oPointer) override {
    if (!oPointer) return E_POINTER;
    *oPointer = nullptr;
    ZEBBaseUnknown* view = nullptr;
    if (iid == IID_ZEBBaseUnknown || iid == CLSID_ZEBBaseUnknown ||
        iid == IID_ZEBIPLMClientCoreEntity) {
      view = EntityView();
    } else if (iid == KindView::ClassId()) {
      view = static_cast<KindView*>(this);
    }
    if (!view) return E_NOINTERFACE;
    AddRef();
    *oPointer = view;
    return S_OK;
  }
  std::uint32_t AddRef() override { return node_->principal->AddRef(); }
  std::uint32_t Release() override { return node_->principal->Release(); }
  const ZEBMetaClass* GetMetaObject() const override {
    return meta_ ? meta_ : ZEBBaseUnknown::MetaObject();
  }
  ZEBIPLMClientCoreEntity* EntityView() noexcept override { return this; }

  HRESULT GetEntityType(ZEBIAdpType*& oType) override {
    oType = nullptr;
    if (HRESULT refused = Check(); FAILED(refused)) return refused;
    oType = Share<ZEBIAdpType>(node_->type.Get());
    return S_OK;
  }
  HRESULT SetUsage(const ZEBUnicodeString& iContext, const ZEBUnicodeString& iUsage,
                   const ZEBPLMClientCoreAuthorizedValue& iNature) override {
    if (HRESULT refused = Check(); FAILED(refused)) return refused;
    AttributeObject* usage = node_->type->Find("V_usage");
    AttributeObject* nature = node_->type->Find("V_nature");
    ZEBUnicodeString natureText;
    if (const HRESULT read = iNature.GetValue(natureText); FAILED(read)) return read;
    if (!usage || !nature || iNature.AttributeName().Str() != "V_nature" ||
        !nature->Authorizes(natureText.Str())) {
      return E_FAIL;
    }
    // The copies and the journal's room first, then both values or neither: then nothing can
    // fail.
    return OrOutOfMemory([&] {
      UsageChange change{node_->id, iContext.Str(), iUsage.Str(), natureText.Str()};
      auto& changes = node_->session->usageChanges;
      changes.reserve(changes.size() + 1);
      node_->values.SetTexts(usage->Index(), iUsage, nature->Index(), natureText);
      changes.push_back(std::move(change));
      return S_OK;
    });
  }
  HRESULT GetSpecializedEntity(ZEBIPLMClientCoreSpecializedEntity*& oEntity) override {
    oEntity = nullptr;
    if (!grant_.IsOpen()) return E_ACCESSDENIED;
    oEntity = Share(node_->view);
    return S_OK;
  }

 protected:
  HRESULT Check() const noexcept { return CheckOpen(*node_, grant_); }

  // The reference the entity is placed under: the one an instance is aggregated under, or the
  // one a connection is made under.
  HRESULT ParentReference(ZEBIPLMClientCoreSpecializedEntity*& oReference) {
    oReference = nullptr;
    if (HRESULT refused = Check(); FAILED(refused)) return refused;
    if (!node_->parent || node_->parent->Deleted()) return E_ZEB_ENTITY_DELETED;
    oReference = Share(node_->parent->view);
    return S_OK;
  }

 private:
  const ZEBMetaClass* meta_;
};

class CoreReference final : public CoreObjectBase<ZEBIPLMClientCoreReference> {
 public:
  CoreReference(EntityNode& node, const KeyGrant& grant)
      : CoreObjectBase(node, grant, "ZEBPLMCoreReference") {}
  HRESULT ListAggregated(ZEBListPtrZEBIPLMClientCoreSpecializedEntity& oEntities, const int& iDepth,
                         const int& iKinds, const int& iFilter) override {
    if (HRESULT refused = Check(); FAILED(refused)) return refused;
    if (iDepth != ZEBListDirectChildren || iFilter != ZEBListNoFilter || iKinds == 0 ||
        (iKinds & ~(ZEBListInstances | ZEBListConnections)) != 0) {
      return E_INVALIDARG;
    }
    return AppendChildren(*node_, oEntities, iKinds);
  }
  HRESULT ListUsingInstances(ZEBListPtrZEBIPLMClientCoreSpecializedEntity& oInstances) override {
    if (HRESULT refused = Check(); FAILED(refused)) return refused;
    try {
      oInstances.Reserve(oInstances.Size() + static_cast<int>(node_->usingInstances.Count()));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;  // nothing appended
    }
    node_->usingInstances.ForEach(
        [&](const Member& instance) { oInstances.Append(Share(instance.view)); });
    return S_OK;
  }
};

class CoreInstance final : public CoreObjectBase<ZEBIPLMClientCoreInstance> {
 public:
  CoreInstance(EntityNode& node, const KeyGrant& grant)
      : CoreObjectBase(node, grant, "ZEBPLMCoreInstance") {}
  HRESULT GetInstanceOf(ZEBIPLMClientCoreSpecializedEntity*& oReference) override {
    oReference = nullptr;
    if (HRESULT refused = Check(); FAILED(refused)) return refused;
    if (!node_->instanceOf) return E_FAIL;
    oReference = Share(node_->instanceOf->view);
    return S_OK;
  }
  HRESULT GetAggregatingReference(ZEBIPLMClientCoreSpecializedEntity*& oReference) override {
    return ParentReference(oReference);
  }
};

class CoreConnection final : public CoreObjectBase<ZEBIPLMClientCoreConnection> {
 public:
  CoreConnection(EntityNode& node, const KeyGrant& grant)
      : CoreObjectBase(node, grant, "ZEBPLMCoreConnection") {}

  HRESULT CountTargets(const ZEBUnicodeString& iCollection, const ZEBUnicodeString& iKey,
                       int& oCount) override {
    LinkCollection* targets = nullptr;
    if (HRESULT refused = Collection(iCollection, iKey, targets); FAILED(refused)) return refused;
    oCount = targets ? static_cast<int>(targets->size()) : 0;
    return S_OK;
  }
  HRESULT GetTarget(const ZEBUnicodeString& iCollection, int iPosition,
                    const ZEBUnicodeString& iKey, ZEBILinkableObject*& oTarget) override {
    oTarget = nullptr;
    LinkCollection* targets = nullptr;
    if (HRESULT refused = Collection(iCollection, iKey, targets); FAILED(refused)) return refused;
    if (!targets || iPosition < 1 || iPosition > static_cast<int>(targets->size())) {
      return E_INVALIDARG;
    }
    oTarget = Share((*targets)[static_cast<std::size_t>(iPosition - 1)]->linkable);
    return S_OK;
  }
  HRESULT RemoveTarget(const ZEBUnicodeString& iCollection, int iPosition,
                       const ZEBUnicodeString& iKey) override {
    LinkCollection* found = nullptr;
    if (HRESULT refused = Collection(iCollection, iKey, found); FAILED(refused)) return refused;
    if (!found || iPosition < 1 || iPosition > static_cast<int>(found->size())) {
      return E_INVALIDARG;
    }
    EntityNode* target = found->Remove(static_cast<std::size_t>(iPosition - 1));
    auto linked = target->linkedFrom.find(node_);  // there while the target is linked
    if (--linked->second == 0) target->linkedFrom.erase(linked);
    return S_OK;
  }
  // E_OUTOFMEMORY, nothing linked, when memory cannot be had for the link.
  HRESULT AddTarget(const ZEBUnicodeString& iCollection, ZEBILinkableObject* iTarget, int iPosition,
                    const ZEBUnicodeString& iKey) override {
    LinkCollection* found = nullptr;
    if (HRESULT refused = Collection(iCollection, iKey, found); FAILED(refused)) return refused;
    EntityNode* target = NodeOf(iTarget);
    if (!target || target->Deleted() || target->session != node_->session) return E_INVALIDARG;
    const int size = found ? static_cast<int>(found->size()) : 0;
    if (iPosition < 0 || iPosition > size + 1) return E_INVALIDARG;
    return OrOutOfMemory([&] {
      auto& targets = node_->links[iCollection.Str()];
      targets.MakeRoomForOne();
      auto [linked, made] = target->linkedFrom.try_emplace(node_, 0);
      // Nothing below allocates.
      targets.Insert(iPosition == 0 ? targets.size() : static_cast<std::size_t>(iPosition - 1),
                     target);
      ++linked->second;
      return S_OK;
    });
  }
  HRESULT GetOwnerReference(ZEBIPLMClientCoreSpecializedEntity*& oReference) override {
    return ParentReference(oReference);
  }

 private:
  // The collection's targets, or null for a collection that holds none yet (found without
  // allocating).
  HRESULT Collection(const ZEBUnicodeString& name, const ZEBUnicodeString& key,
                     LinkCollection*& targets) {
    if (HRESULT refused = Check(); FAILED(refused)) return refused;
    // The key the view was opened with is open while the view is; any other must open the
    // package itself.
    if (IntactKeySerialOf(key) != grant_.KeySerial() && !KeyOpensPackage(node_->Package(), key)) {
      return E_ACCESSDENIED;
    }
    if (!node_->type->DeclaresCollection(name.Str())) return E_INVALIDARG;
    auto found = node_->links.find(name.Str());
    targets = found == node_->links.end() ? nullptr : &found->second;
    return S_OK;
  }
};

// The entity's core view for the registration, made on the first request; null when memory
// cannot be had.
template <class Core>
CoreHolder* MadeCore(EntityNode& node, const KeyGrant& grant) noexcept {
  CoreHolder* last = nullptr;
  for (CoreHolder* core = node.cores; core; core = core->NextCore()) {
    if (core->Grant().Registration() == grant.Registration()) return core;
    last = core;
  }
  auto* core = InjectAllocationFault() ? nullptr : new Core(node, grant);
  if (core && last) {
    last->SetNextCore(core);
  } else if (core) {
    node.cores = core;
  }
  return core;
}

// A specialized entity: the object callers hold, of the entity's late type.
template <class... Roles>
class EntityObject
    : public ZEBComponentImpl<ZEBIPLMClientCoreSpecializedEntity, ZEBILinkableObject, Roles...>,
      public EntityHolder {
 public:
  using Base = ZEBComponentImpl<ZEBIPLMClientCoreSpecializedEntity, ZEBILinkableObject, Roles...>;

  EntityObject(SessionState& session, TypeObject& type) : Base(type.EntityMetaClass()) {
    node_.session = &session;
    node_.sessionSerial = session.serial;
    node_.id = ++session.lastEntityId;
    node_.type = ZEBVar<TypeObject>(&type);
    node_.principal = this->Principal();
    node_.view = this->template As<ZEBIPLMClientCoreSpecializedEntity>();
    node_.linkable = this->template As<ZEBILinkableObject>();
    node_.values.Make(type.SharedValues());
  }

  HRESULT GetCoreEntity(const ZEBUnicodeString& iKey, ZEBIPLMClientCoreEntity*& oCore) override {
    oCore = nullptr;
    if (node_.Deleted()) return E_ZEB_ENTITY_DELETED;
    CoreHolder* core = nullptr;
    if (HRESULT refused = OpenCore(node_, iKey, core); FAILED(refused)) return refused;
    oCore = Share(core->EntityView());
    return S_OK;
  }
  HRESULT GetView(const IID& iid, void** oView) override {
    return this->Principal()->QueryInterface(iid, oView);
  }
  HRESULT GetLinkedEntity(ZEBIPLMClientCoreSpecializedEntity*& oEntity) override {
    oEntity = Share(node_.view);
    return S_OK;
  }
};

// Persons, organizations and projects: they answer the people-organization interfaces and
// PLMIPosCoreObject themselves.
template <class... Roles>
class PeopleObject final : public EntityObject<PLMIPosObject, PLMIPosCoreObject, Roles...> {
 public:
  using EntityObject<PLMIPosObject, PLMIPosCoreObject, Roles...>::EntityObject;

  HRESULT GetIdentifier(ZEBUnicodeString& oIdentifier) override {
    return Text("V_id", oIdentifier);
  }
  HRESULT GetID(ZEBUnicodeString& oID) override { return Text("V_id", oID); }
  HRESULT GetDescription(ZEBUnicodeString& oText) override { return Text("V_description", oText); }
  HRESULT SetDescription(const ZEBUnicodeString& iText) override {
    EntityNode& node = this->Node();
    if (node.Deleted()) return E_ZEB_ENTITY_DELETED;
    AttributeObject* attribute = node.type->Find("V_description");
    if (!attribute) return E_FAIL;
    return OrOutOfMemory([&] {
      StoreText(node, *attribute, iText);
      return S_OK;
    });
  }

 private:
  HRESULT Text(const char* name, ZEBUnicodeString& oText) {
    oText.Reset();
    EntityNode& node = this->Node();
    if (node.Deleted()) return E_ZEB_ENTITY_DELETED;
    AttributeObject* attribute = node.type->Find(name);
    if (!attribute) return E_FAIL;
    return OrOutOfMemory([&] {
      node.values.Get(attribute->Index(), oText);
      return S_OK;
    });
  }
};

using PlainEntity = EntityObject<>;
using PersonEntity = PeopleObject<PLMIPosGrantee>;
using OrganizationEntity = PeopleObject<PLMIPosGrantee, PLMIPosOrganization>;
using ProjectEntity = PeopleObject<PLMIPosProject>;

// The holder of the entity's data behind one of its views: the view's exact class is one of the
// client core's own, whose holder base it reaches by static casts.
template <class Holder, class... Classes, class View>
Holder* HolderOf(View* view) noexcept {
  if (!view) return nullptr;
  const std::type_info& type = typeid(*view);
  Holder* holder = nullptr;
  auto match = [&](auto* tag) {
    using Class = std::remove_pointer_t<decltype(tag)>;
    if constexpr (std::is_base_of_v<View, Class>) {
      // The class's own type record, from this library, is the one its objects point at.
      if (!holder && (&type == &typeid(Class) || type == typeid(Class))) {
        holder = static_cast<Class*>(view);
      }
    }
  };
  (match(static_cast<Classes*>(nullptr)), ...);
  return holder;
}

template <class View>
EntityNode* EntityNodeOf(View* view) noexcept {
  EntityHolder* holder =
      HolderOf<EntityHolder, PlainEntity, PersonEntity, OrganizationEntity, ProjectEntity>(view);
  return holder ? &holder->Node() : nullptr;
}

template <class View>
EntityNode* CoreNodeOf(View* view) noexcept {
  CoreHolder* holder = HolderOf<CoreHolder, CoreReference, CoreInstance, CoreConnection>(view);
  return holder ? holder->Node() : nullptr;
}

template <class Object>
EntityNode* Make(SessionState& session, TypeObject& type) {
  auto* object = new Object(session, type);
  return object ? &object->Node() : nullptr;
}

}  // namespace

EntityNode* NodeOf(ZEBIPLMClientCoreSpecializedEntity* entity) noexcept {
  return EntityNodeOf(entity);
}
EntityNode* NodeOf(ZEBILinkableObject* entity) noexcept {
  return EntityNodeOf(entity);
}
EntityNode* NodeOf(ZEBIPLMClientCoreEntity* core) noexcept {
  return CoreNodeOf(core);
}
EntityNode* NodeOf(ZEBIPLMClientCoreReference* core) noexcept {
  return CoreNodeOf(core);
}

HRESULT OpenCore(EntityNode& node, const ZEBUnicodeString& key, CoreHolder*& core) noexcept {
  core = nullptr;
  // The key's text as the client core handed it out carries its serial: an open view of that key
  // is the one it opens now (younger registrations never come first), found without reading the
  // text.
  if (const std::uint64_t serial = ZEBModelerKeys::IntactSerialOf(key)) {
    for (CoreHolder* opened = node.cores; opened; opened = opened->NextCore()) {
      if (opened->Grant().KeySerial() == serial && opened->Grant().IsOpen()) {
        core = opened;
        return S_OK;
      }
    }
  }
  const KeyGrant grant = GrantFor(node.Package(), key);
  if (!grant.IsOpen()) return E_ACCESSDENIED;
  switch (node.Kind()) {
    case EntityKind::Reference:
      core = MadeCore<CoreReference>(node, grant);
      break;
    case EntityKind::Instance:
      core = MadeCore<CoreInstance>(node, grant);
      break;
    case EntityKind::Connection:
      core = MadeCore<CoreConnection>(node, grant);
      break;
  }
  return core ? S_OK : E_OUTOFMEMORY;
}

EntityNode* MakeEntity(SessionState& session, TypeObject& type) noexcept {
  EntityNode* node = nullptr;
  try {
    switch (type.Spec().role) {
      case EntityRole::Plain:
        node = Make<PlainEntity>(session, type);
        break;
      case EntityRole::Person:
        node = Make<PersonEntity>(session, type);
        break;
      case EntityRole::Organization:
        node = Make<OrganizationEntity>(session, type);
        break;
      case EntityRole::Project:
        node = Make<ProjectEntity>(session, type);
        break;
    }
  } catch (const std::bad_alloc&) {
    node = nullptr;  // the object's allocation is undone by the new-expression
  }
  if (node) session.entities.push_back(*node);
  return node;
}

SessionEntities::Iterator& SessionEntities::Iterator::operator++() noexcept {
  at_ = at_->nextInSession;
  return *this;
}

void SessionEntities::push_back(EntityNode& node) noexcept {
  node.previousInSession = last_;
  node.nextInSession = nullptr;
  (last_ ? last_->nextInSession : first_) = &node;
  last_ = &node;
  ++count_;
}

void SessionEntities::erase(EntityNode& node) noexcept {
  (node.previousInSession ? node.previousInSession->nextInSession : first_) = node.nextInSession;
  (node.nextInSession ? node.nextInSession->previousInSession : last_) = node.previousInSession;
  node.previousInSession = node.nextInSession = nullptr;
  --count_;
}

bool Members::Add(EntityNode& node) noexcept {
  try {
    members_.push_back({&node, node.view, node.principal, node.Kind()});
  } catch (const std::bad_alloc&) {
    return false;
  }
  node.*place_ = static_cast<std::uint32_t>(members_.size() - 1);
  return true;
}

void Members::Remove(const EntityNode& node) noexcept {
  members_[node.*place_].node = nullptr;
  if (2 * ++holes_ > members_.size()) CloseHoles();
}

void Members::CloseHoles() noexcept {
  std::erase_if(members_, [](const Member& member) { return !member.node; });
  holes_ = 0;
  for (std::size_t at = 0; at < members_.size(); ++at) {
    members_[at].node->*place_ = static_cast<std::uint32_t>(at);
  }
}

bool PlaceUnder(EntityNode& child, EntityNode& parent) noexcept {
  if (!parent.children.Add(child)) return false;
  child.parent = &parent;
  return true;
}

bool MakeInstanceOf(EntityNode& instance, EntityNode& reference) noexcept {
  if (!reference.usingInstances.Add(instance)) return false;
  instance.instanceOf = &reference;
  return true;
}

namespace {

// How many entities on a deletion's walks ask for: enough to overlap their waits.
constexpr std::size_t kReadAhead = 8;

// Asks for every line of the entity's record, which a deletion reads and writes throughout.
void ReadAheadEntity(const EntityNode* node) noexcept {
  if (!node) return;
  const char* record = reinterpret_cast<const char*>(node);
  for (std::size_t line = 0; line < sizeof(EntityNode); line += 64) {
    __builtin_prefetch(record + line, 1);
  }
}

// The closure of a deletion, linked through the entities themselves (nextDoomed), so that making
// it allocates nothing: the entities given, what is aggregated under them and the instances of
// deleted references, each once. A deletion that may allocate lists the closure in a block as
// well, which its walks read a few entities ahead; one that may not walks the links, one entity
// waiting on the last.
class Doomed {
 public:
  void Add(EntityNode* node) noexcept {
    if (!node || node->Deleted() || node->doomed) return;
    node->doomed = true;
    node->nextDoomed = nullptr;
    (last_ ? last_->nextDoomed : first_) = node;
    last_ = node;
    ++count_;
  }
  // What goes with each: walked as it grows.
  void Close() noexcept {
    for (EntityNode* node = first_; node; node = node->nextDoomed) {
      const auto add = [this](const Member& member) { Add(member.node); };
      node->children.ForEach(add);
      node->usingInstances.ForEach(add);
    }
  }
  // Nothing is deleted after all.
  void Spare() noexcept {
    for (EntityNode* node = first_; node;) {
      EntityNode* next = std::exchange(node->nextDoomed, nullptr);
      node->doomed = false;
      node = next;
    }
    first_ = last_ = nullptr;
    count_ = 0;
  }
  std::size_t Count() const noexcept { return count_; }
  // Lists the closure into the block, which has room for it.
  void ListInto(std::vector<EntityNode*>& listed) noexcept {
    for (EntityNode* node = first_; node; node = node->nextDoomed) listed.push_back(node);
    listed_ = listed.data();
  }
  // Cuts every relation of the closure with what stays, then lets the session's references go,
  // and with them every object nobody else holds.
  void Delete(std::vector<EntityId>* deleted) noexcept;

 private:
  // Visits the closure in its order; from the block, the entity kReadAhead places on is handed to
  // readAhead first.
  template <class Visit, class ReadAhead>
  void ForEach(Visit&& visit, ReadAhead&& readAhead) noexcept {
    if (!listed_) {
      for (EntityNode* node = first_; node;) {
        EntityNode* next = node->nextDoomed;  // read first: the visit may destroy the entity
        visit(node);
        node = next;
      }
      return;
    }
    for (std::size_t at = 0; at < count_; ++at) {
      if (at + kReadAhead < count_) readAhead(listed_[at + kReadAhead]);
      visit(listed_[at]);
    }
  }

  EntityNode* first_ = nullptr;
  EntityNode* last_ = nullptr;
  std::size_t count_ = 0;
  EntityNode* const* listed_ = nullptr;
};

void Doomed::Delete(std::vector<EntityId>* deleted) noexcept {
  // One walk cuts the relations: an entity whose parent or reference is doomed leaves the
  // parent's lists alone, so those may be cleared before their members come.
  ForEach(
      [deleted](EntityNode* node) {
        if (node->parent && !node->parent->doomed) node->parent->children.Remove(*node);
        node->parent = nullptr;
        if (node->instanceOf && !node->instanceOf->doomed) {
          node->instanceOf->usingInstances.Remove(*node);
        }
        node->instanceOf = nullptr;
        for (auto& [connection, count] : node->linkedFrom) {
          for (auto& [name, targets] : connection->links) {
            targets.erase(std::remove(targets.begin(), targets.end(), node), targets.end());
          }
        }
        node->linkedFrom.clear();
        for (auto& [name, targets] : node->links) {
          for (EntityNode* target : targets) target->linkedFrom.erase(node);
        }
        node->links.clear();
        if (deleted) deleted->push_back(node->id);  // room was made for it
        node->children.Clear();
        node->usingInstances.Clear();
        node->session->entities.erase(*node);
        node->session = nullptr;
      },
      ReadAheadEntity);
  // The releases come once every relation is cut: each may destroy its own entity only, after
  // which nothing reads it.
  ForEach(
      [](EntityNode* node) {
        node->nextDoomed = nullptr;
        node->principal->Release();
      },
      [](const EntityNode* next) { __builtin_prefetch(next->principal, 1); });
  first_ = last_ = nullptr;
  count_ = 0;
  listed_ = nullptr;
}

}  // namespace

HRESULT DeleteEntities(EntityNode* const* roots, std::size_t count,
                       std::vector<EntityId>* deleted) noexcept {
  Doomed doomed;
  for (std::size_t at = 0; at < count; ++at) {
    if (at + kReadAhead < count) ReadAheadEntity(roots[at + kReadAhead]);
    doomed.Add(roots[at]);
  }
  doomed.Close();
  // A closure too short to read ahead in takes no block.
  std::vector<EntityNode*> listed;
  const bool listing = deleted && doomed.Count() > kReadAhead;
  if (deleted) {
    try {
      deleted->reserve(deleted->size() + doomed.Count());
      if (listing) listed.reserve(doomed.Count());
    } catch (const std::bad_alloc&) {
      doomed.Spare();
      return E_OUTOFMEMORY;
    }
    if (listing) doomed.ListInto(listed);
  }
  doomed.Delete(deleted);
  return S_OK;
}

void DeleteEverything(SessionState& session) noexcept {
  Doomed doomed;
  for (EntityNode* node : session.entities) doomed.Add(node);
  doomed.Delete(nullptr);
}

namespace {

// ---- the transaction and the dictionary ----

class Transaction final : public ZEBComponentImpl<ZEBIPLMClientCoreTransaction> {
 public:
  explicit Transaction(SessionState& session)
      : ZEBComponentImpl(StandinMetaClass("ZEBPLMClientCoreTransaction")), session_(&session) {}
  void Close() noexcept { session_ = nullptr; }

  // All or nothing: E_OUTOFMEMORY, nothing deleted and nothing recorded, when the call cannot be
  // recorded.
  HRESULT DeleteEntities(const ZEBListPtrZEBIPLMClientCoreSpecializedEntity& iEntities) override {
    if (!session_ || !session_->transactionCurrent) return E_FAIL;
    DeletionCall call;
    std::vector<EntityNode*> nodes;
    try {
      nodes.reserve(static_cast<std::size_t>(iEntities.Size()));
      call.given.reserve(static_cast<std::size_t>(iEntities.Size()));
      for (int position = 1; position <= iEntities.Size(); ++position) {
        EntityNode* node = NodeOf(iEntities[position]);
        const bool ours = node && node->sessionSerial == session_->serial;
        if (!ours) call.result = E_INVALIDARG;  // nothing is deleted then
        call.given.push_back(ours ? node->id : 0);
        nodes.push_back(node);
      }
      // Room for this call's record, grown by half: one more place at a time would move every
      // earlier record on each call.
      std::vector<DeletionCall>& journal = session_->deletions;
      if (journal.size() == journal.capacity())
        journal.reserve(journal.size() + journal.size() / 2 + 8);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    if (SUCCEEDED(call.result)) {
      call.result = zeb::standin::DeleteEntities(nodes.data(), nodes.size(), &call.deleted);
      if (call.result == E_OUTOFMEMORY) return E_OUTOFMEMORY;
    }
    const HRESULT result = call.result;
    session_->deletions.push_back(std::move(call));  // room was made for it
    return result;
  }

 private:
  SessionState* session_;
};

class Dictionary final : public ZEBComponentImpl<PLMIPosDictionaryServices> {
 public:
  explicit Dictionary(DictionarySpec spec)
      : ZEBComponentImpl(StandinMetaClass("PLMPosDictionary")), spec_(std::move(spec)) {}

  HRESULT LookupEntityIdentifier(const ZEBUnicodeString& iEntityName,
                                 ZEBDbBinary& oIdentifier) override {
    auto found = spec_.entities.find(iEntityName.Str());
    return Answer(found == spec_.entities.end() ? nullptr : &found->second, oIdentifier);
  }
  HRESULT LookupFunctionIdentifier(const ZEBUnicodeString& iEntityName,
                                   const ZEBUnicodeString& iFunctionName,
                                   ZEBDbBinary& oIdentifier) override {
    return OrOutOfMemory([&] {
      auto found = spec_.functions.find({iEntityName.Str(), iFunctionName.Str()});
      return Answer(found == spec_.functions.end() ? nullptr : &found->second, oIdentifier);
    });
  }

 private:
  HRESULT Answer(const Bytes* identifier, ZEBDbBinary& oIdentifier) const {
    if (identifier) {
      return oIdentifier.Assign(static_cast<int>(identifier->size()), identifier->data());
    }
    if (spec_.miss == LookupMiss::EmptiesValue) oIdentifier.Resize(0);
    return E_FAIL;
  }
  DictionarySpec spec_;
};

class SecurityManager final : public ZEBComponentImpl<> {
 public:
  SecurityManager() : ZEBComponentImpl(StandinMetaClass("PLMPosManager")) {}
};

}  // namespace

ZEBIPLMClientCoreTransaction* NewTransaction(SessionState& session) noexcept {
  return new Transaction(session);
}

PLMIPosDictionaryServices* NewDictionary(const DictionarySpec& spec) noexcept {
  try {
    return new Dictionary(spec);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

ZEBBaseUnknown* NewSecurityManager() noexcept {
  auto* manager = new SecurityManager;
  return manager ? manager->Principal() : nullptr;
}

void OpenSession(SessionState& session) noexcept {
  static std::uint64_t lastSerial = 0;
  session.serial = ++lastSerial;
  gCurrentSession = &session;
}

void CloseSession(SessionState& session) noexcept {
  if (gCurrentSession == &session) gCurrentSession = nullptr;
  if (session.transaction) static_cast<Transaction*>(session.transaction.Get())->Close();
}

}  // namespace zeb::standin

HRESULT ZEBPLMType::GetPLMTypeFromAdpType(ZEBIAdpType* iType, ZEBPLMType*& oPLMType) {
  oPLMType = nullptr;
  if (!iType) return E_INVALIDARG;
  void* view = nullptr;
  const HRESULT result = iType->QueryInterface(IID_ZEBPLMType, &view);
  oPLMType = static_cast<ZEBPLMType*>(static_cast<ZEBBaseUnknown*>(view));
  return result;
}

HRESULT ZEBPLMClientCore::GetCurrent(ZEBIPLMClientCoreTransaction*& oTransaction) {
  oTransaction = nullptr;
  zeb::standin::SessionState* session = zeb::standin::CurrentSession();
  if (!session || !session->transactionCurrent || !session->transaction) return E_FAIL;
  oTransaction = zeb::standin::Share(session->transaction.Get());
  return S_OK;
}

HRESULT GetPosDictionaryServices(PLMIPosDictionaryServices_var& oServices) {
  oServices = nullptr;
  zeb::standin::SessionState* session = zeb::standin::CurrentSession();
  if (!session || !session->dictionary) return E_FAIL;
  oServices = session->dictionary;
  return S_OK;
}
