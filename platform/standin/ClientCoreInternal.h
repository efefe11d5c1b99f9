// The embedded client core's internals: data model, entities and the current session.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "platform/PLMIPosCoreObject.h"
#include "platform/PLMIPosDictionaryServices.h"
#include "platform/PLMIPosPeopleOrganization.h"
#include "platform/ZEBPLMClientCore.h"
#include "platform/ZEBPLMClientCoreAttributes.h"
#include "platform/ZEBPLMTypes.h"
#include "platform/standin/ClientCoreHost.h"
#include "platform/standin/KeyRegistry.h"
#include "platform/standin/ZEBComponent.h"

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
  AttributeObject* Find(const std::string& name) const;
  TypeObject* InstanceType() const noexcept { return instanceType_.Get(); }
  bool DeclaresCollection(const std::string& name) const;
  const ZEBMetaClass* EntityMetaClass() const noexcept { return entityMeta_; }

 private:
  TypeSpec spec_;
  std::vector<ZEBVar<AttributeObject>> attributes_;  // inherited ones first
  std::unordered_map<std::string, int> index_;
  std::size_t inheritedCount_ = 0;
  ZEBVar<TypeObject> instanceType_;
  const ZEBMetaClass* entityMeta_;
};

// ---- entities ----

using Value =
    std::variant<std::monostate, ZEBUnicodeString, int, ZEBBinary, double, ZEBTime, ZEBBoolean>;

struct StoredAttribute {
  bool valuated = false;
  Value single;
  std::vector<Value> multi;
};

struct SessionState;
class CoreHolder;

// The data of one entity, held inside its specialized component. Relations between entities are
// plain pointers: the session holds every live entity, and deletion cuts all relations first.
struct EntityNode {
  SessionState* session = nullptr;  // null once deleted
  std::uint64_t sessionSerial = 0;  // the session it was made in, even once deleted
  EntityId id = 0;                  // its number in that session
  ZEBVar<TypeObject> type;
  ZEBBaseUnknown* principal = nullptr;
  ZEBIPLMClientCoreSpecializedEntity* view = nullptr;
  ZEBILinkableObject* linkable = nullptr;
  std::vector<StoredAttribute> values;

  EntityNode* parent = nullptr;
  std::list<EntityNode*>::iterator inParent;
  std::list<EntityNode*> children;  // instances and connections, in creation order
  EntityNode* instanceOf = nullptr;
  std::list<EntityNode*>::iterator inUsing;
  std::list<EntityNode*> usingInstances;
  std::map<std::string, std::vector<EntityNode*>> links;  // a connection's link collections
  std::unordered_map<EntityNode*, int> linkedFrom;        // connection -> occurrences
  std::list<EntityNode*>::iterator inSession;
  // The entity's core views, one per key registration that opened one; they live as long as the
  // entity's object, which destroys them.
  std::vector<CoreHolder*> cores;

  bool Deleted() const noexcept { return session == nullptr; }
  EntityKind Kind() const noexcept { return type->Spec().kind; }
  const std::string& Package() const noexcept { return type->Spec().package; }
};

// Stores a text value; an empty text leaves the attribute without a value.
inline void StoreText(EntityNode& node, const AttributeObject& attribute,
                      const ZEBUnicodeString& text) {
  StoredAttribute& stored = node.values[attribute.Index()];
  stored.valuated = !text.IsNull();
  stored.single = text;
}

// Implemented by every core view: the core entity of one entity as one key registration opened
// it.
class CoreHolder {
 public:
  virtual ~CoreHolder() = default;
  EntityNode* Node() const noexcept { return node_; }
  const KeyGrant& Grant() const noexcept { return grant_; }
  // Its ZEBIPLMClientCoreEntity view (no reference added).
  virtual ZEBIPLMClientCoreEntity* EntityView() noexcept = 0;

 protected:
  EntityNode* node_ = nullptr;
  KeyGrant grant_;
};

// Implemented by every specialized entity object.
class EntityHolder {
 public:
  virtual ~EntityHolder() {
    for (CoreHolder* core : node_.cores) delete core;
  }
  EntityNode& Node() noexcept { return node_; }

 protected:
  EntityNode node_;
};

// The entity of a client-core interface pointer (specialized or core view), or null.
EntityNode* NodeOf(ZEBBaseUnknown* object) noexcept;

// The session's state.
struct SessionState {
  std::uint64_t serial = 0;  // unique per session of the process
  std::unordered_map<std::string, ZEBVar<TypeObject>> types;
  std::list<EntityNode*> entities;  // each holds the session's reference on its object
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
// Deletes the entities and what goes with them, in one step; appends the ids of the deleted
// entities to *deleted when given.
void DeleteEntities(const std::vector<EntityNode*>& roots,
                    std::vector<EntityId>* deleted = nullptr) noexcept;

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
