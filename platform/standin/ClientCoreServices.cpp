// The client core's services: attribute managers, authorized values, the link-collection
// walker, knowledge types and the creation services.
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_map>

#include "platform/standin/ClientCoreInternal.h"
#include "platform/standin/KeyRegistry.h"
#include "platform/standin/RuntimeHost.h"

namespace zeb::standin {
namespace {

// The attribute type code that a typed access of T needs.
template <class T>
constexpr AttrTypes CodeOf() {
  // A type matches exactly one branch, picked at compile time. ZEBBoolean is an unsigned char and
  // so distinct from int, which keeps a boolean attribute out of reach of GetInteger and an
  // integer one out of reach of GetBoolean.
  if constexpr (std::is_same_v<T, ZEBUnicodeString>) return ZEBAttrString;
  if constexpr (std::is_same_v<T, int>) return ZEBAttrInteger;
  if constexpr (std::is_same_v<T, ZEBBinary>) return ZEBAttrBinary;
  if constexpr (std::is_same_v<T, double>) return ZEBAttrReal;
  if constexpr (std::is_same_v<T, ZEBTime>) return ZEBAttrDate;
  if constexpr (std::is_same_v<T, ZEBBoolean>) return ZEBAttrBoolean;
}

// The registration each live manager was opened through, when it was made: it stays closed once
// that registration is gone, even when the key is registered again. Kept here because a
// manager's own fields are its entity and key, or the targets it walks.
class ManagerGrants {
 public:
  static ManagerGrants& Instance() {
    // The table is allocated and not deleted, so a manager destroyed while the process shuts down
    // still finds it when its destructor calls Forget.
    static ManagerGrants* grants = new ManagerGrants;  // lives to the end of the process
    return *grants;
  }
  // False when memory cannot be had.
  bool Open(const void* manager, const KeyGrant& grant) noexcept {
    std::lock_guard guard(lock_);
    try {
      // The manager's address is the key, so an entry is only meaningful between the manager's
      // constructor and its destructor.
      grants_[manager] = grant;
      return true;
    } catch (const std::bad_alloc&) {
      // The failure needs no record of its own: the manager stays without an entry, and Check
      // reads a missing entry as E_OUTOFMEMORY.
      return false;
    }
  }
  void Forget(const void* manager) noexcept {
    std::lock_guard guard(lock_);
    // Erasing an absent key does nothing, so managers whose Open failed or was not reached may
    // call this too. Without the erase, a later manager at the same address could find the grant
    // of the dead one.
    grants_.erase(manager);
  }
  // E_OUTOFMEMORY for a manager that could not be opened, E_ACCESSDENIED once it is closed.
  HRESULT Check(const void* manager) const noexcept {
    std::lock_guard guard(lock_);
    auto found = grants_.find(manager);
    if (found == grants_.end()) return E_OUTOFMEMORY;
    // The grant is asked again on each check, so a registration that goes away closes the managers
    // already made through it.
    return found->second.IsOpen() ? S_OK : E_ACCESSDENIED;
  }

 private:
  mutable std::mutex lock_;
  std::unordered_map<const void*, KeyGrant> grants_;
};

// The entity and attribute that a manager's operation works on, once every check passed.
struct Target {
  // The attribute may be used only when this is a success code. The node can be set even when the
  // operation is refused, for example for a deleted entity.
  HRESULT refused = S_OK;
  EntityNode* node = nullptr;
  AttributeObject* attribute = nullptr;
};

// The checks run in a fixed order that decides which code the caller sees: no entity, deleted
// entity, closed or unopened manager, then unknown attribute name. A deleted entity whose
// registration is also gone therefore gives E_ZEB_ENTITY_DELETED, and a closed manager gives
// E_ACCESSDENIED whether or not the attribute exists.
Target Resolve(const ZEBPLMClientCoreAttrMgr* manager, ZEBIPLMClientCoreSpecializedEntity* entity,
               const ZEBString& name) {
  Target target;
  target.node = NodeOf(entity);
  target.refused = !target.node             ? E_INVALIDARG
                   : target.node->Deleted() ? E_ZEB_ENTITY_DELETED
                                            : ManagerGrants::Instance().Check(manager);
  if (FAILED(target.refused)) return target;
  target.attribute = target.node->type->Find(name.Str());
  if (!target.attribute) target.refused = E_INVALIDARG;
  return target;
}

// The single value of an attribute of type T, or a refusal.
template <class T>
HRESULT TypedGet(const Target& target, T& out) {
  if (FAILED(target.refused)) return target.refused;
  const AttributeSpec& spec = target.attribute->Spec();
  // The types must match exactly, as nothing is converted: GetDouble on an integer attribute gives
  // E_FAIL. Multi-valued attributes are refused whatever their type.
  if (spec.multiValued || spec.type != CodeOf<T>()) return E_FAIL;
  const StoredAttribute& stored = target.node->values[target.attribute->Index()];
  // The pointer is null when the variant holds nothing yet or another alternative, so an attribute
  // that was never set ends in E_FAIL below. The caller's output is written only after both tests
  // pass.
  const T* value = std::get_if<T>(&stored.single);
  if (!stored.valuated || !value) return E_FAIL;
  out = *value;
  return S_OK;
}

template <class T>
HRESULT TypedSet(const Target& target, const T& value) {
  if (FAILED(target.refused)) return target.refused;
  const AttributeSpec& spec = target.attribute->Spec();
  // An attribute changed only through the entity's usage can still be read by TypedGet; the
  // refusal is on writing alone.
  if (spec.multiValued || spec.type != CodeOf<T>() || target.attribute->UsageOnly()) {
    return E_FAIL;
  }
  // Only texts are matched against the authorized values. The test has to be a compile-time one
  // because the other value types need not have Str().
  if constexpr (std::is_same_v<T, ZEBUnicodeString>) {
    if (!target.attribute->Authorizes(value.Str())) return E_FAIL;
  }
  StoredAttribute& stored = target.node->values[target.attribute->Index()];
  // The value goes in before the flag, so if copying a text or binary throws, an attribute that
  // had no value is not marked as having one.
  stored.single = value;
  stored.valuated = true;
  return S_OK;
}

// The entity of a core entity, also of a view whose registration is gone: the manager answers for
// its own key.
ZEBIPLMClientCoreSpecializedEntity* SpecializedOf(ZEBIPLMClientCoreEntity* core) {
  // The result carries a reference that the caller must release; the manager's destructor does so.
  // It stays null when no entity can be had.
  ZEBIPLMClientCoreSpecializedEntity* entity = nullptr;
  if (EntityNode* node = NodeOf(core)) {
    entity = node->view;
    entity->AddRef();
  } else if (core) {
    // For a core entity that NodeOf does not know, the object itself is asked. Its result code is
    // not needed, since a null entity is refused later by Resolve.
    core->GetSpecializedEntity(entity);
  }
  return entity;
}

// Opens a manager through the registration that opens its entity's package for the key now.
void OpenManager(const void* manager, ZEBIPLMClientCoreSpecializedEntity* entity,
                 const ZEBUnicodeString& key) noexcept {
  const EntityNode* node = NodeOf(entity);
  // The key is evaluated once, here, so registering it afterwards does not open this manager. A
  // constructor cannot return a code, so a failed Open only shows at the first operation, through
  // Check. With no node the empty grant is not consulted, because Resolve answers E_INVALIDARG
  // first.
  ManagerGrants::Instance().Open(manager, node ? GrantFor(node->Package(), key) : KeyGrant());
}

}  // namespace
}  // namespace zeb::standin

using namespace zeb::standin;

// ---- authorized values ----

ZEBPLMClientCoreAuthorizedValue::ZEBPLMClientCoreAuthorizedValue(
    ZEBIPLMClientCoreSpecializedEntity* iOwner, const ZEBUnicodeString& iAttributeName,
    const ZEBUnicodeString& iValue)
    : owner_(iOwner), attribute_(iAttributeName), value_(iValue) {
  // The value keeps its owner alive, so SetAuthorizedValue can still compare the owner after the
  // manager that produced the value is gone.
  if (owner_) owner_->AddRef();
  LiveObjects::Count(LiveKind::ClientCoreObject, "ZEBPLMClientCoreAuthorizedValue", +1);
}

// Delegating makes the copy take its own reference on the owner and count itself, which the
// destructor then undoes once per object.
ZEBPLMClientCoreAuthorizedValue::ZEBPLMClientCoreAuthorizedValue(
    const ZEBPLMClientCoreAuthorizedValue& other)
    : ZEBPLMClientCoreAuthorizedValue(other.owner_, other.attribute_, other.value_) {}

ZEBPLMClientCoreAuthorizedValue::~ZEBPLMClientCoreAuthorizedValue() {
  if (owner_) owner_->Release();
  LiveObjects::Count(LiveKind::ClientCoreObject, "ZEBPLMClientCoreAuthorizedValue", -1);
}

HRESULT ZEBPLMClientCoreAuthorizedValue::GetValue(ZEBUnicodeString& oValue) const {
  oValue = value_;
  return S_OK;
}

// ---- attribute managers ----

ZEBPLMClientCoreAttrMgr::ZEBPLMClientCoreAttrMgr(ZEBIPLMClientCoreEntity* iEntity,
                                                 const ZEBUnicodeString& iKey)
    : entity_(SpecializedOf(iEntity)) {
  // No AddRef here, unlike in the other constructor: SpecializedOf already returned the entity
  // with a reference.
  OpenManager(this, entity_, iKey);
  LiveObjects::Count(LiveKind::ClientCoreObject, "ZEBPLMClientCoreAttrMgr", +1);
}

ZEBPLMClientCoreAttrMgr::ZEBPLMClientCoreAttrMgr(ZEBIPLMClientCoreSpecializedEntity* iEntity,
                                                 const ZEBUnicodeString& iKey)
    : entity_(iEntity) {
  if (entity_) entity_->AddRef();
  OpenManager(this, entity_, iKey);
  LiveObjects::Count(LiveKind::ClientCoreObject, "ZEBPLMClientCoreAttrMgr", +1);
}

ZEBPLMClientCoreAttrMgr::~ZEBPLMClientCoreAttrMgr() {
  // The entry has to go while the address still belongs to this manager, before the storage can be
  // reused.
  ManagerGrants::Instance().Forget(this);
  if (entity_) entity_->Release();
  LiveObjects::Count(LiveKind::ClientCoreObject, "ZEBPLMClientCoreAttrMgr", -1);
}

// This and the typed accessors that follow resolve the entity, grant and name anew on each call,
// so a deletion or a closed registration between two calls is noticed. A getter that fails leaves
// its output as it was.
HRESULT ZEBPLMClientCoreAttrMgr::GetString(const ZEBString& iName, ZEBUnicodeString& oValue) {
  return TypedGet(Resolve(this, entity_, iName), oValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::SetString(const ZEBString& iName, const ZEBUnicodeString& iValue) {
  return TypedSet(Resolve(this, entity_, iName), iValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::GetInteger(const ZEBString& iName, int& oValue) {
  return TypedGet(Resolve(this, entity_, iName), oValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::SetInteger(const ZEBString& iName, int iValue) {
  return TypedSet(Resolve(this, entity_, iName), iValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::GetDouble(const ZEBString& iName, double& oValue) {
  return TypedGet(Resolve(this, entity_, iName), oValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::SetDouble(const ZEBString& iName, double iValue) {
  return TypedSet(Resolve(this, entity_, iName), iValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::GetBoolean(const ZEBString& iName, ZEBBoolean& oValue) {
  return TypedGet(Resolve(this, entity_, iName), oValue);
}
// The byte is stored as given and not reduced to 0 or 1: setting 2 reads back as 2, so compare the
// result with zero.
HRESULT ZEBPLMClientCoreAttrMgr::SetBoolean(const ZEBString& iName, ZEBBoolean iValue) {
  return TypedSet(Resolve(this, entity_, iName), iValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::GetBinary(const ZEBString& iName, ZEBBinary& oValue) {
  return TypedGet(Resolve(this, entity_, iName), oValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::SetBinary(const ZEBString& iName, const ZEBBinary& iValue) {
  return TypedSet(Resolve(this, entity_, iName), iValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::GetDate(const ZEBString& iName, ZEBTime& oValue) {
  return TypedGet(Resolve(this, entity_, iName), oValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::SetDate(const ZEBString& iName, const ZEBTime& iValue) {
  return TypedSet(Resolve(this, entity_, iName), iValue);
}

HRESULT ZEBPLMClientCoreAttrMgr::Reset(const ZEBString& iName) {
  Target target = Resolve(this, entity_, iName);
  if (FAILED(target.refused)) return target.refused;
  if (target.attribute->UsageOnly()) return E_FAIL;
  // The whole record is replaced, so this also empties multi-valued attributes, which the typed
  // setters refuse. No type check is needed, since no value is read or written.
  target.node->values[target.attribute->Index()] = StoredAttribute{};
  return S_OK;
}

HRESULT ZEBPLMClientCoreAttrMgr::IsValuated(const ZEBString& iName) {
  Target target = Resolve(this, entity_, iName);
  if (FAILED(target.refused)) return target.refused;
  // S_FALSE is a success code, so SUCCEEDED is true for an attribute without a value as well;
  // callers must compare with S_OK.
  return target.node->values[target.attribute->Index()].valuated ? S_OK : S_FALSE;
}

HRESULT ZEBPLMClientCoreAttrMgr::GetAuthorizedValue(const ZEBString& iName,
                                                    ZEBPLMClientCoreAuthorizedValue*& oValue) {
  oValue = nullptr;
  Target target = Resolve(this, entity_, iName);
  if (FAILED(target.refused)) return target.refused;
  const StoredAttribute& stored = target.node->values[target.attribute->Index()];
  const auto* text = std::get_if<ZEBUnicodeString>(&stored.single);
  // Only an attribute that restricts its values and currently holds a text can give an authorized
  // value.
  if (target.attribute->Spec().authorizedValues.empty() || !stored.valuated || !text) {
    return E_FAIL;
  }
  // The caller owns the new object. It holds a copy of the text, so a later SetString on the
  // attribute does not change it.
  oValue = new (std::nothrow) ZEBPLMClientCoreAuthorizedValue(
      target.node->view, ZEBUnicodeString(iName.CastToCharPtr()), *text);
  return oValue ? S_OK : E_OUTOFMEMORY;
}

HRESULT ZEBPLMClientCoreAttrMgr::SetAuthorizedValue(const ZEBString& iName,
                                                    const ZEBPLMClientCoreAuthorizedValue& iValue) {
  Target target = Resolve(this, entity_, iName);
  if (FAILED(target.refused)) return target.refused;
  // The value must come from this very attribute of this very entity. One taken from another
  // entity of the same type is refused even when its text would be authorized here. Owners are
  // compared by node, so it does not matter which interface pointer the value holds.
  if (!(iValue.AttributeName() == ZEBUnicodeString(iName.CastToCharPtr())) ||
      NodeOf(iValue.Owner()) != target.node) {
    return E_INVALIDARG;
  }
  if (target.attribute->Spec().authorizedValues.empty()) return E_FAIL;
  ZEBUnicodeString text;
  iValue.GetValue(text);
  // TypedSet repeats the type, usage and authorization checks, so a value object gives no way
  // around them.
  return TypedSet(target, text);
}

// ---- the link-collection walker ----

ZEBPLMClientCoreCnxCollectionMgr::ZEBPLMClientCoreCnxCollectionMgr(
    ZEBIPLMClientCoreSpecializedEntity* iConnection, const ZEBString& iCollection,
    const ZEBUnicodeString& iKey) {
  // Counting comes before the early returns because a walker that failed to open is still
  // destroyed, and its destructor counts down in each case.
  LiveObjects::Count(LiveKind::ClientCoreObject, "ZEBPLMClientCoreCnxCollectionMgr", +1);
  EntityNode* node = NodeOf(iConnection);
  KeyGrant grant;
  error_ = CheckAccess(node, iKey, &grant);
  // CheckAccess refuses a null node with E_INVALIDARG, so the node can be dereferenced from here
  // on.
  if (FAILED(error_)) return;
  if (node->Kind() != EntityKind::Connection ||
      !node->type->DeclaresCollection(iCollection.Str())) {
    error_ = E_INVALIDARG;
    return;
  }
  if (!ManagerGrants::Instance().Open(this, grant)) {
    error_ = E_OUTOFMEMORY;
    return;
  }
  auto found = node->links.find(iCollection.Str());
  // A declared collection without links is not an error: the walker stays open with no targets,
  // and NextTarget reports the end at once.
  if (found == node->links.end()) return;
  try {
    // Room is made before any reference is taken. If an exception left this constructor later, the
    // destructor would not run and the references already added would be lost.
    targets_.Reserve(static_cast<int>(found->second.size()));
  } catch (const std::bad_alloc&) {
    error_ = E_OUTOFMEMORY;
    return;
  }
  // The walker takes a snapshot with a reference on each target, so links changed later do not
  // alter what it returns.
  for (EntityNode* target : found->second) {
    target->principal->AddRef();
    targets_.Append(target->principal);
  }
}

ZEBPLMClientCoreCnxCollectionMgr::~ZEBPLMClientCoreCnxCollectionMgr() {
  ManagerGrants::Instance().Forget(this);
  // The list counts from 1, so the last position is Size() itself.
  for (int position = 1; position <= targets_.Size(); ++position) targets_[position]->Release();
  LiveObjects::Count(LiveKind::ClientCoreObject, "ZEBPLMClientCoreCnxCollectionMgr", -1);
}

HRESULT ZEBPLMClientCoreCnxCollectionMgr::NextTarget(const IID& iid, void** oTarget) {
  if (!oTarget) return E_POINTER;
  *oTarget = nullptr;
  // The constructor's error must be reported first: a walker refused there may have no grant
  // entry, and Check would turn, say, E_INVALIDARG into E_OUTOFMEMORY.
  if (FAILED(error_)) return error_;
  if (HRESULT closed = ManagerGrants::Instance().Check(this); FAILED(closed)) return closed;
  if (next_ > targets_.Size()) return E_FAIL;
  // The position advances before the interface is asked for. A target without that interface gives
  // S_FALSE and is passed over, so the caller can go on until E_FAIL marks the end.
  ZEBBaseUnknown* target = targets_[next_++];
  return SUCCEEDED(target->QueryInterface(iid, oTarget)) ? S_OK : S_FALSE;
}

// ---- knowledge types and creation ----

HRESULT ZEBCkePLMNavPublicServices::RetrieveKnowledgeType(const ZEBString& iTypeName,
                                                          ZEBIType_var& oType) {
  oType = nullptr;
  SessionState* session = CurrentSession();
  TypeObject* type = session ? FindType(*session, iTypeName.Str()) : nullptr;
  // A withdrawn type is hidden by this separate test and gives the same code as a name that does
  // not exist or a lookup with no session open.
  if (!type || session->withdrawnTypes.count(iTypeName.Str())) return E_FAIL;
  oType = ZEBIType_var(type->As<ZEBIType>());
  return S_OK;
}

namespace {

TypeObject* TypeOf(ZEBIType* type) {
  // The cast gives null for a ZEBIType implemented by another class, which the creation services
  // then refuse like a null type.
  return type ? dynamic_cast<TypeObject*>(type) : nullptr;
}

// The checks every creation makes; the new entity's package, and the parent's.
HRESULT CheckCreation(SessionState*& session, ZEBPLMCreationEnvironment* environment,
                      ZEBIPLMClientCoreTransaction* transaction) {
  session = CurrentSession();
  if (!session) return E_FAIL;
  if (environment) return E_INVALIDARG;
  // The transaction is optional. One that is given must be the session's own object and still
  // current; one kept from an earlier session is refused.
  if (transaction && (transaction != session->transaction.Get() || !session->transactionCurrent)) {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT CheckParent(SessionState& session, ZEBIPLMClientCoreReference* parent,
                    const ZEBUnicodeString& key, EntityNode*& node) {
  node = NodeOf(parent);
  // Liveness is tested before the key, so a deleted parent gives E_INVALIDARG here and not the
  // E_ZEB_ENTITY_DELETED that CheckAccess would return.
  if (!node || node->Deleted() || node->session != &session ||
      node->Kind() != EntityKind::Reference) {
    return E_INVALIDARG;
  }
  return CheckAccess(node, key);
}

HRESULT Made(EntityNode* node, ZEBIPLMClientCoreSpecializedEntity*& out) {
  if (!node) return E_OUTOFMEMORY;
  // The caller gets a reference of its own, separate from the one the session holds on the entity.
  node->view->AddRef();
  out = node->view;
  return S_OK;
}

}  // namespace

HRESULT ZEBCkePLMCoreServices::CreateReferenceFromType(
    ZEBIType* iType, ZEBPLMCreationEnvironment* iEnvironment, const ZEBUnicodeString& iKey,
    ZEBIPLMClientCoreSpecializedEntity*& oReference, ZEBIPLMClientCoreTransaction* iTransaction,
    int /*iFlags*/) {
  oReference = nullptr;
  SessionState* session = nullptr;
  if (HRESULT refused = CheckCreation(session, iEnvironment, iTransaction); FAILED(refused)) {
    return refused;
  }
  TypeObject* type = TypeOf(iType);
  // Finding the name is not enough; it must lead back to this same object. A type handle kept from
  // an earlier session is refused even when the current session has a type of that name.
  if (!type || type->Spec().kind != EntityKind::Reference ||
      FindType(*session, type->Spec().name) != type) {
    return E_INVALIDARG;
  }
  // The key is checked before MakeEntity, so a refused creation leaves nothing to undo.
  if (!KeyOpensPackage(type->Spec().package, iKey)) return E_ACCESSDENIED;
  return Made(MakeEntity(*session, *type), oReference);
}

HRESULT ZEBCkePLMCoreServices::CreateConnectionFromType(
    ZEBIType* iType, ZEBPLMCreationEnvironment* iEnvironment, const ZEBUnicodeString& iKey,
    ZEBIPLMClientCoreReference* iParent, ZEBIPLMClientCoreSpecializedEntity*& oConnection,
    ZEBIPLMClientCoreTransaction* iTransaction) {
  oConnection = nullptr;
  SessionState* session = nullptr;
  if (HRESULT refused = CheckCreation(session, iEnvironment, iTransaction); FAILED(refused)) {
    return refused;
  }
  TypeObject* type = TypeOf(iType);
  if (!type || type->Spec().kind != EntityKind::Connection ||
      FindType(*session, type->Spec().name) != type) {
    return E_INVALIDARG;
  }
  EntityNode* parent = nullptr;
  if (HRESULT refused = CheckParent(*session, iParent, iKey, parent); FAILED(refused))
    return refused;
  // Parent and connection may belong to different packages, and the key must open both. A key that
  // opens only the parent's is refused here.
  if (!KeyOpensPackage(type->Spec().package, iKey)) return E_ACCESSDENIED;
  EntityNode* node = MakeEntity(*session, *type);
  // An entity that could not be placed is deleted again so that no connection without a parent
  // stays in the session. The null node then makes Made return E_OUTOFMEMORY.
  if (node && !PlaceUnder(*node, *parent)) {
    DeleteEntities({node});
    node = nullptr;
  }
  return Made(node, oConnection);
}

HRESULT ZEBCkePLMCoreServices::CreateInstanceFromType(
    ZEBPLMCreationEnvironment* iEnvironment, const ZEBUnicodeString& iKey,
    ZEBIPLMClientCoreReference* iParent, ZEBIPLMClientCoreSpecializedEntity* iReference,
    ZEBIPLMClientCoreSpecializedEntity*& oInstance, ZEBIPLMClientCoreTransaction* iTransaction,
    const ZEBIType_var& iInstanceType, ZEBPLMCreationParameters* iParameters, int /*iFlags*/,
    int /*iMoreFlags*/, int* oFlags) {
  oInstance = nullptr;
  if (oFlags) *oFlags = 0;
  SessionState* session = nullptr;
  if (HRESULT refused = CheckCreation(session, iEnvironment, iTransaction); FAILED(refused)) {
    return refused;
  }
  if (iParameters) return E_INVALIDARG;
  EntityNode* reference = NodeOf(iReference);
  if (!reference || reference->Deleted() || reference->session != session ||
      reference->Kind() != EntityKind::Reference) {
    return E_INVALIDARG;
  }
  // An explicit handle takes precedence over the type the reference's type names. The result is
  // null when neither gives one, and the next line refuses that.
  TypeObject* type = iInstanceType ? TypeOf(iInstanceType.Get()) : reference->type->InstanceType();
  if (!type || type->Spec().kind != EntityKind::Instance) return E_INVALIDARG;
  EntityNode* parent = nullptr;
  if (HRESULT refused = CheckParent(*session, iParent, iKey, parent); FAILED(refused))
    return refused;
  if (!KeyOpensPackage(type->Spec().package, iKey)) return E_ACCESSDENIED;
  EntityNode* node = MakeEntity(*session, *type);
  // The instance is linked to its reference only once it is under the parent. If either step fails
  // the entity is deleted, which also cuts a relation already made.
  if (node && (!PlaceUnder(*node, *parent) || !MakeInstanceOf(*node, *reference))) {
    DeleteEntities({node});
    node = nullptr;
  }
  return Made(node, oInstance);
}
