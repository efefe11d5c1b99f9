// The model inspector: walks a security model through the published PLMIPosCore... interfaces,
// as any caller of the library would, and renders what it found as an indented text tree, as
// JSON and as a Graphviz DOT graph. It also answers the audit question: what does one grantee
// hold, and what of it has expired?
//
//   ZEBListValZEBBaseUnknown_var entities;           // any handles on the model's entities
//   entities.Append(authACI);
//   entities.Append(aciGroup);
//   const quorvane::inspect::Model model = quorvane::inspect::Inspect(entities);
//   std::cout << quorvane::inspect::RenderText(model);
//   // auth-aci-1 "ACI-Engineering": access Read, public yes
//   //   member organization-1 "ACME"
//   //   authorization authorization-1 "": privilege Grant, expires 2030-01-01 00:00:00 UTC
//   //     granted to person-1 "jdoe"
//   // aci-group-1 "Engineering"
//   //   group function-aci-group-1 "Engineering functions": cond_required unset
//   //   ...
//   for (const auto& grant : quorvane::inspect::Audit(entities, jdoe, std::time(nullptr))) {
//     // grant.aciId == "ACI-Engineering", grant.privilege == 1, grant.expired == false
//   }
//
// Nodes are keyed by entity identity (the component's base view), never by identifier:
// identifiers repeat (clones, authorizations that share their ACI's, "_Instance" names). Each
// node gets a key from its kind and the order in which the walk met it ("function-aci-2"), so
// the same model walked from the same entities renders the same text. The walk starts from the
// given entities in their order and follows what each entity's interfaces list, breadth first,
// in the order the model was made (the interfaces list members, authorizations, conditions and
// items newest first; grantees in their collection's order). Each entity is visited once, so a
// model of N entities is walked and rendered in O(N).
//
// The walk holds a reference on every entity it has met until it returns, and none after: a
// Model is plain values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBLists.h"

#define QUORVANE_INSPECT_API __attribute__((visibility("default")))

namespace quorvane::inspect {

// What an entity is, by the interfaces it answers (the first that fits, in this order).
enum class Kind {
  AuthACI,              // PLMIPosCoreAuthACI
  Authorization,        // PLMIPosCoreAuthorization
  FunctionACI,          // PLMIPosCoreFunctionACI
  FunctionACIGroup,     // PLMIPosCoreFunctionACIGroup
  FunctionACIInstance,  // PLMIPosCoreGroupItemInstance
  ACIGroup,             // PLMIPosCoreACIGroup
  ConditionInstance,    // PLMIPosCoreConditionInstance
  Condition,            // PLMIPosCoreCondition
  Organization,         // PLMIPosOrganization
  Project,              // PLMIPosProject
  Person,               // PLMIPosGrantee, not an organization
  Object,               // anything else that answers PLMIPosCoreObject or PLMIPosObject
};

// How one node leads to another.
enum class Link {
  Member,         // auth ACI -> organization, project or other ACL item (aggregation)
  Authorization,  // auth ACI -> authorization (a connection under it)
  Grantee,        // authorization -> person or organization (grant)
  Condition,      // ACI -> condition instance (aggregation)
  Item,           // function ACI -> ACL item (aggregation)
  ItemInstance,   // function ACI group -> function ACI instance (aggregation)
  InstanceOf,     // condition instance -> condition, function ACI instance -> function ACI
  Group,          // ACI group -> function ACI group (aggregation)
};

// "auth-aci", "function-aci-instance", ...: the kind's name in keys, JSON and DOT.
QUORVANE_INSPECT_API const char* KindName(Kind kind) noexcept;
// "members", "instance_of", ...: the link's field name in JSON.
QUORVANE_INSPECT_API const char* LinkName(Link link) noexcept;

// The seven flags of a function ACI, in Node::flags order: "is_global", "is_object",
// "is_query", "is_expand", "is_mask", "cond_required", "user_function".
inline constexpr std::size_t kFunctionFlagCount = 7;
QUORVANE_INSPECT_API const char* FunctionFlagName(std::size_t flag) noexcept;

struct Edge {
  Link link;
  std::size_t target;  // index in Model::nodes
  friend bool operator==(const Edge&, const Edge&) = default;
};

// One entity and what its interfaces gave. Codes and flags are as the interfaces read them: -1
// for a value outside the code's table, an unset value included.
struct Node {
  std::string key;  // "<kind>-<n>", n counting the kind's nodes in walk order from 1
  Kind kind = Kind::Object;
  std::string id;               // GetID (the people-organization objects: GetIdentifier)
  std::string description;      // GetDescription
  int access = -1;              // auth ACI, function ACI: 0 Neutral, 1 Read, 2 Write, 3 Delete
  bool isPublic = false;        // auth ACI: IsPublic gave S_OK
  int privilege = -1;           // authorization: 0 Revoke, 1 Grant, 2 Public
  std::int64_t expiration = 0;  // authorization: seconds since 1970 UTC; 0 for none
  std::string entityName;       // function ACI
  std::string functionName;     // function ACI
  std::array<int, kFunctionFlagCount> flags{-1, -1, -1, -1, -1, -1, -1};  // function ACI
  int conditionRequired = -1;                                             // function ACI group
  std::string predicate;                                                  // condition
  int preDefined = -1;                                                    // condition
  int type = -1;            // condition instance: 0 Privilege, 1 Mask, 2 PreFilter, 3 PostFilter
  std::vector<Edge> edges;  // in the order they were made
};

struct Model {
  std::vector<Node> nodes;            // in walk order
  std::vector<std::size_t> entities;  // the given entities, in their order, once each

  // The node with that key, if any.
  QUORVANE_INSPECT_API std::optional<std::size_t> Find(std::string_view key) const;
};

// Walks the model from the entities (null handles and repeats are skipped). An authorization, a
// condition instance or a function ACI instance lies under one entity, which the walk is given
// too, right after it (a model of the one alone could not be made again from its file).
QUORVANE_INSPECT_API Model Inspect(const ZEBListValZEBBaseUnknown_var& entities);
// The same, and the node of each of the entities, in their order (nothing for a null handle).
QUORVANE_INSPECT_API Model Inspect(const ZEBListValZEBBaseUnknown_var& entities,
                                   std::vector<std::optional<std::size_t>>& oNodes);

// Every text of a model that the renderings below print (keys, identifiers, names, predicates,
// descriptions) may come from anyone: it is printed with JSON's escapes for quotes, backslashes
// and control characters, and bytes that are not UTF-8 as U+FFFD.

// An indented tree, one node per line; a node met again is named, and its children are not
// repeated. The top level holds the given entities that no other node leads to. A node met
// deeper than 32 levels is named by its key, "(continued below)", and its subtree printed from
// the top level: the text grows with the model.
QUORVANE_INSPECT_API std::string RenderText(const Model& model);
// JSON, two-space indented, keys in a fixed order: {"format", "version", "entities", "nodes"},
// each node with "key", "kind", "id", "description", then its kind's values and links (links by
// node key; a missing single link is null): the layout of inspect/MODEL.md, which the loader
// (QuorvaneLoader.h) reads back. Texts that are not UTF-8 have their bad bytes replaced by
// U+FFFD; no control character is written unescaped (DEL and C1 included).
QUORVANE_INSPECT_API std::string RenderJson(const Model& model);
// A Graphviz digraph: one node per entity, shaped and coloured by kind; aggregation edges solid,
// instance-of edges dashed, grant edges bold, each labelled.
QUORVANE_INSPECT_API std::string RenderDot(const Model& model);

// One authorization that names the grantee.
struct Grant {
  std::string authorization;  // its node key
  std::string aci;            // node key of the authorization ACI it lies under ("" if unknown)
  std::string aciId;          // that ACI's identifier
  int privilege = -1;
  std::int64_t expiration = 0;
  bool expired = false;  // the expiration is not 0 and is at most the time asked about
  friend bool operator==(const Grant&, const Grant&) = default;
};

// Whether an expiration (seconds since 1970 UTC, 0 for none) has passed at the time: it is not 0
// and is at most the time.
constexpr bool Expired(std::int64_t expiration, std::int64_t at) noexcept {
  return expiration != 0 && expiration <= at;
}

// Every authorization of the model that names the grantee node, in walk order (an authorization
// that links the grantee twice is named once), and whether it has expired at the time (seconds
// since 1970 UTC).
QUORVANE_INSPECT_API std::vector<Grant> Audit(const Model& model, std::size_t grantee,
                                              std::int64_t at);
// The same for every node at once, in one pass over the model: element n is what Audit gives for
// node n.
QUORVANE_INSPECT_API std::vector<std::vector<Grant>> AuditAll(const Model& model, std::int64_t at);
// The same for a grantee given by handle, within the model walked from the entities: nothing
// when the walk does not meet the grantee.
QUORVANE_INSPECT_API std::vector<Grant> Audit(const ZEBListValZEBBaseUnknown_var& entities,
                                              const ZEBBaseUnknown_var& grantee, std::int64_t at);
// One line per grant: authorization-1 under auth-aci-1 "ACI-Engineering": Grant, expires
// 2030-01-01 00:00:00 UTC, active
QUORVANE_INSPECT_API std::string RenderAudit(const std::vector<Grant>& grants);

// The name of a result code ("S_OK", "E_FAIL", ...), or the code in hexadecimal ("0x8004D001").
QUORVANE_INSPECT_API std::string ResultName(HRESULT result);

}  // namespace quorvane::inspect
