// The rules of the security model, as an embedder reads them, executed on plain containers.
#include "fuzz/Model.h"

#include <algorithm>
#include <stdexcept>

namespace quorvane::fuzz {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// The codes' names again, on purpose: this model shares no code with the library (QuorvaneCodes.h).
using Names = std::vector<std::string>;
// The position of a name is its code: Encode indexes this list and Decode returns the index, so
// V_type "PreFilter" is code 2. Reordering the names changes what each number means in calls and
// in filters.
const Names& TypeNames() {
  static const Names names = {"Privilege", "Mask", "PreFilter", "PostFilter"};
  return names;
}
// Codes 0 to 3 in this order, stored as text in V_access; code 1 is written as "Read" and read
// back as 1.
const Names& AccessNames() {
  static const Names names = {"Neutral", "Read", "Write", "Delete"};
  return names;
}
// Codes 0 to 2, stored as text in V_privilege. Authorizations are filtered and matched for removal
// by these codes, not by the raw text.
const Names& PrivilegeNames() {
  static const Names names = {"Revoke", "Grant", "Public"};
  return names;
}

// Takes its list by value, so the caller's vector keeps its order.
template <class T>
std::vector<T> Reversed(std::vector<T> items) {
  std::reverse(items.begin(), items.end());
  return items;
}

// Characters of a UTF-8 text: every byte that does not continue a sequence starts one.
int CharLength(const std::string& text) {
  int count = 0;
  for (const char c : text) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them
    // alone. In the pair C3 A9, C3 gives 0xC0 and counts, A9 gives 0x80 and does not, which makes
    // one character.
    if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++count;
  }
  return count;
}

}  // namespace

// Writes two uppercase digits per byte, high half first and with leading zeros kept: the bytes
// 0x0A, 0xFF become "0AFF". No bytes give an empty text.
std::string Hex(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

// ---- the world ----

bool Model::KindAnswers(Kind kind, Iface iface) {
  // These two interfaces are answered whatever the kind. For OtherInstance they are the whole
  // answer: it does not even answer CoreObject, so AggregateItems and the removals that ask for
  // CoreObject pass over such a handle.
  if (iface == Iface::Base || iface == Iface::SpecializedEntity) return true;
  switch (kind) {
    case Kind::AuthACI:
      return iface == Iface::CoreObject || iface == Iface::AuthACI || iface == Iface::ACL;
    case Kind::Authorization:
      return iface == Iface::CoreObject || iface == Iface::Authorization;
    case Kind::FunctionACI:
      return iface == Iface::CoreObject || iface == Iface::ACI || iface == Iface::ACL ||
             iface == Iface::FunctionACI || iface == Iface::GroupItem;
    case Kind::FunctionACIGroup:
      return iface == Iface::CoreObject || iface == Iface::FunctionACIGroup ||
             iface == Iface::Group;
    case Kind::ACIGroup:
      return iface == Iface::CoreObject || iface == Iface::ACIGroup || iface == Iface::ACI;
    case Kind::Condition:
      return iface == Iface::CoreObject || iface == Iface::Condition;
    case Kind::Person:
      return iface == Iface::CoreObject || iface == Iface::PosObject || iface == Iface::Grantee;
    case Kind::Organization:
      return iface == Iface::CoreObject || iface == Iface::PosObject || iface == Iface::Grantee ||
             iface == Iface::Organization;
    case Kind::Project:
      // A project is a PosObject but not a Grantee. The grantee operations accept it because they
      // ask for PosObject, yet AuthorizationListGrantees and LinkedIdentities, which ask for
      // Grantee, leave it out.
      return iface == Iface::CoreObject || iface == Iface::PosObject || iface == Iface::Project;
    case Kind::ConditionInstance:
      return iface == Iface::CoreObject || iface == Iface::ConditionInstance;
    case Kind::FunctionACIInstance:
      return iface == Iface::CoreObject || iface == Iface::GroupItemInstance;
    case Kind::OtherInstance:
      return false;
  }
  return false;
}

// Picks one interface to hold an entity by. Each choice is one that KindAnswers accepts for that
// kind, and the two switches have to be kept in step when a kind is added or changes its
// interfaces.
Iface Model::NaturalView(Kind kind) {
  switch (kind) {
    case Kind::AuthACI:
      return Iface::AuthACI;
    case Kind::Authorization:
      return Iface::Authorization;
    case Kind::FunctionACI:
      return Iface::FunctionACI;
    case Kind::FunctionACIGroup:
      return Iface::Group;
    case Kind::ACIGroup:
      return Iface::ACIGroup;
    case Kind::Condition:
      return Iface::Condition;
    case Kind::Person:
      return Iface::Grantee;
    case Kind::Organization:
      return Iface::Organization;
    case Kind::Project:
      return Iface::Project;
    case Kind::ConditionInstance:
      return Iface::ConditionInstance;
    case Kind::FunctionACIInstance:
      return Iface::GroupItemInstance;
    case Kind::OtherInstance:
      return Iface::SpecializedEntity;
  }
  return Iface::Base;
}

// Id 0 stands for no entity. The answer depends on the kind alone, and a deleted entity keeps its
// kind, so it still answers here; code that needs a living entity has to ask IsLive as well.
bool Model::Answers(Id entity, Iface iface) const {
  return entity != 0 && KindAnswers(KindOf(entity), iface);
}

Handle Model::ViewOf(Id entity, Iface iface) const {
  return Answers(entity, iface) ? Handle{entity, iface} : Handle{};
}

// The zero test must come first: entities_.at throws std::out_of_range for an id that was never
// made, and 0 is passed here freely, for instance as the parent of an entity that has none.
bool Model::IsLive(Id entity) const {
  return entity != 0 && !entities_.at(entity).deleted;
}

std::vector<Id> Model::LiveEntities() const {
  std::vector<Id> live;
  for (const auto& [id, entity] : entities_) {
    if (!entity.deleted) live.push_back(id);
  }
  return live;
}

// Lists the three names common to all kinds first, then the kind's own. Kinds that fall to the
// default, such as people and ACI groups, have just the common three.
std::vector<std::string> Model::Attributes(Kind kind) {
  std::vector<std::string> names = {"PLM_ExternalID", "V_id", "V_description"};
  auto add = [&](std::initializer_list<const char*> more) {
    names.insert(names.end(), more.begin(), more.end());
  };
  switch (kind) {
    case Kind::AuthACI:
      add({"V_access", "V_is_public"});
      break;
    case Kind::Authorization:
      add({"V_privilege", "V_expiration"});
      break;
    case Kind::FunctionACI:
      add({"V_entity_name", "V_function_name", "V_entity", "V_function", "V_access"});
      // The same table that FunctionACISetFlag and FunctionACIGetFlag index with call.number, so a
      // flag added there also appears in this list.
      names.insert(names.end(), std::begin(kFunctionACIFlags), std::end(kFunctionACIFlags));
      break;
    case Kind::FunctionACIGroup:
      add({"V_cond_required"});
      break;
    case Kind::Condition:
      add({"V_pre_defined", "V_predicate"});
      break;
    case Kind::ConditionInstance:
      add({"V_type"});
      break;
    default:
      break;
  }
  return names;
}

// A reference can be a parent and can be instantiated; AggregateItems, HostInstance and
// HostConnection all rely on this test. A new kind counts as a reference unless it is added to the
// false cases.
bool Model::IsReference(Kind kind) {
  switch (kind) {
    case Kind::Authorization:
    case Kind::ConditionInstance:
    case Kind::FunctionACIInstance:
    case Kind::OtherInstance:
      return false;
    default:
      return true;
  }
}

// Conditions and function ACIs get instance kinds with interfaces of their own; the instance of
// another reference, such as a person or a group, is an OtherInstance, which the typed instance
// listings skip.
Kind Model::InstanceKindOf(Kind referenceKind) {
  switch (referenceKind) {
    case Kind::Condition:
      return Kind::ConditionInstance;
    case Kind::FunctionACI:
      return Kind::FunctionACIInstance;
    default:
      return Kind::OtherInstance;
  }
}

// Ids only grow and are not reused: a deleted entity stays in entities_ under its id, so an old
// handle can never come to mean a newer entity.
Id Model::Make(Kind kind) {
  const Id id = ++lastId_;
  Entity& entity = entities_[id];
  entity.id = id;
  entity.kind = kind;
  return id;
}

// A deleted entity, an attribute never written and one that was cleared all read as the empty
// text, so a caller cannot tell them apart by this result.
std::string Model::Read(Id entity, const std::string& attribute) const {
  if (!IsLive(entity)) return "";
  const auto& attributes = entities_.at(entity).attributes;
  const auto found = attributes.find(attribute);
  return found == attributes.end() ? "" : found->second;
}

void Model::Write(Id entity, const std::string& attribute, const std::string& text) {
  if (!IsLive(entity)) return;  // a deleted entity takes no writes
  auto& attributes = Mut(entity).attributes;
  if (text.empty()) {
    attributes.erase(attribute);  // an empty text clears the attribute
  } else {
    attributes[attribute] = text;
  }
}

// Values go through Write, so an empty one leaves its attribute unset. A flag of -1, for example,
// becomes "" through YN and the new entity has no such attribute.
void Model::ApplyCreation(Id entity, const Values& values) {
  for (const auto& [name, text] : values) Write(entity, name, text);
}

std::string Model::IdentifierOf(Id entity) const {
  return Read(entity, "V_id");
}

// Two entities with V_id "A" both give {"A", 0} and are equal, while entities 5 and 7 without an
// identifier give {"", 5} and {"", 7} and differ. A deleted entity reads as empty, so it too
// equals only itself.
Model::Identity Model::IdentityOf(Id entity) const {
  std::string text = IdentifierOf(entity);
  const Id self = text.empty() ? entity : 0;  // an empty identifier identifies only its entity
  return {std::move(text), self};
}

// ---- codes and flags ----

std::string Model::Encode(const std::vector<std::string>& names, std::int64_t code) {
  // Codes outside the table, such as -1 or 9, become "Undefined". No name table contains that
  // word, so Decode turns it back into -1 and not into a valid code.
  if (code >= 0 && code < static_cast<std::int64_t>(names.size())) {
    return names[static_cast<std::size_t>(code)];
  }
  return "Undefined";
}

// The match is exact, including case. An unset attribute gives -1 just as an unknown word does,
// and FilterByCode and RemoveAuthorization compare that -1 like any other code.
int Model::Decode(const std::vector<std::string>& names, const std::string& text) {
  for (std::size_t code = 0; code < names.size(); ++code) {
    if (names[code] == text) return static_cast<int>(code);
  }
  return -1;
}

// With V_access holding "Write" this gives kOk and 2; when it is unset or "Undefined" it gives
// kFail, with the number still set to -1.
Outcome Model::ReadCode(Id entity, const char* attribute,
                        const std::vector<std::string>& names) const {
  Outcome outcome;
  const int code = Decode(names, Read(entity, attribute));
  outcome.rc = code >= 0 ? kOk : kFail;
  outcome.number = code;
  return outcome;
}

// An out-of-range code is not refused: it is stored as "Undefined", and the failure shows up at
// the next ReadCode. A write to a deleted entity is dropped with the same result.
Outcome Model::WriteCode(Id entity, const char* attribute, const std::vector<std::string>& names,
                         std::int64_t code) {
  Write(entity, attribute, Encode(names, code));
  return {};
}

// Values other than 0 and 1 give the empty text, which Write takes as clearing the attribute.
// Setting a flag to 2 therefore unsets it, and Flag then reads -1.
std::string Model::YN(std::int64_t flag) {
  return flag == 1 ? "Y" : flag == 0 ? "N" : "";
}

int Model::Flag(Id entity, const std::string& attribute) const {
  const std::string text = Read(entity, attribute);
  return text == "Y" ? 1 : text == "N" ? 0 : -1;
}

// ---- walks ----

std::vector<Id> Model::Instances(Id reference) const {
  // A reference keeps its instances and its authorizations in one children list; this and
  // Connections split it by kind. The result is a copy in the order of creation, so callers may
  // delete while they still hold it.
  std::vector<Id> instances;
  if (!IsLive(reference)) return instances;
  for (const Id child : Get(reference).children) {
    if (KindOf(child) != Kind::Authorization) instances.push_back(child);
  }
  return instances;
}

std::vector<Id> Model::Connections(Id reference) const {
  std::vector<Id> connections;
  if (!IsLive(reference)) return connections;
  for (const Id child : Get(reference).children) {
    if (KindOf(child) == Kind::Authorization) connections.push_back(child);
  }
  return connections;
}

// Lists grow at the end, so walking backwards gives the newest first. Entities that do not answer
// the interface are left out, not reported.
std::vector<Id> Model::ReversedAnswering(const std::vector<Id>& entities, Iface iface) const {
  std::vector<Id> list;
  for (auto it = entities.rbegin(); it != entities.rend(); ++it) {
    if (Answers(*it, iface)) list.push_back(*it);
  }
  return list;
}

// Makes one instance under self for each usable item, taking the last item first. Given a, b, c,
// the children are appended as c, b, a, and AggregatedReferences, which walks backwards, then
// lists a, b, c. An item given twice gets two instances; unusable items are skipped without
// failing the rest.
std::vector<Id> Model::AggregateItems(Id self, const std::vector<Handle>& items) {
  std::vector<Id> made;
  if (!IsLive(self) || !IsReference(KindOf(self))) return made;
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    if (!Answers(item->id, Iface::CoreObject)) continue;
    const Id target = item->id;
    // Only a live reference can be instantiated.
    if (!IsLive(target) || !IsReference(KindOf(target))) continue;
    const Id instance = Make(InstanceKindOf(KindOf(target)));
    Entity& made_ = Mut(instance);
    made_.parent = self;
    made_.instanceOf = target;
    Mut(self).children.push_back(instance);
    Mut(target).usingInstances.push_back(instance);
    // The name comes from the target's V_id, so a target "Grp" gives "Grp_Instance" and one
    // without an identifier gives "_Instance". The instance's own V_id stays unset.
    Write(instance, "PLM_ExternalID", IdentifierOf(target) + "_Instance");
    made.push_back(instance);
  }
  return made;
}

// Follows each instance to what it instantiates, newest instance first. A reference aggregated
// twice appears twice.
std::vector<Id> Model::AggregatedReferences(Id self, Iface iface) const {
  std::vector<Id> references;
  const std::vector<Id> instances = Instances(self);
  for (auto it = instances.rbegin(); it != instances.rend(); ++it) {
    const Id reference = Get(*it).instanceOf;
    if (Answers(reference, iface)) references.push_back(reference);
  }
  return references;
}

void Model::FilterByCode(std::vector<Id>& list, std::int64_t filter, const char* attribute,
                         const std::vector<std::string>& names) const {
  // -1 means no filter. Entities whose code is unset or unknown also decode to -1, so they show up
  // only in the unfiltered list; a filter outside the table, such as 9, matches nothing.
  if (filter == -1) return;
  std::vector<Id> kept;
  for (const Id entity : list) {
    if (Decode(names, Read(entity, attribute)) == filter) kept.push_back(entity);
  }
  list = std::move(kept);
}

void Model::RemoveInstancesWhoseView(Id self, Iface iface, const std::vector<Handle>& given) {
  std::vector<Id> doomed;
  const std::vector<Id> instances = Instances(self);
  for (auto it = instances.rbegin(); it != instances.rend(); ++it) {
    const Handle view = ViewOf(*it, iface);
    // An instance that does not answer the interface has an empty view. Without the id test that
    // view would equal a null handle among the given ones, and the instance would be deleted.
    if (view.id != 0 && std::find(given.begin(), given.end(), view) != given.end()) {
      doomed.push_back(*it);
    }
  }
  DeleteThroughTransaction(doomed);
}

void Model::DeleteThroughTransaction(const std::vector<Id>& doomed) {
  // Without a transaction nothing is removed and the caller is not told, so the operations that
  // remove through here return the same result either way. Delete, in contrast, reports kFail.
  if (doomed.empty() || !transaction_) return;
  DeleteClosure(doomed);
}

// Gathers everything first, then unlinks, then marks as deleted. Deleting a condition that a
// function ACI uses takes the condition and its instance; the function ACI lives on and loses that
// instance from its children.
void Model::DeleteClosure(const std::vector<Id>& roots) {
  // The entities, what lies under them and the instances of deleted references, each once.
  std::vector<Id> doomed;
  std::set<Id> seen;
  std::vector<Id> pending = roots;
  while (!pending.empty()) {
    const Id id = pending.back();
    pending.pop_back();
    // An id can be reached twice, as a child and as an instance of a deleted reference, and a
    // reference instantiated under itself forms a cycle. The set keeps each id single and makes
    // the loop end; roots already deleted are passed over.
    if (!IsLive(id) || !seen.insert(id).second) continue;
    doomed.push_back(id);
    const Entity& entity = Get(id);
    pending.insert(pending.end(), entity.children.begin(), entity.children.end());
    pending.insert(pending.end(), entity.usingInstances.begin(), entity.usingInstances.end());
  }
  auto erase = [](std::vector<Id>& from, Id id) {
    // Removes every occurrence, which matters for grantees, where the same id can be linked more
    // than once.
    from.erase(std::remove(from.begin(), from.end(), id), from.end());
  };
  for (const Id id : doomed) {
    Entity& entity = Mut(id);
    if (entity.parent) erase(Mut(entity.parent).children, id);
    if (entity.instanceOf) erase(Mut(entity.instanceOf).usingInstances, id);
    entity.parent = 0;
    entity.instanceOf = 0;
    // Linking changes only the connection's list and leaves no trace on the grantee, so all
    // entities have to be searched to drop the links to a deleted one.
    for (auto& [other, connection] : entities_) erase(connection.grantees, id);
  }
  for (const Id id : doomed) {
    Entity& entity = Mut(id);
    entity.children.clear();
    entity.usingInstances.clear();
    entity.grantees.clear();
    // The entity stays in the map with its kind, so handles to it can still be asked what they
    // answer, while Read gives empty texts and writes are ignored.
    entity.deleted = true;
  }
}

// Gives 0 when the entity is deleted, has no parent or has a deleted parent; callers then hand
// back the handle they were passed.
Id Model::OwnerOf(Id entity) const {
  if (!IsLive(entity)) return 0;
  const Id parent = Get(entity).parent;
  return IsLive(parent) ? parent : 0;
}

Id Model::CreateReference(Kind kind, const char* type, const Values& values) {
  // A withdrawn type makes nothing at all, and the 0 reaches the caller through Created as kFail
  // with the handle as passed.
  if (withdrawn_.count(type)) return 0;
  const Id id = Make(kind);
  ApplyCreation(id, values);
  return id;
}

Model::Identifiers Model::Resolve(const std::string& entityName,
                                  const std::string& functionName) const {
  // Without a dictionary both identifiers come back empty, not as the plain names.
  // CreateFunctionACI then makes nothing, whereas Clone still makes its entity and leaves V_entity
  // and V_function unset.
  if (!dictionary_) return {};
  std::vector<unsigned char> value;
  if (const auto found = dictionary_->entities.find(entityName);
      found != dictionary_->entities.end()) {
    value = found->second;
  }  // a miss leaves the value empty whichever way the dictionary misses
  Identifiers identifiers;
  // A known entity is identified by the hex of its value, so the byte 0x1F gives "1F"; an unknown
  // one, or one with an empty value, by its name as given.
  identifiers.entity = value.empty() ? entityName : Hex(value);
  // The function lookup is given the value the entity lookup filled.
  const std::vector<unsigned char> given = value;
  bool found = false;
  if (const auto function = dictionary_->functions.find({entityName, functionName});
      function != dictionary_->functions.end()) {
    value = function->second;
    found = true;
  } else if (!dictionary_->missLeavesValue) {
    value.clear();
  }
  // A lookup that fails, or leaves the value as it was given, found nothing.
  const bool hit = found && value != given;
  // If the entity's value is 12 and the function's is 34, the function identifier is "34". If the
  // function's value is also 12, it looks untouched and the function name is used. A miss ends
  // with the name in both dictionary modes, because hit requires found.
  identifiers.function = hit && !value.empty() ? Hex(value) : functionName;
  return identifiers;
}

// ---- the host and the client core ----

Id Model::CreatePeople(Kind kind, const std::string& id) {
  const Id entity = Make(kind);
  Write(entity, "V_id", id);
  return entity;
}

bool Model::HostWrite(Id entity, const std::string& attribute, const std::string& text) {
  // Write would drop this silently; the host is told with false instead.
  if (!IsLive(entity)) return false;
  Write(entity, attribute, text);
  return true;
}

Id Model::HostInstance(Id parent, Id reference) {
  // Links the instance on both sides as AggregateItems does, but writes no PLM_ExternalID. Both
  // lists must be filled: children for the walks from the parent, usingInstances so that deleting
  // the reference also takes the instance.
  if (!IsLive(parent) || !IsLive(reference) || !IsReference(KindOf(parent)) ||
      !IsReference(KindOf(reference))) {
    return 0;
  }
  const Id instance = Make(InstanceKindOf(KindOf(reference)));
  Mut(instance).parent = parent;
  Mut(instance).instanceOf = reference;
  Mut(parent).children.push_back(instance);
  Mut(reference).usingInstances.push_back(instance);
  return instance;
}

Id Model::HostConnection(Id parent) {
  // The parent may be any live reference, not just an AuthACI. That is how an authorization can
  // have an owner that AuthorizationGetAuthACI answers with 0.
  if (!IsLive(parent) || !IsReference(KindOf(parent))) return 0;
  const Id connection = Make(Kind::Authorization);
  Mut(connection).parent = parent;
  Mut(parent).children.push_back(connection);
  return connection;
}

// Accepts any live target and does not look for duplicates, so the grantees list can hold entities
// that are no grantees. The readers of the list filter by interface for that reason.
bool Model::HostLink(Id connection, Id target) {
  if (!IsLive(connection) || !IsLive(target) || KindOf(connection) != Kind::Authorization) {
    return false;
  }
  Mut(connection).grantees.push_back(target);
  return true;
}

std::int32_t Model::Delete(const std::vector<Handle>& given) {
  // Tested before the handles, so a null handle outside a transaction gives kFail and not
  // kInvalidArg. Handles to entities already deleted are accepted, and DeleteClosure skips them.
  if (!transaction_) return kFail;  // no current transaction to ask
  std::vector<Id> roots;
  for (const Handle& handle : given) {
    if (handle.id == 0) return kInvalidArg;  // nothing is deleted then
    roots.push_back(handle.id);
  }
  DeleteClosure(roots);
  return kOk;
}

// Affects only later creations: CreateReference and AuthACICreateAuthorization look the type up,
// while entities that already exist stay as they are.
void Model::Withdraw(const std::string& type, bool withdrawn) {
  if (withdrawn) {
    withdrawn_.insert(type);
  } else {
    withdrawn_.erase(type);
  }
}

// ---- the administration object ----

namespace {

// On failure the caller gets back the handle it passed in, not 0, together with kFail.
Outcome Created(Id entity, Handle prefill) {
  Outcome outcome;
  outcome.rc = entity ? kOk : kFail;
  outcome.handle = entity ? entity : prefill.id;
  return outcome;
}

}  // namespace

Outcome Model::CreateAuthACI(const std::string& name, int access, const std::string& description,
                             Handle prefill) {
  const Id made =
      CreateReference(Kind::AuthACI, "PLMPosAuthACIRef",
                      {{"PLM_ExternalID", name}, {"V_id", name}, {"V_description", description}});
  // An access code outside 0 to 3 does not stop the creation; V_access then holds "Undefined" and
  // reading it fails.
  if (made) Write(made, "V_access", Encode(AccessNames(), access));
  return Created(made, prefill);
}

Outcome Model::CreateFunctionACI(const std::string& entityName, const std::string& functionName,
                                 int access, int conditionRequired, int userFunction,
                                 Handle prefill) {
  const Identifiers identifiers = Resolve(entityName, functionName);
  // Checked before anything is made, so a refusal leaves no half-filled entity. The test counts
  // characters, so a name made up only of UTF-8 continuation bytes is refused like an empty one.
  if (CharLength(identifiers.entity) < 1 || CharLength(identifiers.function) < 1) {
    return Created(0, prefill);  // nothing is made
  }
  // The identifier is built from the names as given, not from the resolved values: "Part" and
  // "Open" give "Part::Open" whatever the dictionary holds.
  const std::string id = entityName + "::" + functionName;
  const Id made = CreateReference(Kind::FunctionACI, "PLMPosFunctionACIRef",
                                  {{"PLM_ExternalID", id},
                                   {"V_id", id},
                                   {"V_entity", identifiers.entity},
                                   {"V_function", identifiers.function},
                                   {"V_entity_name", entityName},
                                   {"V_function_name", functionName},
                                   {"V_cond_required", YN(conditionRequired)},
                                   {"V_user_function", YN(userFunction)}});
  if (made) Write(made, "V_access", Encode(AccessNames(), access));
  return Created(made, prefill);
}

Outcome Model::CreateFunctionACIGroup(const std::string& name, const std::string& description,
                                      Handle prefill) {
  return Created(
      CreateReference(Kind::FunctionACIGroup, "PLMPosFunctionACIGroupRef",
                      {{"PLM_ExternalID", name}, {"V_id", name}, {"V_description", description}}),
      prefill);
}

Outcome Model::CreateCondition(const std::string& name, const std::string& predicate,
                               int preDefined, Handle prefill) {
  return Created(CreateReference(Kind::Condition, "PLMPosConditionRef",
                                 {{"PLM_ExternalID", name},
                                  {"V_id", name},
                                  {"V_pre_defined", YN(preDefined)},
                                  {"V_predicate", predicate}}),
                 prefill);
}

// ---- the published operations ----

namespace {

Outcome Rc(std::int32_t rc) {
  Outcome outcome;
  outcome.rc = rc;
  return outcome;
}

Outcome Text(std::string text, std::int32_t rc = kOk) {
  Outcome outcome;
  outcome.rc = rc;
  outcome.text = std::move(text);
  return outcome;
}

Outcome Number(std::int64_t number) {
  Outcome outcome;
  outcome.number = number;
  return outcome;
}

// Two results need to be kept apart: the caller's own prefill id means the handle was left as
// passed, and 0 means it was set to null.
Outcome HandleOut(Id entity) {
  Outcome outcome;
  outcome.handle = entity;
  return outcome;
}

Outcome List(std::vector<Id> list) {
  Outcome outcome;
  outcome.list = std::move(list);
  return outcome;
}

bool IsPeople(Kind kind) {
  return kind == Kind::Person || kind == Kind::Organization || kind == Kind::Project;
}

}  // namespace

Outcome Model::AddCondition(const Call& call) {
  const std::vector<Id> made = AggregateItems(call.self, {call.handles.at(0)});
  if (made.empty()) return HandleOut(call.prefill.id);  // nothing made: the handle as passed
  // An item that is no condition is still aggregated and stays in place, but its instance answers
  // no ConditionInstance. No type is written then and the returned handle is null.
  const Id instance = Answers(made[0], Iface::ConditionInstance) ? made[0] : 0;
  if (instance) Write(instance, "V_type", Encode(TypeNames(), call.number));
  return HandleOut(instance);
}

// Matches by identity, not by entity: another object with the same V_id as the member removes it
// as well. kindOfMember is asked of the aggregated references and not of the handle given, so an
// organization "X" passed for removal as a project removes projects named "X".
Outcome Model::RemoveMembers(const Call& call, Iface kindOfMember) {
  const Handle member = call.handles.at(0);
  if (!Answers(member.id, Iface::CoreObject)) return {};
  const Identity wanted = IdentityOf(member.id);
  std::vector<Id> doomed;
  const std::vector<Id> instances = Instances(call.self);
  for (auto it = instances.rbegin(); it != instances.rend(); ++it) {
    const Id reference = Get(*it).instanceOf;
    if (Answers(reference, kindOfMember) && IdentityOf(reference) == wanted) {
      doomed.push_back(*it);
    }
  }
  DeleteThroughTransaction(doomed);
  return {};
}

Outcome Model::RemoveAuthorization(const Call& call) {
  const Id given = call.handles.at(0).id;
  if (given == 0) return Rc(kInvalidArg);
  const Identity identity = IdentityOf(given);
  // Both the privilege and the identity must match, and two unset privileges match as -1.
  // AuthACICreateAuthorization writes no V_id, so such an authorization matches only itself until
  // it is given one.
  const int privilege = Decode(PrivilegeNames(), Read(given, "V_privilege"));
  std::vector<Id> doomed;
  for (const Id authorization : Reversed(Connections(call.self))) {
    if (Decode(PrivilegeNames(), Read(authorization, "V_privilege")) == privilege &&
        IdentityOf(authorization) == identity) {
      doomed.push_back(authorization);
    }
  }
  DeleteThroughTransaction(doomed);
  return {};
}

std::set<Model::Identity> Model::LinkedIdentities(Id self) const {
  std::set<Identity> identities;
  if (!IsLive(self)) return identities;
  for (const Id grantee : Get(self).grantees) {
    // Only what is listed as a grantee counts as linked.
    if (Answers(grantee, Iface::Grantee)) identities.insert(IdentityOf(grantee));
  }
  return identities;
}

void Model::Link(Id self, const std::vector<Id>& grantees) {
  if (!IsLive(self)) return;
  for (auto it = grantees.rbegin(); it != grantees.rend(); ++it) {
    if (IsLive(*it)) Mut(self).grantees.push_back(*it);  // a deleted entity cannot be linked
  }
}

Outcome Model::AddGrantees(Id self, const std::vector<Handle>& given) {
  std::set<Identity> seen = LinkedIdentities(self);
  std::vector<Id> fresh;
  // The last of several entries with one identity wins. For a, b, a2, where a2 shares the V_id of
  // a, fresh becomes a2, b; Link walks it backwards again and appends b, a2, so the given order is
  // kept.
  for (auto it = given.rbegin(); it != given.rend(); ++it) {
    if (Answers(it->id, Iface::PosObject) && seen.insert(IdentityOf(it->id)).second) {
      fresh.push_back(it->id);
    }
  }
  Link(self, fresh);
  return {};
}

// Already linked means that a grantee with the same identity is listed, and that gives kFalse.
// Projects are not counted among the linked, so adding one project in two calls links it twice. A
// deleted grantee still answers by kind and is not refused here, but Link leaves it out.
Outcome Model::AddGrantee(const Call& call) {
  const Id grantee = call.handles.at(0).id;
  if (!Answers(grantee, Iface::PosObject)) return Rc(kInvalidArg);
  if (LinkedIdentities(call.self).count(IdentityOf(grantee))) return Rc(kFalse);
  Link(call.self, {grantee});
  return {};
}

Outcome Model::RemoveGrantee(const Call& call) {
  const Id grantee = call.handles.at(0).id;
  if (!Answers(grantee, Iface::PosObject) || !IsLive(call.self)) return {};
  const Identity given = IdentityOf(grantee);
  std::vector<Id>& linked = Mut(call.self).grantees;
  // The loop tests and then decrements, so three links are visited as positions 2, 1, 0, and
  // erasing one does not move those still to come. All links of the same identity go, projects
  // included, and no transaction is asked because no entity is deleted.
  for (std::size_t position = linked.size(); position-- > 0;) {
    if (Answers(linked[position], Iface::PosObject) && IdentityOf(linked[position]) == given) {
      linked.erase(linked.begin() + static_cast<std::ptrdiff_t>(position));
    }
  }
  return {};
}

Outcome Model::Clone(const Call& call) {
  const Id self = call.self;
  if (!IsLive(self)) return Created(0, call.prefill);  // a deleted function ACI is not cloned
  const std::string entityName = Read(self, "V_entity_name");
  const std::string functionName = Read(self, "V_function_name");
  // The names are resolved again with the current dictionary, so the clone's V_entity and
  // V_function can differ from those of the original.
  const Identifiers identifiers = Resolve(entityName, functionName);
  const Id made = CreateReference(Kind::FunctionACI, "PLMPosFunctionACIRef",
                                  {{"PLM_ExternalID", call.text},
                                   {"V_id", call.text},
                                   {"V_entity_name", entityName},
                                   {"V_function_name", functionName},
                                   {"V_entity", identifiers.entity},
                                   {"V_function", identifiers.function},
                                   {"V_description", Read(self, "V_description")},
                                   {"V_user_function", Read(self, "V_user_function")},
                                   {"V_cond_required", Read(self, "V_cond_required")}});
  if (!made) return Created(0, call.prefill);
  // Going through the code normalizes the text: an unset or unknown access on the original becomes
  // "Undefined" on the clone, not an absent attribute.
  const int access = Decode(AccessNames(), Read(self, "V_access"));
  Write(made, "V_access", Encode(AccessNames(), access));
  return Created(made, call.prefill);
}

// Turns the relation round: the new ACI group becomes the parent and holds an instance of self,
// which is how ACIGroupGetGroup finds the group again. If nothing can be made, the handle comes
// back as passed, without the kFail that Created would set.
Outcome Model::CreateACIGroup(const Call& call) {
  Outcome outcome = HandleOut(call.prefill.id);
  if (!IsLive(call.self)) return outcome;
  const Id parent = CreateReference(Kind::ACIGroup, "PLMPosACIGroupRef",
                                    {{"PLM_ExternalID", call.text}, {"V_id", call.text}});
  if (!parent) return outcome;
  const Id instance = Make(Kind::OtherInstance);
  Mut(instance).parent = parent;
  Mut(instance).instanceOf = call.self;
  Mut(parent).children.push_back(instance);
  Mut(call.self).usingInstances.push_back(instance);
  Write(instance, "PLM_ExternalID", call.text + "_Instance");
  return HandleOut(parent);
}

Outcome Model::Run(const Call& call) {
  const Id self = call.self;
  // Uses at, so a call that carries too few handles throws std::out_of_range instead of reading
  // past the list.
  auto handle = [&](std::size_t i) { return call.handles.at(i); };
  switch (call.op) {
    case Op::ObjectGetID:
    case Op::ObjectGetDescription: {
      const char* attribute = call.op == Op::ObjectGetID ? "V_id" : "V_description";
      // Persons, organizations and projects answer for themselves, and say when they are gone.
      if (IsPeople(KindOf(self)) && !IsLive(self)) return Text("", kEntityDeleted);
      return Text(Read(self, attribute));
    }
    case Op::ObjectSetDescription:
      if (IsPeople(KindOf(self)) && !IsLive(self)) return Rc(kEntityDeleted);
      Write(self, "V_description", call.text);
      return {};

    case Op::ACIGetACL:
    case Op::GroupReserved1:
    case Op::GroupReserved2:
      return HandleOut(call.prefill.id);
    case Op::ACIListConditionInstances: {
      std::vector<Id> list = ReversedAnswering(Instances(self), Iface::ConditionInstance);
      FilterByCode(list, call.number, "V_type", TypeNames());
      return List(std::move(list));
    }
    case Op::ACIAddCondition:
      return AddCondition(call);
    case Op::ACIRemoveConditionInstance:
      // The handle must be that of the condition instance itself; a handle to the condition it
      // instantiates matches nothing.
      RemoveInstancesWhoseView(self, Iface::ConditionInstance, {handle(0)});
      return {};

    case Op::ACLListItems:
      return List(AggregatedReferences(self, call.asked));
    case Op::ACLAddItems:
    case Op::ACLAddItem:
    case Op::AuthACIAddProject:
    case Op::AuthACIAddOrganization:
    case Op::GroupAddItems:
      // Items are not checked against the operation's name: a person passed to AuthACIAddProject
      // is aggregated too, and AuthACIListProjects then leaves it out. Skipped items do not change
      // the result.
      AggregateItems(self, call.handles);
      return {};
    case Op::ACLRemoveItem: {
      const Id item = handle(0).id;
      if (!Answers(item, Iface::CoreObject)) return Rc(kFail);
      std::vector<Id> doomed;
      for (const Id instance : Instances(self)) {
        // Compares entities, not identifiers as RemoveMembers does, so another item with the same
        // V_id stays. All instances of the item go.
        if (Get(instance).instanceOf == item) doomed.push_back(instance);
      }
      DeleteThroughTransaction(doomed);
      return {};
    }

    case Op::AuthACIGetAccess:
    case Op::FunctionACIGetAccess:
      return ReadCode(self, "V_access", AccessNames());
    case Op::AuthACISetAccess:
    case Op::FunctionACISetAccess:
      return WriteCode(self, "V_access", AccessNames(), call.number);
    case Op::AuthACIListAuthorizations: {
      std::vector<Id> list = Reversed(Connections(self));
      FilterByCode(list, call.number, "V_privilege", PrivilegeNames());
      return List(std::move(list));
    }
    case Op::AuthACICreateAuthorization: {
      // The authorization is made directly and not through CreateReference, so the withdrawn type
      // has to be looked up here.
      if (!IsLive(self) || withdrawn_.count("PLMPosAuthorizationCnx")) {
        return Created(0, call.prefill);
      }
      const Id made = Make(Kind::Authorization);
      Mut(made).parent = self;
      Mut(self).children.push_back(made);
      // The external id is the V_id of the owning ACI, without a suffix. No privilege is written,
      // so AuthorizationGetPrivilege fails until one is set.
      Write(made, "PLM_ExternalID", IdentifierOf(self));
      return Created(made, call.prefill);
    }
    case Op::AuthACIRemoveAuthorization:
      return RemoveAuthorization(call);
    case Op::AuthACIIsPublic:
      // Only a stored "Y" counts as public; "N" and a flag never set both give kFalse.
      return Rc(Flag(self, "V_is_public") == 1 ? kOk : kFalse);
    case Op::AuthACISetPublic:
      Write(self, "V_is_public", "Y");
      return {};
    case Op::AuthACISetNotPublic:
      Write(self, "V_is_public", "N");
      return {};
    case Op::AuthACIRemoveProject:
      return RemoveMembers(call, Iface::Project);
    case Op::AuthACIRemoveOrganization:
      return RemoveMembers(call, Iface::Organization);
    case Op::AuthACIListProjects:
      return List(AggregatedReferences(self, Iface::Project));
    case Op::AuthACIListOrganizations:
      return List(AggregatedReferences(self, Iface::Organization));

    case Op::AuthorizationGetAuthACI: {
      const Id owner = OwnerOf(self);
      // No live owner leaves the caller's handle as it was; an owner of another kind sets it to
      // null.
      if (!owner) return HandleOut(call.prefill.id);
      return HandleOut(Answers(owner, Iface::AuthACI) ? owner : 0);
    }
    case Op::AuthorizationGetPrivilege:
      return ReadCode(self, "V_privilege", PrivilegeNames());
    case Op::AuthorizationGetExpiration: {
      const std::string text = Read(self, "V_expiration");
      return Number(text.empty() ? 0 : std::stoll(text));  // unset: no expiration, the count 0
    }
    case Op::AuthorizationSetPrivilege:
      return WriteCode(self, "V_privilege", PrivilegeNames(), call.number);
    case Op::AuthorizationSetExpiration:
      Write(self, "V_expiration", std::to_string(call.number));
      return {};
    case Op::AuthorizationListGrantees: {
      std::vector<Id> list;
      if (IsLive(self)) {
        // Grantees are listed in the order they were linked, unlike the instance lists, which run
        // newest first.
        for (const Id grantee : Get(self).grantees) {
          if (Answers(grantee, Iface::Grantee)) list.push_back(grantee);
        }
      }
      return List(std::move(list));
    }
    case Op::AuthorizationAddGrantees:
      return AddGrantees(self, call.handles);
    case Op::AuthorizationAddGrantee:
      return AddGrantee(call);
    case Op::AuthorizationRemoveGrantee:
      return RemoveGrantee(call);

    case Op::FunctionACIGetEntityName:
      return Text(Read(self, "V_entity_name"));
    case Op::FunctionACIGetFunctionName:
      return Text(Read(self, "V_function_name"));
    case Op::FunctionACISetEntityName:
      Write(self, "V_entity_name", call.text);
      return {};
    case Op::FunctionACISetFunctionName:
      Write(self, "V_function_name", call.text);
      return {};
    case Op::FunctionACISetFlag:
      // call.number picks the flag and call.second is its value. The number is used directly as an
      // index, so it has to lie within kFunctionACIFlags.
      Write(self, kFunctionACIFlags[call.number], YN(call.second));
      return {};
    case Op::FunctionACIGetFlag:
      return Number(Flag(self, kFunctionACIFlags[call.number]));
    case Op::FunctionACIReserved1:
    case Op::FunctionACIReserved2:
      return Rc(kNotImpl);
    case Op::FunctionACIClone:
      return Clone(call);
    case Op::GroupItemListInstancesOfItem:
      return List(ReversedAnswering(IsLive(self) ? Get(self).usingInstances : std::vector<Id>{},
                                    Iface::GroupItemInstance));

    case Op::FunctionACIGroupSetConditionRequired:
      Write(self, "V_cond_required", YN(call.number));
      return {};
    case Op::FunctionACIGroupGetConditionRequired:
      return Number(Flag(self, "V_cond_required"));

    case Op::GroupListItemInstances:
      return List(ReversedAnswering(Instances(self), Iface::GroupItemInstance));
    case Op::GroupAddItem: {
      const std::vector<Id> made = AggregateItems(self, {handle(0)});
      if (made.empty()) return HandleOut(call.prefill.id);
      // An item that is no function ACI is aggregated all the same, but its instance is no
      // GroupItemInstance and the handle returned is null.
      return HandleOut(Answers(made[0], Iface::GroupItemInstance) ? made[0] : 0);
    }
    case Op::GroupRemoveItemInstances:
      RemoveInstancesWhoseView(self, Iface::GroupItemInstance, call.handles);
      return {};
    case Op::GroupCreateACIGroup:
      return CreateACIGroup(call);

    case Op::ACIGroupGetGroup: {
      const std::vector<Id> groups = AggregatedReferences(self, Iface::Group);
      // Takes the most recently aggregated group when there are several.
      return HandleOut(groups.empty() ? call.prefill.id : groups[0]);
    }
    case Op::GroupItemInstanceGetGroup:
    case Op::ConditionInstanceGetACI: {
      const Iface asked = call.op == Op::ConditionInstanceGetACI ? Iface::ACI : Iface::Group;
      const Id owner = OwnerOf(self);
      if (!owner) return HandleOut(call.prefill.id);
      return HandleOut(Answers(owner, asked) ? owner : 0);
    }
    case Op::GroupItemInstanceGetItem:
    case Op::ConditionInstanceGetCondition: {
      const Iface asked =
          call.op == Op::ConditionInstanceGetCondition ? Iface::Condition : Iface::GroupItem;
      const Id reference = IsLive(self) ? Get(self).instanceOf : 0;
      // A reference that does not answer the interface leaves the handle as passed, whereas the
      // owner queries above return null in that case.
      return HandleOut(Answers(reference, asked) ? reference : call.prefill.id);
    }

    case Op::ConditionListConditionInstances: {
      // Starts from the instances that use the condition anywhere, not from its children, so the
      // list spans all the ACIs it was added to, newest use first.
      std::vector<Id> list = ReversedAnswering(
          IsLive(self) ? Get(self).usingInstances : std::vector<Id>{}, Iface::ConditionInstance);
      FilterByCode(list, call.number, "V_type", TypeNames());
      return List(std::move(list));
    }
    case Op::ConditionGetPreDefined:
      return Number(Flag(self, "V_pre_defined"));
    case Op::ConditionGetPredicate:
      return Text(Read(self, "V_predicate"));
    case Op::ConditionSetPreDefined:
      Write(self, "V_pre_defined", YN(call.number));
      return {};
    case Op::ConditionSetPredicate:
      Write(self, "V_predicate", call.text);
      return {};
    case Op::ConditionInstanceGetType:
      return ReadCode(self, "V_type", TypeNames());
    case Op::ConditionInstanceSetType:
      return WriteCode(self, "V_type", TypeNames(), call.number);
  }
  // The switch has no default, so an operation added to Op without a case here ends in this
  // exception and not in a made-up result.
  throw std::logic_error("an operation the model does not know");
}

}  // namespace quorvane::fuzz
