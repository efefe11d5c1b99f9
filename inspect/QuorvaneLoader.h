// The loader: reads a model file as RenderJson writes it (inspect/MODEL.md) and makes the model
// in the client core through the administration object and the published PLMIPosCore...
// interfaces, as any caller of the library would.
//
//   const auto resolve = [&](const quorvane::inspect::PeopleReference& wanted) {
//     return directory.Find(wanted.id);  // an existing person, organization or project, or null
//   };
//   quorvane::inspect::Loaded loaded = quorvane::inspect::Load(text, admin, resolve);
//   if (!loaded.Succeeded()) {
//     for (const auto& error : loaded.errors) std::cerr << Describe(error) << "\n";
//     // /nodes/3/access: expected an access code: -1 (undefined), 0 Neutral, 1 Read, ...
//   }
//   std::cout << RenderJson(Inspect(loaded.entities));  // the file again, byte for byte
//
// Members and grantees are people-organization objects, which the library does not make: the
// caller's resolver gives the existing object for each person, organization, project or other
// object node of the file, and the loader checks that the object is of that kind, has that
// identifier and stands for that node alone.
//
// Nothing is made unless the whole file is right: the loader reads and checks all of it,
// resolves every people-organization node, and needs the client core's current transaction
// before it makes the first entity. A creation that fails midway (an operation that reports a
// failure or hands back no entity, a member or grantee that was not added) deletes everything
// the load made through that transaction, in one call, and reports which node failed.
// Failures that the library does not report (its setters return S_OK whatever the client core
// did with the write) cannot be seen here, and neither can an entity that a creation of the
// library made and could not hand back (the administration object's and Clone leave it in the
// client core): the load never had it.
//
// How the file becomes calls:
// - conditions, authorization ACIs and function ACI groups: the administration object's
//   CreateCondition, CreateAuthACI and CreateFunctionACIGroup with the node's identifier;
//   ACI groups: CreateACIGroup of their function ACI group; authorizations: CreateAuthorization
//   of their ACI; instances: AddCondition of their ACI and AddItem of their group; members and
//   items: AddItem of the ACL; grantees: one AddGrantees in the file's order.
// - a function ACI whose identifier is its entity name, "::" and its function name, both given,
//   is made by CreateFunctionACI, which resolves its dictionary identifiers from the names. Any
//   other is a clone: Clone, under the node's identifier, of the first function ACI of the same
//   names that the load made, so that nothing else is created. When the file has no function ACI
//   of those names made by CreateFunctionACI, the loader makes one to clone from and deletes it
//   through the transaction before it returns. CreateFunctionACI makes nothing of an empty name:
//   a function ACI of one is made under another name, then given the empty one.
// - values that a new entity has already (codes and flags of -1, an expiration of 0, an empty
//   description, not public) are not written; everything else is, after the creation.
// - every list is made in the file's order, so that the model is walked in the same order.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/QuorvaneInspect.h"
#include "platform/PLMIPosCoreHandles.h"

namespace quorvane::inspect {

// One thing wrong with a file, or the creation that failed.
struct LoadError {
  std::string pointer;  // the place in the file, as a JSON pointer ("" for the whole file)
  std::string message;  // what was expected there, and what was found
  friend bool operator==(const LoadError&, const LoadError&) = default;
};
// "/nodes/3/access: expected ...", or the message alone for the whole file.
QUORVANE_INSPECT_API std::string Describe(const LoadError& error);

// A people-organization node of the file, as the resolver is asked for it.
struct PeopleReference {
  std::string_view id;
  Kind kind;                     // Person, Organization, Project or Object
  std::string_view description;  // as the file gives it; the loader does not write it
  std::size_t node;              // its index in the file's nodes
};
// The existing object for the node, or null when there is none.
using PeopleResolver = std::function<ZEBBaseUnknown_var(const PeopleReference&)>;

// Reads a model file: the JSON layout (every key known and present, each value of its type and
// table), the references between nodes (each names a node of a kind the link can lead to), and
// the shape of a model (each instance and authorization lies under one node, each node is
// reached from "entities"). The nodes keep the file's order and keys; each node's edges are in
// the order the walk makes them. Errors go to oErrors, all of them; nothing is returned when
// there is one. It takes time and memory linear in the file whatever the file holds, and the
// errors give what the file holds with JSON's escapes (control characters as "\u001b"), so that
// printing them prints text only.
QUORVANE_INSPECT_API std::optional<Model> ReadJson(std::string_view json,
                                                   std::vector<LoadError>& oErrors);

// What Load checks before it makes anything, without making anything: the file (ReadJson),
// what the interfaces cannot make (an identifier on an authorization or an instance, an ACI group
// without its function ACI group, an instance of nothing, two grantees of one identifier) and,
// when a resolver is given, every people-organization node. Empty exactly when the file would
// load (into a session whose client core makes what it is asked, as a fresh one does).
QUORVANE_INSPECT_API std::vector<LoadError> Check(std::string_view json,
                                                  const PeopleResolver& resolver);

struct Loaded {
  std::vector<LoadError> errors;          // empty when the model was made
  ZEBListValZEBBaseUnknown_var entities;  // the file's "entities", made or resolved, in order
  ZEBListValZEBBaseUnknown_var nodes;     // every node's entity, in the file's order
  bool Succeeded() const noexcept { return errors.empty(); }
};

// Makes the model of the file in the client core (see above). On failure nothing of the model is
// left and both lists are empty.
QUORVANE_INSPECT_API Loaded Load(std::string_view json, const PLMIPosCoreSecurityAdmin_var& admin,
                                 const PeopleResolver& resolver);

}  // namespace quorvane::inspect
