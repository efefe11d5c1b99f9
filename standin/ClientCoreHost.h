// The host API of the embedded client core: what tests, benchmarks, the demo and an embedder
// without a platform use to set up and inspect a client-core session.
//
//   zeb::standin::ClientCoreSession session;  // the security data model, an empty store
//   auto aci = session.CreateReference("PLMPosAuthACIRef", {{"V_id", std::string("A1")}});
//   auto org = session.CreateReference("PLMPosOrganizationRef", {{"V_id", std::string("ACME")}});
//   ... ask aci for PLMIPosCore... interfaces, call them ...
//   session.Instances(aci);                  // what they made, in creation order
//
// One session is open at a time; it is the client core's current session, on which the
// platform's services (creation, transaction, dictionary) act. Closing it (the destructor)
// deletes every entity: objects still held live on, and their calls fail.
//
// The host API is privileged: it takes no modeler key. Mistakes in using it (an unknown type or
// attribute, a value of the wrong type, an object that is not an entity of the session, an
// entity of a session closed before) throw std::invalid_argument; a second open session throws
// std::logic_error.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBBinary.h"
#include "platform/ZEBPLMTypes.h"

namespace zeb::standin {

using Bytes = std::vector<unsigned char>;
using Texts = std::vector<std::string>;
// A date: seconds since 1970-01-01 00:00:00 UTC.
struct Seconds {
  std::int64_t count;
  friend bool operator==(const Seconds&, const Seconds&) = default;
};
// A raw attribute value, by attribute type: text, integer, binary, real, date, boolean; Texts
// for a multi-valued text attribute.
using RawValue = std::variant<std::string, std::int32_t, Bytes, double, Seconds, bool, Texts>;
using AttributeValues = std::vector<std::pair<std::string, RawValue>>;

enum class EntityKind { Reference, Instance, Connection };
// Which people-organization interfaces the entities of a type answer.
enum class EntityRole { Plain, Person, Organization, Project };

struct AttributeSpec {
  std::string name;
  AttrTypes type = ZEBAttrString;
  bool multiValued = false;
  std::vector<std::string> authorizedValues;  // empty: any value
};

struct TypeSpec {
  std::string name;
  std::string package;
  std::string lateType;
  EntityKind kind = EntityKind::Reference;
  EntityRole role = EntityRole::Plain;
  std::string baseType;  // its attributes are inherited; empty for none
  std::vector<AttributeSpec> attributes;
  std::string instanceType;                  // references: the type of their instances
  std::vector<std::string> linkCollections;  // connections
};

// What a dictionary lookup that finds nothing does with the identifier it was given.
enum class LookupMiss { EmptiesValue, LeavesValue };

struct DictionarySpec {
  std::map<std::string, Bytes> entities;
  std::map<std::pair<std::string, std::string>, Bytes> functions;  // (entity, function)
  LookupMiss miss = LookupMiss::EmptiesValue;
};

// An entity's number in its session: 1 for the first entity made, never reused.
using EntityId = std::uint64_t;

// One call of the current transaction's DeleteEntities: the entities it was given, in the
// caller's order, and the entities it deleted (those and what went with them), its result.
struct DeletionCall {
  std::vector<EntityId> given;
  std::vector<EntityId> deleted;
  HRESULT result = S_OK;
};

// One usage change that a core entity's SetUsage made.
struct UsageChange {
  EntityId entity = 0;
  std::string context;
  std::string usage;
  std::string nature;
  friend bool operator==(const UsageChange&, const UsageChange&) = default;
};

class ZEB_PLATFORM_API ClientCoreSession {
 public:
  // Opens the session with the security data model (and its people-organization types).
  ClientCoreSession();
  ClientCoreSession(const ClientCoreSession&) = delete;
  ClientCoreSession& operator=(const ClientCoreSession&) = delete;
  ~ClientCoreSession();

  // Adds a type to the data model; its base type and instance type must be declared first.
  void DeclareType(const TypeSpec& type);

  ZEBBaseUnknown_var CreateReference(const std::string& type, const AttributeValues& values = {});
  // An instance of reference under parent, of the reference type's instance type.
  ZEBBaseUnknown_var CreateInstance(const ZEBBaseUnknown_var& parent,
                                    const ZEBBaseUnknown_var& reference,
                                    const AttributeValues& values = {});
  ZEBBaseUnknown_var CreateConnection(const ZEBBaseUnknown_var& parent, const std::string& type,
                                      const AttributeValues& values = {});
  // A "PLMPosManager" component, which the security library serves its administration object
  // on.
  ZEBBaseUnknown_var CreateSecurityManager();

  // The raw value of an attribute, or nothing when it holds none.
  std::optional<RawValue> Read(const ZEBBaseUnknown_var& entity,
                               const std::string& attribute) const;
  void Write(const ZEBBaseUnknown_var& entity, const std::string& attribute, const RawValue& value);
  void Clear(const ZEBBaseUnknown_var& entity, const std::string& attribute);

  // In creation order; each element is the entity's base (principal) pointer.
  std::vector<ZEBBaseUnknown_var> Instances(const ZEBBaseUnknown_var& reference) const;
  std::vector<ZEBBaseUnknown_var> Connections(const ZEBBaseUnknown_var& reference) const;
  std::vector<ZEBBaseUnknown_var> UsingInstances(const ZEBBaseUnknown_var& reference) const;
  ZEBBaseUnknown_var InstanceOf(const ZEBBaseUnknown_var& instance) const;
  ZEBBaseUnknown_var Parent(const ZEBBaseUnknown_var& entity) const;
  std::vector<ZEBBaseUnknown_var> LinkTargets(const ZEBBaseUnknown_var& connection,
                                              const std::string& collection) const;
  void Link(const ZEBBaseUnknown_var& connection, const std::string& collection,
            const ZEBBaseUnknown_var& target);

  std::string TypeOf(const ZEBBaseUnknown_var& entity) const;
  // True for an object that was an entity of this client core and is deleted now.
  bool IsDeleted(const ZEBBaseUnknown_var& entity) const;
  // The entities alive in the session.
  std::size_t EntityCount() const;
  // The live entities of the type (that type itself, not the types based on it), in creation
  // order.
  std::vector<ZEBBaseUnknown_var> EntitiesOf(const std::string& type) const;
  // The entity's number, also once it is deleted.
  EntityId IdOf(const ZEBBaseUnknown_var& entity) const;

  // Every call of the transaction's DeleteEntities since the session opened, in order (closing
  // the session and undoing a failed creation are not calls).
  std::vector<DeletionCall> DeletionJournal() const;
  // Every usage change since the session opened, in order.
  std::vector<UsageChange> UsageChanges() const;

  // Takes a type out of the knowledge-type lookup, so that the creation services cannot be given
  // it, and puts it back; the host API still makes entities of it.
  void WithdrawKnowledgeType(const std::string& type);
  void RestoreKnowledgeType(const std::string& type);

  void SetDictionary(const DictionarySpec& dictionary);
  void RemoveDictionary();
  void RemoveCurrentTransaction();
  void RestoreCurrentTransaction();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace zeb::standin
