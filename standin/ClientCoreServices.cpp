// The client core's services: attribute managers, authorized values, the link-collection
// walker, knowledge types and the creation services.
#include <cstdlib>
#include <new>
#include <type_traits>
#include <typeinfo>

#include "standin/ClientCoreInternal.h"
#include "standin/KeyRegistry.h"
#include "standin/RuntimeHost.h"
#include "standin/RuntimeInternal.h"

namespace zeb::standin {
namespace {

// The attribute type code that a typed access of T needs.
template <class T>
constexpr AttrTypes CodeOf() {
  // The pairs match those SingleValue uses when the host stores a value, so a typed read asks for
  // the same alternative that was stored. A new value type needs a line here and a case there.
  if constexpr (std::is_same_v<T, ZEBUnicodeString>) return ZEBAttrString;
  if constexpr (std::is_same_v<T, int>) return ZEBAttrInteger;
  if constexpr (std::is_same_v<T, ZEBBinary>) return ZEBAttrBinary;
  if constexpr (std::is_same_v<T, double>) return ZEBAttrReal;
  if constexpr (std::is_same_v<T, ZEBTime>) return ZEBAttrDate;
  if constexpr (std::is_same_v<T, ZEBBoolean>) return ZEBAttrBoolean;
}

// The entity and attribute that a manager's operation works on, once every check passed.
struct Target {
  // With a failure code here, attribute is null and node may be null too; with S_OK both are set.
  // Callers therefore test this before they touch either pointer.
  HRESULT refused = S_OK;
  EntityNode* node = nullptr;
  AttributeObject* attribute = nullptr;
};

// The checks of every call of a manager, on what it resolved when it was made: one load tells
// whether its registration still lives.
Target Resolve(EntityNode* node, const CoreHolder* opened, HRESULT opening, const ZEBString& name) {
  // A null node and a null holder are ruled out before either is dereferenced. The order also
  // decides which code wins: a manager whose key was refused answers with the stored opening
  // result while its entity lives, and with E_ZEB_ENTITY_DELETED once the entity is deleted.
  Target target;
  target.node = node;
  target.refused = !node                      ? E_INVALIDARG
                   : node->Deleted()          ? E_ZEB_ENTITY_DELETED
                   : !opened                  ? opening
                   : opened->Grant().IsOpen() ? S_OK
                                              : E_ACCESSDENIED;
  if (FAILED(target.refused)) return target;
  // The name is looked up last, so an unknown name on a manager without access gives the access
  // refusal and not E_INVALIDARG.
  target.attribute = node->type->Find(name.Str());
  if (!target.attribute) target.refused = E_INVALIDARG;
  return target;
}

// The single value of an attribute of type T, or a refusal; E_OUTOFMEMORY, the output as it was,
// when memory cannot be had for its copy.
template <class T>
HRESULT TypedGet(const Target& target, T& out) noexcept {
  if (FAILED(target.refused)) return target.refused;
  const AttributeSpec& spec = target.attribute->Spec();
  // The codes must be equal, with no conversion: reading an integer attribute as a double gives
  // E_FAIL, and so does reading a multi-valued attribute through this single-value path.
  if (spec.multiValued || spec.type != CodeOf<T>()) return E_FAIL;
  return OrOutOfMemory(
      [&] { return target.node->values.Get(target.attribute->Index(), out) ? S_OK : E_FAIL; });
}

// E_OUTOFMEMORY, the value as it was, when memory cannot be had for the new one.
template <class T>
HRESULT TypedSet(const Target& target, const T& value) noexcept {
  if (FAILED(target.refused)) return target.refused;
  const AttributeSpec& spec = target.attribute->Spec();
  // A usage-only attribute can be read through TypedGet but is refused here, with the same E_FAIL
  // as a wrong type.
  if (spec.multiValued || spec.type != CodeOf<T>() || target.attribute->UsageOnly()) {
    return E_FAIL;
  }
  // Authorized values are texts, so the check is compiled for strings alone. It runs before the
  // store is touched, which leaves the old value in place when the new text is refused.
  if constexpr (std::is_same_v<T, ZEBUnicodeString>) {
    if (!target.attribute->Authorizes(value.Str())) return E_FAIL;
  }
  return OrOutOfMemory([&] {
    target.node->values.Set(target.attribute->Index(), value);  // a throw leaves the value
    return S_OK;
  });
}

// The entity of a core entity, also of a view whose registration is gone: the manager answers for
// its own key.
ZEBIPLMClientCoreSpecializedEntity* SpecializedOf(ZEBIPLMClientCoreEntity* core) {
  // Both branches hand the caller a reference it must release: the first adds one to the view
  // itself, the second gets it from GetSpecializedEntity. A null core gives null, which a manager
  // later reports as E_INVALIDARG on its calls.
  ZEBIPLMClientCoreSpecializedEntity* entity = nullptr;
  if (EntityNode* node = NodeOf(core)) {
    entity = node->view;
    entity->AddRef();
  } else if (core) {
    core->GetSpecializedEntity(entity);
  }
  return entity;
}

// The static reference looks the counter up by name on the first call and reuses it afterwards, so
// making or destroying a manager costs no further lookup. The two functions below work the same
// way.
const LiveCounter& ManagerCount() noexcept {
  static const LiveCounter& counter =
      LiveCounterOf(LiveKind::ClientCoreObject, "ZEBPLMClientCoreAttrMgr");
  return counter;
}
const LiveCounter& AuthorizedValueCount() noexcept {
  static const LiveCounter& counter =
      LiveCounterOf(LiveKind::ClientCoreObject, "ZEBPLMClientCoreAuthorizedValue");
  return counter;
}
const LiveCounter& WalkerCount() noexcept {
  static const LiveCounter& counter =
      LiveCounterOf(LiveKind::ClientCoreObject, "ZEBPLMClientCoreCnxCollectionMgr");
  return counter;
}

}  // namespace
}  // namespace zeb::standin

using namespace zeb::standin;

// ---- authorized values ----

// Values come and go on every read of one: their blocks are kept for the next ones, as the
// component allocator keeps its own.
void* ZEBPLMClientCoreAuthorizedValue::operator new(std::size_t size) noexcept {
  // Because this operator is noexcept, a null result makes the new expression yield null without
  // running the constructor. Code that creates a value must test the pointer, as
  // GetAuthorizedValue does.
  void* block = KeptBlocks::Take(size);
  return block ? block : std::malloc(size);
}

// Keep answers false when it does not take the block, and the block is then freed here. The free
// matches the malloc in operator new, so the two must be changed together.
void ZEBPLMClientCoreAuthorizedValue::operator delete(void* block, std::size_t) noexcept {
  if (block && !KeptBlocks::Keep(block)) std::free(block);
}

ZEBPLMClientCoreAuthorizedValue::ZEBPLMClientCoreAuthorizedValue(
    ZEBIPLMClientCoreSpecializedEntity* iOwner, const ZEBUnicodeString& iAttributeName,
    const ZEBUnicodeString& iValue)
    : owner_(iOwner), attribute_(iAttributeName), value_(iValue) {
  // The reference and the count are taken in the body, after the texts have been copied. If a copy
  // throws, the destructor does not run and there is nothing to give back.
  if (owner_) owner_->AddRef();
  AuthorizedValueCount().Add(+1);
}

// Delegating gives the copy its own reference to the owner and its own place in the live count, so
// the destructor can treat copies and originals alike.
ZEBPLMClientCoreAuthorizedValue::ZEBPLMClientCoreAuthorizedValue(
    const ZEBPLMClientCoreAuthorizedValue& other)
    : ZEBPLMClientCoreAuthorizedValue(other.owner_, other.attribute_, other.value_) {}

ZEBPLMClientCoreAuthorizedValue::~ZEBPLMClientCoreAuthorizedValue() {
  if (owner_) owner_->Release();
  AuthorizedValueCount().Add(-1);
}

HRESULT ZEBPLMClientCoreAuthorizedValue::GetValue(ZEBUnicodeString& oValue) const {
  return OrOutOfMemory([&] {
    oValue = value_;
    return S_OK;
  });
}

// ---- attribute managers ----

ZEBPLMClientCoreAttrMgr::ZEBPLMClientCoreAttrMgr(ZEBIPLMClientCoreEntity* iEntity,
                                                 const ZEBUnicodeString& iKey)
    : entity_(SpecializedOf(iEntity)) {
  // No AddRef here, unlike in the overload below: SpecializedOf already returned a reference, and
  // the destructor releases exactly that one.
  Open(iKey);
}

ZEBPLMClientCoreAttrMgr::ZEBPLMClientCoreAttrMgr(ZEBIPLMClientCoreSpecializedEntity* iEntity,
                                                 const ZEBUnicodeString& iKey)
    : entity_(iEntity) {
  // The caller keeps its own reference, so the manager takes another. This also keeps the entity
  // object, and with it the node that Open finds, from going away while the manager exists.
  if (entity_) entity_->AddRef();
  Open(iKey);
}

// Opened through the registration that opens its entity's package for the key now; the key is
// not looked at again.
void ZEBPLMClientCoreAttrMgr::Open(const ZEBUnicodeString& iKey) noexcept {
  // A constructor has no result to return, so a failed opening is stored and comes out of Resolve
  // at the first access. The count goes up whether or not the opening succeeded, because the
  // destructor lowers it in both cases.
  node_ = NodeOf(entity_);
  opening_ = node_ ? OpenCore(*node_, iKey, opened_) : E_INVALIDARG;
  ManagerCount().Add(+1);
}

ZEBPLMClientCoreAttrMgr::~ZEBPLMClientCoreAttrMgr() {
  if (entity_) entity_->Release();
  ManagerCount().Add(-1);
}

// The type of the output parameter selects the instantiation of TypedGet, and through CodeOf the
// attribute type required. This and the accessors below resolve afresh on each call, so a deletion
// or a closed grant between two calls is noticed.
HRESULT ZEBPLMClientCoreAttrMgr::GetString(const ZEBString& iName, ZEBUnicodeString& oValue) {
  return TypedGet(Resolve(node_, opened_, opening_, iName), oValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::SetString(const ZEBString& iName, const ZEBUnicodeString& iValue) {
  return TypedSet(Resolve(node_, opened_, opening_, iName), iValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::GetInteger(const ZEBString& iName, int& oValue) {
  return TypedGet(Resolve(node_, opened_, opening_, iName), oValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::SetInteger(const ZEBString& iName, int iValue) {
  return TypedSet(Resolve(node_, opened_, opening_, iName), iValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::GetDouble(const ZEBString& iName, double& oValue) {
  return TypedGet(Resolve(node_, opened_, opening_, iName), oValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::SetDouble(const ZEBString& iName, double iValue) {
  return TypedSet(Resolve(node_, opened_, opening_, iName), iValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::GetBoolean(const ZEBString& iName, ZEBBoolean& oValue) {
  return TypedGet(Resolve(node_, opened_, opening_, iName), oValue);
}
// ZEBBoolean is a type distinct from int, so this asks for a boolean attribute. SetInteger on the
// same attribute gives E_FAIL, even for 0 or 1.
HRESULT ZEBPLMClientCoreAttrMgr::SetBoolean(const ZEBString& iName, ZEBBoolean iValue) {
  return TypedSet(Resolve(node_, opened_, opening_, iName), iValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::GetBinary(const ZEBString& iName, ZEBBinary& oValue) {
  return TypedGet(Resolve(node_, opened_, opening_, iName), oValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::SetBinary(const ZEBString& iName, const ZEBBinary& iValue) {
  return TypedSet(Resolve(node_, opened_, opening_, iName), iValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::GetDate(const ZEBString& iName, ZEBTime& oValue) {
  return TypedGet(Resolve(node_, opened_, opening_, iName), oValue);
}
HRESULT ZEBPLMClientCoreAttrMgr::SetDate(const ZEBString& iName, const ZEBTime& iValue) {
  return TypedSet(Resolve(node_, opened_, opening_, iName), iValue);
}

// There is no test of type or of multiple values, so one call clears either sort of attribute.
// Usage-only attributes stay closed to it, as they are to the setters.
HRESULT ZEBPLMClientCoreAttrMgr::Reset(const ZEBString& iName) {
  Target target = Resolve(node_, opened_, opening_, iName);
  if (FAILED(target.refused)) return target.refused;
  if (target.attribute->UsageOnly()) return E_FAIL;
  target.node->values.Reset(target.attribute->Index());
  return S_OK;
}

HRESULT ZEBPLMClientCoreAttrMgr::IsValuated(const ZEBString& iName) {
  Target target = Resolve(node_, opened_, opening_, iName);
  if (FAILED(target.refused)) return target.refused;
  // S_FALSE is a success code: SUCCEEDED holds for both answers, so a caller must compare with
  // S_OK to learn whether a value is there.
  return target.node->values.Valuated(target.attribute->Index()) ? S_OK : S_FALSE;
}

HRESULT ZEBPLMClientCoreAttrMgr::GetAuthorizedValue(const ZEBString& iName,
                                                    ZEBPLMClientCoreAuthorizedValue*& oValue) {
  // Cleared first, so that a refused call does not leave the caller with an old pointer.
  oValue = nullptr;
  Target target = Resolve(node_, opened_, opening_, iName);
  if (FAILED(target.refused)) return target.refused;
  // An attribute without a list of authorized values, such as V_description, has none to hand out,
  // even when it holds a text.
  if (target.attribute->Spec().authorizedValues.empty()) return E_FAIL;
  return OrOutOfMemory([&] {
    ZEBUnicodeString text;
    if (!target.node->values.Get(target.attribute->Index(), text)) return E_FAIL;
    // The value remembers its entity and attribute name as well as its text, and
    // SetAuthorizedValue checks both. The new object belongs to the caller.
    oValue = new ZEBPLMClientCoreAuthorizedValue(target.node->view,
                                                 ZEBUnicodeString(iName.CastToCharPtr()), text);
    return oValue ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT ZEBPLMClientCoreAttrMgr::SetAuthorizedValue(const ZEBString& iName,
                                                    const ZEBPLMClientCoreAuthorizedValue& iValue) {
  Target target = Resolve(node_, opened_, opening_, iName);
  if (FAILED(target.refused)) return target.refused;
  // A value fits only the attribute and entity it was made for: one read from V_access of one
  // entity gives E_INVALIDARG for V_access of another. The nodes are compared, not the interface
  // pointers.
  if (iValue.AttributeName().Str() != iName.Str() || NodeOf(iValue.Owner()) != target.node) {
    return E_INVALIDARG;
  }
  if (target.attribute->Spec().authorizedValues.empty()) return E_FAIL;
  ZEBUnicodeString text;
  if (const HRESULT read = iValue.GetValue(text); FAILED(read)) return read;
  // TypedSet still applies the usage-only, type and authorized-text checks, so coming from an
  // authorized value does not bypass them.
  return TypedSet(target, text);
}

// ---- the link-collection walker ----

ZEBPLMClientCoreCnxCollectionMgr::ZEBPLMClientCoreCnxCollectionMgr(
    ZEBIPLMClientCoreSpecializedEntity* iConnection, const ZEBString& iCollection,
    const ZEBUnicodeString& iKey) {
  // Counted before the checks, since the early returns below still leave a constructed object
  // whose destructor lowers the count.
  WalkerCount().Add(+1);
  EntityNode* node = NodeOf(iConnection);
  if (!node || node->Deleted()) {
    error_ = node ? E_ZEB_ENTITY_DELETED : E_INVALIDARG;
    return;
  }
  // Held in a local until the checks have passed, so opened_ is assigned only for a walker whose
  // connection, key and collection were accepted.
  CoreHolder* core = nullptr;
  const HRESULT opened = OpenCore(*node, iKey, core);
  // A refused key is reported before the arguments are examined, while another opening failure is
  // reported after them. With a wrong key and an undeclared collection the answer is
  // E_ACCESSDENIED; with a different opening failure and the same collection it is E_INVALIDARG.
  if (opened == E_ACCESSDENIED) {
    error_ = opened;
    return;
  }
  if (node->Kind() != EntityKind::Connection ||
      !node->type->DeclaresCollection(iCollection.Str())) {
    error_ = E_INVALIDARG;
    return;
  }
  if (FAILED(opened)) {
    error_ = opened;
    return;
  }
  opened_ = core;
  auto found = node->links.find(iCollection.Str());
  // A declared collection that was never linked has no entry. That is an empty walk and not an
  // error here; NextTarget then answers E_FAIL at once.
  if (found == node->links.end()) return;
  // Room for all the targets is obtained before the first AddRef, so the copying below needs no
  // more memory and cannot stop halfway with references taken.
  try {
    targets_.Reserve(static_cast<int>(found->second.size()));
  } catch (const std::bad_alloc&) {
    error_ = E_OUTOFMEMORY;
    return;
  }
  // The walk runs over a copy made now: links added later are not seen, and the references keep
  // the target objects in existence until the walker is destroyed.
  found->second.ForEach([this](EntityNode* target) {
    target->principal->AddRef();
    targets_.Append(target->principal);
  });
}

ZEBPLMClientCoreCnxCollectionMgr::~ZEBPLMClientCoreCnxCollectionMgr() {
  // Positions in this list run from 1 to Size() inclusive, so three targets are at 1, 2 and 3.
  for (int position = 1; position <= targets_.Size(); ++position) targets_[position]->Release();
  WalkerCount().Add(-1);
}

HRESULT ZEBPLMClientCoreCnxCollectionMgr::NextTarget(const IID& iid, void** oTarget) {
  if (!oTarget) return E_POINTER;
  *oTarget = nullptr;
  // Tested before the grant, because a walker refused in its constructor has no usable opened_ to
  // ask.
  if (FAILED(error_)) return error_;
  if (!opened_->Grant().IsOpen()) return E_ACCESSDENIED;
  if (next_ > targets_.Size()) return E_FAIL;
  // A long walk waits on each target's object: the one a few steps on is asked for meanwhile.
  constexpr int kAhead = 8;
  // The bound keeps the index inside the list. With 20 targets, the call for position 5 prefetches
  // position 13, and from position 13 on nothing is prefetched, as 21 exceeds 20. The prefetch is
  // a hint and changes no result.
  if (next_ + kAhead <= targets_.Size()) __builtin_prefetch(targets_[next_ + kAhead]);
  // The position advances before the interface is asked for. A target that lacks it gives S_FALSE,
  // and the next call goes on to the following target instead of meeting the same one again.
  ZEBBaseUnknown* target = targets_[next_++];
  return SUCCEEDED(target->QueryInterface(iid, oTarget)) ? S_OK : S_FALSE;
}

// ---- knowledge types and creation ----

HRESULT ZEBCkePLMNavPublicServices::RetrieveKnowledgeType(const ZEBString& iTypeName,
                                                          ZEBIType_var& oType) {
  oType = nullptr;
  SessionState* session = CurrentSession();
  TypeObject* type = session ? FindType(*session, iTypeName.Str()) : nullptr;
  // A withdrawn type gets the same answer as an unknown one. Without a session, type is null, so
  // the first test also protects the use of session in the second.
  if (!type || session->withdrawnTypes.count(iTypeName.Str())) return E_FAIL;
  oType = ZEBIType_var(type->As<ZEBIType>());
  return S_OK;
}

namespace {

TypeObject* TypeOf(ZEBIType* type) {
  // The exact dynamic type is required, which makes the static_cast valid: another implementation
  // of ZEBIType gives null, and the callers turn that into E_INVALIDARG. The null test comes first
  // because typeid on a null pointer's target throws.
  return type && typeid(*type) == typeid(TypeObject) ? static_cast<TypeObject*>(type) : nullptr;
}

// The checks every creation makes; the new entity's package, and the parent's.
HRESULT CheckCreation(SessionState*& session, ZEBPLMCreationEnvironment* environment,
                      ZEBIPLMClientCoreTransaction* transaction) {
  session = CurrentSession();
  if (!session) return E_FAIL;
  if (environment) return E_INVALIDARG;
  // A null transaction is accepted. One that is passed must be the session's own and still
  // current, so after RemoveCurrentTransaction the same pointer gives E_INVALIDARG while null
  // still passes.
  if (transaction && (transaction != session->transaction.Get() || !session->transactionCurrent)) {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT CheckParent(SessionState& session, ZEBIPLMClientCoreReference* parent,
                    const ZEBUnicodeString& key, EntityNode*& node) {
  node = NodeOf(parent);
  // The session test refuses a parent made in another session, so a new entity is not placed under
  // one that its own session does not hold.
  if (!node || node->Deleted() || node->session != &session ||
      node->Kind() != EntityKind::Reference) {
    return E_INVALIDARG;
  }
  return CheckAccess(node, key);
}

HRESULT Made(EntityNode* node, ZEBIPLMClientCoreSpecializedEntity*& out) {
  // The callers pass null for an entity that could not be made or placed, so both cases come out
  // as E_OUTOFMEMORY. On success the caller receives a reference of its own to the view.
  if (!node) return E_OUTOFMEMORY;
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
  // Comparing with FindType requires the very object that this session registered under the name.
  // A type object kept from an earlier session is refused, even though its name matches.
  if (!type || type->Spec().kind != EntityKind::Reference ||
      FindType(*session, type->Spec().name) != type) {
    return E_INVALIDARG;
  }
  // The key is checked before MakeEntity, so a refused call leaves no entity behind.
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
  // The one key must pass for the parent as well as for the new connection's package below;
  // opening just one of them is not enough.
  if (HRESULT refused = CheckParent(*session, iParent, iKey, parent); FAILED(refused))
    return refused;
  if (!KeyOpensPackage(type->Spec().package, iKey)) return E_ACCESSDENIED;
  EntityNode* node = MakeEntity(*session, *type);
  // Placing needs an existing entity, so a failure here has to take the new one back. Made then
  // reports the null as E_OUTOFMEMORY.
  if (node && !PlaceUnder(*node, *parent)) {
    DeleteEntities(&node, 1);  // a new entity with nothing under it: nothing to allocate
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
  // Without an explicit type the reference decides: a PLMPosProjectRef yields a PLMPosProjectInst.
  // A type that names no instance type, such as PLMCoreReference, leaves null here and ends in
  // E_INVALIDARG.
  TypeObject* type = iInstanceType ? TypeOf(iInstanceType.Get()) : reference->type->InstanceType();
  if (!type || type->Spec().kind != EntityKind::Instance) return E_INVALIDARG;
  EntityNode* parent = nullptr;
  if (HRESULT refused = CheckParent(*session, iParent, iKey, parent); FAILED(refused))
    return refused;
  if (!KeyOpensPackage(type->Spec().package, iKey)) return E_ACCESSDENIED;
  EntityNode* node = MakeEntity(*session, *type);
  // The second step is not tried when the first fails. In either case the entity is deleted, so no
  // instance remains that has a parent but no reference.
  if (node && (!PlaceUnder(*node, *parent) || !MakeInstanceOf(*node, *reference))) {
    DeleteEntities(&node, 1);  // a new entity with nothing under it: nothing to allocate
    node = nullptr;
  }
  return Made(node, oInstance);
}
