// The semantic diff of two security models: what changed between them, and who gains or loses
// what, as the people who approve a change of a model ask it. Models are compared entity by
// entity, never as text: node keys are numbered as the walk met the entities, and say nothing of
// which entity of one model is which of the other.
//
//   const quorvane::inspect::ModelDiff diff = quorvane::inspect::Diff(before.model, after.model);
//   std::cout << quorvane::inspect::RenderDiffText(diff);
//   // changed authorization #2 under auth-aci "ACI-Engineering" (authorization-2): expires
//   //   2024-01-01 00:00:00 UTC -> 2031-01-01 00:00:00 UTC
//   // added function-aci "Part::Promote (night shift)" (function-aci-2)
//   //
//   // access changes:
//   //   person "jdoe" keeps authorization #2 under auth-aci "ACI-Engineering": expires ...
//
// How entities are matched:
// - an entity with an identifier of its own (ACIs, groups, conditions, people) by its kind and
//   identifier, and, where the identifier repeats within its kind, by its order among those;
// - an authorization by its ACI and its place among the ACI's authorizations (creation order);
//   a condition instance by its ACI and its condition, a function ACI instance by its group and
//   its function ACI, then, where those repeat, by order;
// - a link that is not a value (an ACI's members, a function ACI's items) by its owner and its
//   target, and what the other model lacks is added or removed.
// The values of a matched entity (codes, flags, texts, expiration, description) are compared, and
// so are an authorization's grantees (as a set) and an ACI group's function ACI group: their
// changes are changes, not an entity removed and another added.
//
// Each step is linear in the two models (entities are matched by hashing, never by scanning).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "inspect/QuorvaneInspect.h"

namespace quorvane::inspect {

// One entity as the diff names it in both models.
struct DiffEntity {
  Kind kind = Kind::Object;
  std::string id;
  // How a reviewer reads it: `function-aci "Part::Promote"`, `authorization #2 under auth-aci
  // "ACI-Engineering"`; texts escaped as the inspector prints them.
  std::string label;
  std::string oldKey, newKey;  // "" in the model that lacks it
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t oldNode = kNone, newNode = kNone;
};

// One value of a matched entity that differs, as the text tree shows values.
struct ValueChange {
  std::string field;  // the model file's name of the value: "access", "expiration", "grantees"
  std::string shown;  // the text tree's: "access", "expires", "granted to"
  std::string before, after;
};

struct EntityChange {
  DiffEntity entity;
  std::vector<ValueChange> values;
};

// A member of an ACI or an item of a function ACI, added or removed.
struct LinkChange {
  DiffEntity owner;
  Link link = Link::Member;
  DiffEntity target;
};

// What one grantee gains, loses or keeps changed.
struct AccessChange {
  enum class What { Gains, Loses, Changes };
  DiffEntity grantee;
  What what = What::Gains;
  DiffEntity authorization;  // its label names its ACI
  std::string aci;           // the ACI's label
  // Gains and Loses: the authorization's privilege and expiration; Changes: those that changed.
  std::vector<ValueChange> values;
};

struct ModelDiff {
  std::vector<EntityChange> changed;  // in the new model's order
  std::vector<DiffEntity> added;      // in the new model's order
  std::vector<DiffEntity> removed;    // in the old model's order
  std::vector<LinkChange> linksAdded, linksRemoved;
  std::vector<AccessChange> access;  // grantee by grantee, in the order the models name them
  // For drawing: each old node's match in the new model (DiffEntity::kNone when it was
  // removed), and every link of either model that the other lacks, as (node, its edge's index).
  std::vector<std::size_t> newNodeOfOld;
  std::vector<std::pair<std::size_t, std::size_t>> newEdgesAdded, oldEdgesRemoved;
  bool Same() const noexcept {
    return changed.empty() && added.empty() && removed.empty() && linksAdded.empty() &&
           linksRemoved.empty();
  }
};

QUORVANE_INSPECT_API ModelDiff Diff(const Model& older, const Model& newer);

// One line per change, then a blank line and the access changes (nothing for the same model):
//   changed KIND "ID" (KEY): FIELD BEFORE -> AFTER, ...
//   added KIND "ID" (KEY)
//   removed KIND "ID" (KEY)
//   added member KIND "ID" of auth-aci "ID"
//   access changes:
//     person "jdoe" gains authorization #3 under auth-aci "ACI-Engineering" (authorization-3):
//     privilege Grant, expires never
QUORVANE_INSPECT_API std::string RenderDiffText(const ModelDiff& diff);
// The same as a JSON document (inspect/REVIEW.md, inspect/quorvane-diff.schema.json), with the
// names the files were given.
QUORVANE_INSPECT_API std::string RenderDiffJson(const ModelDiff& diff, const std::string& oldName,
                                                const std::string& newName);
// The new model as RenderDot draws it, with what was added (green), changed (orange) and removed
// (red, dashed: the old model's entities and links, drawn beside the new ones) told apart.
QUORVANE_INSPECT_API std::string RenderDiffDot(const ModelDiff& diff, const Model& older,
                                               const Model& newer);

}  // namespace quorvane::inspect
