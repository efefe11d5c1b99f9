// The host API: opening a client-core session with the security data model, and making and
// inspecting its entities.
#include <stdexcept>

#include "standin/ClientCoreInternal.h"
#include "standin/RuntimeInternal.h"

namespace zeb::standin {

// Adds nothing to SessionState; it gives the class a nested type of its own to own, and *state_
// can be passed wherever a SessionState& is wanted.
struct ClientCoreSession::State : SessionState {};

namespace {

// The security data model, with the people-organization types that members and grantees need.
std::vector<TypeSpec> SecurityModel() {
  // The empty last field means no list of authorized values, so an attribute made this way gives
  // E_FAIL from GetAuthorizedValue.
  auto text = [](const char* name) { return AttributeSpec{name, ZEBAttrString, false, {}}; };
  const AttributeSpec nature{
      "V_nature", ZEBAttrString, false, {"Specification", "Definition", "Presentation"}};
  // These go on the three PLMCore types alone. The other types name one of those as their base
  // instead of repeating the attributes.
  const std::vector<AttributeSpec> common = {text("PLM_ExternalID"), text("V_id"),
                                             text("V_description"), text("V_usage"), nature};
  // The platform's own declaration of V_access, V_privilege and V_type: a copy kept on purpose.
  const AttributeSpec access{
      "V_access", ZEBAttrString, false, {"Neutral", "Read", "Write", "Delete", "Undefined"}};

  // The order of this list matters, because the constructor declares the types one by one and
  // DeclareType looks up base and instance types among those already declared. Bases therefore
  // come first, and an instance type precedes its reference type.
  std::vector<TypeSpec> model;
  auto base = [&](const char* name, EntityKind kind) {
    model.push_back({name, "PLMCore", "", kind, EntityRole::Plain, "", common, "", {}});
  };
  base("PLMCoreReference", EntityKind::Reference);
  base("PLMCoreInstance", EntityKind::Instance);
  base("PLMCoreConnection", EntityKind::Connection);
  // An instance type, then the reference type whose instances it types.
  auto pair = [&](const char* stem, const char* package, EntityRole role,
                  std::vector<AttributeSpec> referenceAttributes,
                  std::vector<AttributeSpec> instanceAttributes = {}) {
    // The stem gives all the names: "PLMPosProject" makes PLMPosProjectInst and PLMPosProjectRef,
    // with "PCCMem" put before each for the third field. The reference entry names the instance
    // type, which is how CreateInstance finds what to make.
    const std::string name = stem;
    model.push_back({name + "Inst",
                     package,
                     "PCCMem" + name + "Inst",
                     EntityKind::Instance,
                     EntityRole::Plain,
                     "PLMCoreInstance",
                     std::move(instanceAttributes),
                     "",
                     {}});
    // The role is given to the reference type alone; the instance type above stays Plain whatever
    // role was passed.
    model.push_back({name + "Ref",
                     package,
                     "PCCMem" + name + "Ref",
                     EntityKind::Reference,
                     role,
                     "PLMCoreReference",
                     std::move(referenceAttributes),
                     name + "Inst",
                     {}});
  };
  pair("PLMPosACIGroup", "PLMPosACIGroup", EntityRole::Plain, {});
  pair("PLMPosAuthACI", "PLMPosAuthACI", EntityRole::Plain, {access, text("V_is_public")});
  // Declared on its own, since a connection has no matching pair of types. It shares the package
  // PLMPosAuthACI with the pair above, so the same package check applies to both. V_grantees is
  // the one link collection in this model.
  model.push_back(
      {"PLMPosAuthorizationCnx",
       "PLMPosAuthACI",
       "PCCMemPLMPosAuthorizationCnx",
       EntityKind::Connection,
       EntityRole::Plain,
       "PLMCoreConnection",
       {{"V_privilege", ZEBAttrString, false, {"Revoke", "Grant", "Public", "Undefined"}},
        {"V_expiration", ZEBAttrDate, false, {}}},
       "",
       {"V_grantees"}});
  pair("PLMPosFunctionACI", "PLMPosFunctionACI", EntityRole::Plain,
       {text("V_entity_name"), text("V_function_name"), text("V_entity"), text("V_function"),
        text("V_is_global"), text("V_is_object"), text("V_is_query"), text("V_is_expand"),
        text("V_is_mask"), text("V_cond_required"), text("V_user_function"), access});
  pair("PLMPosFunctionACIGroup", "PLMPosFunctionACIGroup", EntityRole::Plain,
       {text("V_cond_required")});
  // V_type is declared on the instance type and not on the reference type. One condition thus has
  // a single predicate, while each use of it can carry its own V_type.
  pair("PLMPosCondition", "PLMPosCondition", EntityRole::Plain,
       {text("V_pre_defined"), text("V_predicate")},
       {{"V_type",
         ZEBAttrString,
         false,
         {"Privilege", "Mask", "PreFilter", "PostFilter", "Undefined"}}});
  // These three reference types are the ones in the model with a role other than Plain.
  pair("PLMPosOrganization", "PLMPosOrganization", EntityRole::Organization, {});
  pair("PLMPosProject", "PLMPosProject", EntityRole::Project, {});
  pair("PLMPosPerson", "PLMPosPerson", EntityRole::Person, {});
  return model;
}

EntityNode& Entity(const SessionState& session, const ZEBBaseUnknown_var& entity) {
  // The pointer is tried as it stands first. If it is not recognized, the object is asked for its
  // base interface, which by the COM identity rule is the same pointer whichever interface one
  // starts from.
  EntityNode* node = NodeOfAny(entity.Get());
  if (!node) {
    void* principal = nullptr;
    if (entity && SUCCEEDED(entity->QueryInterface(IID_ZEBBaseUnknown, &principal))) {
      node = NodeOfAny(static_cast<ZEBBaseUnknown*>(principal));
      // The extra reference can go at once: the caller's handle still keeps the object, and so the
      // node, in existence.
      static_cast<ZEBBaseUnknown*>(principal)->Release();
    }
  }
  // Deleted entities keep the serial of the session they were made in; a closed session's
  // entities are all deleted, so the serial is what tells them apart.
  if (!node || node->sessionSerial != session.serial) {
    throw std::invalid_argument("not an entity of this client-core session");
  }
  return *node;
}

// Used by operations that change an entity or build on it. Those that inspect one call Entity
// instead, which also accepts a deleted entity of this session, so that IsDeleted can answer true.
EntityNode& LiveEntity(const SessionState& session, const ZEBBaseUnknown_var& entity) {
  EntityNode& node = Entity(session, entity);
  if (node.Deleted()) throw std::invalid_argument("the entity is deleted");
  return node;
}

ZEBBaseUnknown_var Handle(const EntityNode& node) {
  return ZEBBaseUnknown_var(node.principal);
}

std::vector<ZEBBaseUnknown_var> Handles(const Members& members, bool connections) {
  std::vector<ZEBBaseUnknown_var> handles;
  members.ForEach([&](const Member& member) {
    // One member list holds instances and connections together, so the flag selects a side: true
    // keeps the connections, false keeps the rest. The order of the list is preserved.
    if ((member.kind == EntityKind::Connection) == connections) {
      handles.push_back(Handle(*member.node));
    }
  });
  return handles;
}

AttributeObject& Attribute(const EntityNode& node, const std::string& name) {
  AttributeObject* attribute = node.type->Find(name);
  // An undeclared name is an error of the host and throws, whereas the managers answer
  // E_INVALIDARG for the same case.
  if (!attribute) throw std::invalid_argument("the type does not declare " + name);
  return *attribute;
}

Value SingleValue(const RawValue& raw, AttrTypes type) {
  // The alternative held by raw must be the one the attribute's code calls for, with no
  // conversion: an integer given for a real attribute ends in this exception. A case that does not
  // match breaks out of the switch to reach the throw.
  auto mismatch = [] { return std::invalid_argument("a value of another type"); };
  switch (type) {
    case ZEBAttrString:
      if (auto* text = std::get_if<std::string>(&raw)) return ZEBUnicodeString(*text);
      break;
    case ZEBAttrInteger:
      if (auto* number = std::get_if<std::int32_t>(&raw)) return *number;
      break;
    case ZEBAttrBinary:
      if (auto* bytes = std::get_if<Bytes>(&raw)) {
        return ZEBBinary(static_cast<int>(bytes->size()), bytes->data());
      }
      break;
    case ZEBAttrReal:
      if (auto* number = std::get_if<double>(&raw)) return *number;
      break;
    case ZEBAttrDate:
      if (auto* seconds = std::get_if<Seconds>(&raw)) return ZEBTime(seconds->count);
      break;
    case ZEBAttrBoolean:
      // The flag is reduced to exactly 1 or 0; RawOf reads it back by testing for nonzero.
      if (auto* flag = std::get_if<bool>(&raw)) return static_cast<ZEBBoolean>(*flag ? 1 : 0);
      break;
    default:
      // A code without a case of its own is stored as text, so it takes a string and refuses
      // anything else.
      if (auto* text = std::get_if<std::string>(&raw)) return ZEBUnicodeString(*text);
      break;
  }
  throw mismatch();
}

RawValue RawOf(const Value& value) {
  struct Visitor {
    // The inverse of SingleValue for held values. A slot without a value becomes an empty string,
    // which is why Read tests Valuated first and can tell the two apart.
    RawValue operator()(std::monostate) const { return std::string(); }
    RawValue operator()(const ZEBUnicodeString& text) const { return text.Str(); }
    RawValue operator()(int number) const { return std::int32_t{number}; }
    RawValue operator()(const ZEBBinary& bytes) const {
      // A null array gives empty bytes, so no range is built from a null pointer.
      const unsigned char* data = bytes.getArray();
      return data ? Bytes(data, data + bytes.getLength()) : Bytes();
    }
    RawValue operator()(double number) const { return number; }
    RawValue operator()(const ZEBTime& time) const { return Seconds{time.Gettime_t()}; }
    RawValue operator()(ZEBBoolean flag) const { return flag != 0; }
  };
  return std::visit(Visitor{}, value);
}

// Host writes are checked for shape but not for content: unlike TypedSet, this asks neither
// UsageOnly nor Authorizes, so the host can give V_access a text outside its list.
void Store(EntityNode& node, const std::string& name, const RawValue& raw) {
  AttributeObject& attribute = Attribute(node, name);
  if (attribute.Spec().multiValued) {
    const auto* texts = std::get_if<Texts>(&raw);
    if (!texts || attribute.Spec().type != ZEBAttrString) {
      throw std::invalid_argument("a multi-valued value is a list of texts");
    }
    // The whole list is built before it is handed over, so running out of memory while building it
    // leaves the old value as it was. SingleValue below likewise runs, and may throw, before Set
    // is entered.
    std::vector<Value> list;
    for (const std::string& text : *texts) list.emplace_back(ZEBUnicodeString(text));
    node.values.SetList(attribute.Index(), std::move(list));
  } else {
    node.values.Set(attribute.Index(), SingleValue(raw, attribute.Spec().type));
  }
}

void StoreAll(EntityNode& node, const AttributeValues& values) {
  // Stops at the first value that throws, with the earlier ones already stored. The creation
  // methods guard against such a half-filled entity with Undo.
  for (const auto& [name, raw] : values) Store(node, name, raw);
}

TypeObject& Type(SessionState& session, const std::string& name, EntityKind kind) {
  TypeObject* type = FindType(session, name);
  // The kind is checked along with the name, so passing a reference type to CreateConnection
  // throws before any entity exists.
  if (!type || type->Spec().kind != kind) {
    throw std::invalid_argument("no type of that name and kind: " + name);
  }
  return *type;
}

EntityNode& Made(EntityNode* node) {
  if (!node) throw std::bad_alloc();
  return *node;
}

// Undoes a creation that cannot be completed.
struct Undo {
  // Points to the unfinished entity, and is set to null once the creation is complete, which turns
  // the destructor into a no-op. Any exception before that point deletes the entity on the way
  // out.
  EntityNode* node;
  ~Undo() {
    if (node) DeleteEntities(&node, 1);
  }
};

}  // namespace

ClientCoreSession::ClientCoreSession() : state_(std::make_unique<State>()) {
  // One session at a time, because the services find theirs through CurrentSession and are given
  // no session by their callers.
  if (CurrentSession()) throw std::logic_error("a client-core session is open already");
  for (const TypeSpec& type : SecurityModel()) DeclareType(type);
  ZEBIPLMClientCoreTransaction* transaction = NewTransaction(*state_);
  if (!transaction) throw std::bad_alloc();
  // Attach takes over the reference that the new object came with; a plain assignment of the raw
  // pointer would leave one too many if it added its own.
  state_->transaction = ZEBVar<ZEBIPLMClientCoreTransaction>::Attach(transaction);
  // Comes last, so that an exception from a declaration or from the transaction leaves no
  // half-built session as the current one.
  OpenSession(*state_);
}

ClientCoreSession::~ClientCoreSession() {
  // The entities go first, while the session is still open and its types are in place. The
  // dictionary, the transaction and the types follow once the session is closed.
  DeleteEverything(*state_);
  CloseSession(*state_);
  state_->dictionary = nullptr;
  state_->transaction = nullptr;
  state_->types.clear();
  // What was kept for the session's objects goes back to the heap, which can then join it: the
  // next session's objects are laid out afresh, not among this one's remains.
  KeptBlocks::GiveBack();
}

void ClientCoreSession::DeclareType(const TypeSpec& spec) {
  // An empty or repeated name is refused, so the emplace at the end meets no existing entry and a
  // declared type is not replaced.
  if (spec.name.empty() || FindType(*state_, spec.name)) {
    throw std::invalid_argument("a type needs a new name: " + spec.name);
  }
  const TypeObject* base = nullptr;
  if (!spec.baseType.empty()) {
    base = FindType(*state_, spec.baseType);
    // A type and its base must be of the same kind: a reference type cannot derive from
    // PLMCoreInstance. Since the base must already be declared, no cycle can arise.
    if (!base || base->Spec().kind != spec.kind) {
      throw std::invalid_argument("no base type of that kind: " + spec.baseType);
    }
  }
  TypeObject* instanceType = nullptr;
  if (!spec.instanceType.empty()) {
    // Type throws unless the name is a declared instance type, so a reference type cannot be
    // declared before the type of its instances.
    instanceType = &Type(*state_, spec.instanceType, EntityKind::Instance);
  }
  auto* type = new TypeObject(spec, base, instanceType);
  if (!type) throw std::bad_alloc();
  state_->types.emplace(spec.name, ZEBVar<TypeObject>::Attach(type));
}

ZEBBaseUnknown_var ClientCoreSession::CreateReference(const std::string& type,
                                                      const AttributeValues& values) {
  EntityNode& node = Made(MakeEntity(*state_, Type(*state_, type, EntityKind::Reference)));
  // From here on an exception deletes the new entity: an attribute name that the type does not
  // declare throws in StoreAll, and the session is not left with a partly filled reference.
  Undo undo{&node};
  StoreAll(node, values);
  undo.node = nullptr;
  return Handle(node);
}

ZEBBaseUnknown_var ClientCoreSession::CreateInstance(const ZEBBaseUnknown_var& parent,
                                                     const ZEBBaseUnknown_var& reference,
                                                     const AttributeValues& values) {
  EntityNode& under = LiveEntity(*state_, parent);
  EntityNode& of = LiveEntity(*state_, reference);
  // The parent and the reference must both be of kind Reference, and the latter's type must name
  // an instance type. That type is used below without a choice, unlike in CreateInstanceFromType,
  // where the caller may pass one.
  if (under.Kind() != EntityKind::Reference || of.Kind() != EntityKind::Reference ||
      !of.type->InstanceType()) {
    throw std::invalid_argument("an instance is of a reference, under a reference");
  }
  EntityNode& node = Made(MakeEntity(*state_, *of.type->InstanceType()));
  Undo undo{&node};
  // A false result from either step is treated as lack of memory. The guard above is already in
  // place, so the entity is removed with whatever links it got.
  if (!PlaceUnder(node, under) || !MakeInstanceOf(node, of)) throw std::bad_alloc();
  StoreAll(node, values);
  undo.node = nullptr;
  return Handle(node);
}

ZEBBaseUnknown_var ClientCoreSession::CreateConnection(const ZEBBaseUnknown_var& parent,
                                                       const std::string& type,
                                                       const AttributeValues& values) {
  EntityNode& under = LiveEntity(*state_, parent);
  if (under.Kind() != EntityKind::Reference) {
    throw std::invalid_argument("a connection is made under a reference");
  }
  EntityNode& node = Made(MakeEntity(*state_, Type(*state_, type, EntityKind::Connection)));
  Undo undo{&node};
  // Placed before the values are stored; if either step throws, the guard deletes the connection.
  if (!PlaceUnder(node, under)) throw std::bad_alloc();
  StoreAll(node, values);
  undo.node = nullptr;
  return Handle(node);
}

ZEBBaseUnknown_var ClientCoreSession::CreateSecurityManager() {
  ZEBBaseUnknown* manager = NewSecurityManager();
  if (!manager) throw std::bad_alloc();
  return ZEBBaseUnknown_var::Attach(manager);
}

std::optional<RawValue> ClientCoreSession::Read(const ZEBBaseUnknown_var& entity,
                                                const std::string& attribute) const {
  const EntityNode& node = Entity(*state_, entity);
  const AttributeObject& declared = Attribute(node, attribute);
  // An attribute without a value gives nullopt, while an undeclared name has already thrown in
  // Attribute, so the host can tell the two cases apart.
  if (!node.values.Valuated(declared.Index())) return std::nullopt;
  // A null list means that the attribute holds a single value, which is read after this block.
  if (const std::vector<Value>* list = node.values.List(declared.Index())) {
    Texts texts;
    // The std::get relies on lists holding nothing but texts; Store keeps to this by refusing
    // multi-valued attributes of other types.
    for (const Value& value : *list) texts.push_back(std::get<std::string>(RawOf(value)));
    return texts;
  }
  return RawOf(node.values.Single(declared.Index()));
}

void ClientCoreSession::Write(const ZEBBaseUnknown_var& entity, const std::string& attribute,
                              const RawValue& value) {
  Store(LiveEntity(*state_, entity), attribute, value);
}

void ClientCoreSession::Clear(const ZEBBaseUnknown_var& entity, const std::string& attribute) {
  EntityNode& node = LiveEntity(*state_, entity);
  // Like Store, this does not test UsageOnly, so the host can clear an attribute that the
  // manager's Reset refuses.
  node.values.Reset(Attribute(node, attribute).Index());
}

std::vector<ZEBBaseUnknown_var> ClientCoreSession::Instances(
    const ZEBBaseUnknown_var& reference) const {
  return Handles(Entity(*state_, reference).children, false);
}

std::vector<ZEBBaseUnknown_var> ClientCoreSession::Connections(
    const ZEBBaseUnknown_var& reference) const {
  return Handles(Entity(*state_, reference).children, true);
}

std::vector<ZEBBaseUnknown_var> ClientCoreSession::UsingInstances(
    const ZEBBaseUnknown_var& reference) const {
  // Reads a list kept apart from children. Creating an instance names a parent and a reference
  // separately, and these can be two different references.
  return Handles(Entity(*state_, reference).usingInstances, false);
}

ZEBBaseUnknown_var ClientCoreSession::InstanceOf(const ZEBBaseUnknown_var& instance) const {
  const EntityNode& node = Entity(*state_, instance);
  // An entity that is not an instance of anything gives an empty handle and no exception; Parent
  // does the same for one without a parent.
  return node.instanceOf ? Handle(*node.instanceOf) : ZEBBaseUnknown_var();
}

ZEBBaseUnknown_var ClientCoreSession::Parent(const ZEBBaseUnknown_var& entity) const {
  const EntityNode& node = Entity(*state_, entity);
  return node.parent ? Handle(*node.parent) : ZEBBaseUnknown_var();
}

std::vector<ZEBBaseUnknown_var> ClientCoreSession::LinkTargets(
    const ZEBBaseUnknown_var& connection, const std::string& collection) const {
  const EntityNode& node = Entity(*state_, connection);
  std::vector<ZEBBaseUnknown_var> targets;
  // Searching with find adds no entry. An undeclared collection thus gives an empty list here,
  // whereas Link throws for it.
  auto found = node.links.find(collection);
  if (found != node.links.end()) {
    found->second.ForEach([&](const EntityNode* target) { targets.push_back(Handle(*target)); });
  }
  return targets;
}

void ClientCoreSession::Link(const ZEBBaseUnknown_var& connection, const std::string& collection,
                             const ZEBBaseUnknown_var& target) {
  EntityNode& from = LiveEntity(*state_, connection);
  EntityNode& to = LiveEntity(*state_, target);
  // Checked before the subscript below, which would otherwise create an entry under an undeclared
  // name.
  if (!from.type->DeclaresCollection(collection)) {
    throw std::invalid_argument("the type declares no link collection " + collection);
  }
  from.links[collection].push_back(&to);
  // The target counts the links from each source, so both ends must be changed together. Linking
  // the same pair twice lists the target twice in the collection and raises this count to 2.
  ++to.linkedFrom[&from];
}

std::string ClientCoreSession::TypeOf(const ZEBBaseUnknown_var& entity) const {
  return Entity(*state_, entity).type->Spec().name;
}

bool ClientCoreSession::IsDeleted(const ZEBBaseUnknown_var& entity) const {
  return Entity(*state_, entity).Deleted();
}

std::size_t ClientCoreSession::EntityCount() const {
  return state_->entities.size();
}

std::vector<ZEBBaseUnknown_var> ClientCoreSession::EntitiesOf(const std::string& type) const {
  const TypeObject* wanted = FindType(*state_, type);
  if (!wanted) throw std::invalid_argument("no type of that name: " + type);
  std::vector<ZEBBaseUnknown_var> entities;
  for (const EntityNode* node : state_->entities) {
    // The type object must be the wanted one itself; derived types do not count. Asking for
    // PLMCoreReference does not list the PLMPosProjectRef entities.
    if (node->type.Get() == wanted) entities.push_back(Handle(*node));
  }
  return entities;
}

EntityId ClientCoreSession::IdOf(const ZEBBaseUnknown_var& entity) const {
  return Entity(*state_, entity).id;
}

std::vector<DeletionCall> ClientCoreSession::DeletionJournal() const {
  // The caller gets a copy, so deletions made later do not show in a journal already fetched.
  return state_->deletions;
}

std::vector<UsageChange> ClientCoreSession::UsageChanges() const {
  return state_->usageChanges;
}

void ClientCoreSession::WithdrawKnowledgeType(const std::string& type) {
  // An unknown name throws, so a misspelled type does not pass silently. The type stays declared;
  // it is the name in this set that makes RetrieveKnowledgeType fail.
  if (!FindType(*state_, type)) throw std::invalid_argument("no type of that name: " + type);
  state_->withdrawnTypes.insert(type);
}

void ClientCoreSession::RestoreKnowledgeType(const std::string& type) {
  // Restoring a type that was not withdrawn has no effect.
  state_->withdrawnTypes.erase(type);
}

void ClientCoreSession::SetDictionary(const DictionarySpec& dictionary) {
  // The new dictionary is made before the old one is let go, so a failure here leaves the previous
  // one in use.
  PLMIPosDictionaryServices* made = NewDictionary(dictionary);
  if (!made) throw std::bad_alloc();
  state_->dictionary = ZEBVar<PLMIPosDictionaryServices>::Attach(made);
}

void ClientCoreSession::RemoveDictionary() {
  state_->dictionary = nullptr;
}
void ClientCoreSession::RemoveCurrentTransaction() {
  // The transaction object itself is kept and just the flag changes, so RestoreCurrentTransaction
  // makes the same pointer acceptable to CheckCreation again.
  state_->transactionCurrent = false;
}
void ClientCoreSession::RestoreCurrentTransaction() {
  state_->transactionCurrent = true;
}

}  // namespace zeb::standin
