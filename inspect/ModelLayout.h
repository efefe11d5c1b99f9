// The layout of a model file, as one table that the JSON writer and the reader both follow:
// for each kind, its name, its values (with their types and codes) and its links (with the kinds
// they may lead to). Internal to the inspector; inspect/MODEL.md describes the same
// layout for people, inspect/quorvane-model.schema.json for validators.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/QuorvaneCodes.h"
#include "inspect/QuorvaneInspect.h"

namespace quorvane::inspect::layout {

// A code as the inspector tells of it: its names for 0..n, as the library writes them
// (core/QuorvaneCodes.h), and what the code is called in messages; -1 stands for anything else.
struct CodeDescription {
  const char* what;  // "an access code"
  std::span<const char* const> names;
};
inline constexpr CodeDescription kAccess{"an access code", quorvane::kAccessNames};
inline constexpr CodeDescription kPrivilege{"a privilege code", quorvane::kPrivilegeNames};
inline constexpr CodeDescription kConditionType{"a condition type", quorvane::kConditionTypeNames};

inline constexpr const char* kFlagNames[kFunctionFlagCount] = {
    "is_global", "is_object", "is_query", "is_expand", "is_mask", "cond_required", "user_function"};

enum class ValueType {
  Text,     // a string
  Code,     // an integer of a code table, or -1
  Flag,     // -1 (unset), 0 or 1
  Truth,    // true or false
  Seconds,  // a 64-bit integer: seconds since 1970 UTC, 0 for none
  Flags,    // the object of a function ACI's seven flags
};

// One value of a kind: its JSON key, the word the text tree and DOT show it under when that is
// not its key, and the Node member it is held in.
struct Field {
  const char* name;
  const char* shown = nullptr;
  ValueType type;
  std::string Node::*text = nullptr;       // Text
  int Node::*number = nullptr;             // Code, Flag
  bool Node::*truth = nullptr;             // Truth
  std::int64_t Node::*seconds = nullptr;   // Seconds
  const CodeDescription* codes = nullptr;  // Code
};

constexpr unsigned Bit(Kind kind) {
  return 1u << static_cast<unsigned>(kind);
}
// What can be aggregated under an entity: references, the security ones and the people.
inline constexpr unsigned kReferences = Bit(Kind::AuthACI) | Bit(Kind::FunctionACI) |
                                        Bit(Kind::FunctionACIGroup) | Bit(Kind::ACIGroup) |
                                        Bit(Kind::Condition) | Bit(Kind::Organization) |
                                        Bit(Kind::Project) | Bit(Kind::Person) | Bit(Kind::Object);
inline constexpr unsigned kPeople =
    Bit(Kind::Organization) | Bit(Kind::Project) | Bit(Kind::Person) | Bit(Kind::Object);

// One link of a kind and the kinds of the nodes it may lead to.
struct Slot {
  Link link;
  unsigned targets;
};

struct KindInfo {
  const char* name;
  const char* shape;  // DOT
  const char* fill;   // DOT
  std::span<const Field> fields;
  std::span<const Slot> links;
};

struct LinkInfo {
  const char* field;  // JSON
  bool single;        // one target (or null) rather than a list
  bool owns;          // the target lies under this node and nowhere else
  const char* label;  // text tree and DOT edge
  const char* style;  // DOT edge
};

// clang-format off
inline constexpr Field kAuthACIFields[] = {
    {.name = "access", .type = ValueType::Code, .number = &Node::access, .codes = &kAccess},
    {.name = "public", .type = ValueType::Truth, .truth = &Node::isPublic}};
inline constexpr Field kAuthorizationFields[] = {
    {.name = "privilege", .type = ValueType::Code, .number = &Node::privilege, .codes = &kPrivilege},
    {.name = "expiration", .shown = "expires", .type = ValueType::Seconds,
     .seconds = &Node::expiration}};
inline constexpr Field kFunctionACIFields[] = {
    {.name = "entity_name", .shown = "entity", .type = ValueType::Text, .text = &Node::entityName},
    {.name = "function_name", .shown = "function", .type = ValueType::Text,
     .text = &Node::functionName},
    {.name = "access", .type = ValueType::Code, .number = &Node::access, .codes = &kAccess},
    {.name = "flags", .type = ValueType::Flags}};
inline constexpr Field kFunctionACIGroupFields[] = {
    {.name = "cond_required", .type = ValueType::Flag, .number = &Node::conditionRequired}};
inline constexpr Field kConditionInstanceFields[] = {
    {.name = "type", .type = ValueType::Code, .number = &Node::type, .codes = &kConditionType}};
inline constexpr Field kConditionFields[] = {
    {.name = "predicate", .type = ValueType::Text, .text = &Node::predicate},
    {.name = "pre_defined", .type = ValueType::Flag, .number = &Node::preDefined}};

inline constexpr Slot kAuthACILinks[] = {{Link::Member, kReferences},
                                         {Link::Authorization, Bit(Kind::Authorization)}};
inline constexpr Slot kAuthorizationLinks[] = {
    {Link::Grantee, Bit(Kind::Person) | Bit(Kind::Organization)}};
// Conditions aggregated under a function ACI are its condition instances, not its items.
inline constexpr Slot kFunctionACILinks[] = {{Link::Condition, Bit(Kind::ConditionInstance)},
                                             {Link::Item, kReferences & ~Bit(Kind::Condition)}};
inline constexpr Slot kFunctionACIGroupLinks[] = {
    {Link::ItemInstance, Bit(Kind::FunctionACIInstance)}};
inline constexpr Slot kFunctionACIInstanceLinks[] = {{Link::InstanceOf, Bit(Kind::FunctionACI)}};
inline constexpr Slot kACIGroupLinks[] = {{Link::Group, Bit(Kind::FunctionACIGroup)},
                                          {Link::Condition, Bit(Kind::ConditionInstance)}};
inline constexpr Slot kConditionInstanceLinks[] = {{Link::InstanceOf, Bit(Kind::Condition)}};

// In Kind order.
inline constexpr KindInfo kKinds[] = {
    {"auth-aci", "box", "#cfe2f3", kAuthACIFields, kAuthACILinks},
    {"authorization", "note", "#fff2cc", kAuthorizationFields, kAuthorizationLinks},
    {"function-aci", "box", "#d9ead3", kFunctionACIFields, kFunctionACILinks},
    {"function-aci-group", "folder", "#b6d7a8", kFunctionACIGroupFields, kFunctionACIGroupLinks},
    {"function-aci-instance", "ellipse", "#eef7ea", {}, kFunctionACIInstanceLinks},
    {"aci-group", "box3d", "#c9daf8", {}, kACIGroupLinks},
    {"condition-instance", "ellipse", "#fce5cd", kConditionInstanceFields, kConditionInstanceLinks},
    {"condition", "hexagon", "#f9cb9c", kConditionFields, {}},
    {"organization", "house", "#e6e6e6", {}, {}},
    {"project", "tab", "#e6e6e6", {}, {}},
    {"person", "oval", "#ead1dc", {}, {}},
    {"object", "box", "#ffffff", {}, {}},
};

// In Link order.
inline constexpr LinkInfo kLinks[] = {
    {"members", false, false, "member", "solid"},
    {"authorizations", false, true, "authorization", "solid"},
    {"grantees", false, false, "granted to", "bold"},
    {"conditions", false, true, "condition", "solid"},
    {"items", false, false, "item", "solid"},
    {"instances", false, true, "holds", "solid"},
    {"instance_of", true, false, "instance of", "dashed"},
    {"group", true, false, "group", "solid"},
};
// clang-format on

inline constexpr std::size_t kKindCount = std::size(kKinds);
static_assert(kKindCount == static_cast<std::size_t>(Kind::Object) + 1);
static_assert(std::size(kLinks) == static_cast<std::size_t>(Link::Group) + 1);

// The keys every node has, before its kind's values and links.
inline constexpr const char* kNodeKeys[] = {"key", "kind", "id", "description"};
// The keys of the document, in order.
inline constexpr const char* kDocumentKeys[] = {"format", "version", "entities", "nodes"};
inline constexpr const char* kFormat = "quorvane-model";
inline constexpr int kVersion = 1;

constexpr const KindInfo& InfoOf(Kind kind) {
  return kKinds[static_cast<std::size_t>(kind)];
}
constexpr const LinkInfo& InfoOf(Link link) {
  return kLinks[static_cast<std::size_t>(link)];
}

// The kinds that lie under the node that lists them (instances and authorizations): they are
// made by that node, and the interfaces give them no identifier of their own.
constexpr unsigned OwnedKinds() {
  unsigned owned = 0;
  for (const KindInfo& kind : kKinds) {
    for (const Slot& slot : kind.links) {
      if (InfoOf(slot.link).owns) owned |= slot.targets;
    }
  }
  return owned;
}

}  // namespace quorvane::inspect::layout
