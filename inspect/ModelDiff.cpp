// The semantic diff: each entity of either model named by what identifies it in both, the two
// models matched through those names, then their values, links and grants compared.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "inspect/ModelLayout.h"
#include "inspect/ModelText.h"
#include "inspect/QuorvaneDiff.h"

namespace quorvane::inspect {
namespace {

using layout::InfoOf;
using text::Escaped;
using text::Quoted;
// Taken from DiffEntity so that the node indexes worked out here can be stored there and compared
// without translation.
constexpr std::size_t kNone = DiffEntity::kNone;

// A number for what identifies an entity, the same in both models for "the same" entity.
using Identity = std::uint32_t;
// Stands both for a node not yet named and for a part that does not apply. Numbers are given from
// 0 upwards, so the largest value stays free for this.
constexpr Identity kNoIdentity = std::numeric_limits<Identity>::max();

// What an identity is made of: a kind and two parts (an identifier's number, or an owner's and
// an instance's identities), and the entity's order among those of the same three.
struct Parts {
  std::uint32_t kind;
  // For a kind with its own identifier, first is a number from Identities::Text. For an owned kind
  // it is the owner's identity. The two number ranges overlap, and kind keeps them apart.
  Identity first, second;
  std::uint32_t order;
  friend bool operator==(const Parts&, const Parts&) = default;
};
struct PartsHash {
  std::size_t operator()(const Parts& parts) const noexcept {
    std::uint64_t hash = parts.kind;
    for (const std::uint64_t part :
         {std::uint64_t{parts.first}, std::uint64_t{parts.second}, std::uint64_t{parts.order}}) {
      hash = (hash ^ part) * 0x9E3779B97F4A7C15u;
      // Brings high bits down into the low ones. The multiplication pushes differences upwards,
      // while PartsTable keeps only the low bits through its mask, so without this step more
      // entries would collide.
      hash ^= hash >> 29;
    }
    return static_cast<std::size_t>(hash);
  }
};

// A hash table of Parts in one array (open addressing, linear probing), for the hundreds of
// thousands of identities of a large model: a lookup is one probe sequence in one array, and an
// entry costs no allocation of its own.
class PartsTable {
 public:
  // The value held for the parts; fresh, held from now on, when they are new.
  std::uint32_t& At(const Parts& parts, std::uint32_t fresh) {
    // At most half the slots are filled, so a probe always meets an empty one and ends. With 64
    // slots the table takes 32 entries, and the next call gives (32 + 1) * 2 = 66 and grows it.
    // This happens before the probe because growing moves the entries.
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    // The slot count starts at 64 and only doubles, so it stays a power of two and the mask works
    // as a remainder.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = PartsHash{}(parts)&mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      // Entries are not removed one by one, so an empty slot proves that the parts are not further
      // along the run.
      if (!slot.used) {
        slot = {parts, fresh, true};
        ++size_;
        return slot.value;
      }
      // The reference leads into the array and is valid only until a later call grows the table.
      // Callers use it at once.
      if (slot.parts == parts) return slot.value;
    }
  }
  std::size_t Size() const noexcept { return size_; }

 private:
  struct Slot {
    Parts parts{};
    std::uint32_t value = 0;
    bool used = false;
  };
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    // At counts each entry again as it is put back. Entries cannot simply be copied across, since
    // their places depend on the mask. The new array has twice the room, so these calls do not
    // grow it again.
    size_ = 0;
    for (const Slot& slot : old) {
      if (slot.used) At(slot.parts, slot.value);
    }
  }
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// Numbers identities for both models, so that matching is a lookup by number.
class Identities {
 public:
  // The number of an identifier of a kind: texts are hashed once per entity, here.
  Identity Text(Kind kind, const std::string& id) {
    std::string key(1, static_cast<char>(kind));  // one byte of kind, then the identifier
    key += id;
    // The size is read before the insertion, so new texts get 0, 1, 2 and so on, and a known text
    // keeps the number it had.
    return texts_.try_emplace(std::move(key), static_cast<Identity>(texts_.size())).first->second;
  }
  Identity Of(const Parts& parts) {
    // A new identity takes the present size as its number, so the numbers run without gaps from 0
    // to Count() - 1. Differ::Match relies on this to use a plain array.
    return numbers_.At(parts, static_cast<Identity>(numbers_.Size()));
  }
  std::size_t Count() const { return numbers_.Size(); }

 private:
  std::unordered_map<std::string, Identity> texts_;
  PartsTable numbers_;
};

// How one model's entities are named across two.
struct Names {
  // The four lists run parallel to the model's nodes.
  std::vector<Identity> identity;
  std::vector<std::size_t> owner;  // the node an owned node lies under, or kNone
  std::vector<std::size_t> of;     // what an instance is an instance of, or kNone
  // Counted from 1 among the nodes whose other parts are equal; labels show it as "#2".
  std::vector<std::uint32_t> order;
};

// Runs in three passes whose order matters: entities with their own identifier first, then what
// they own, whose names are built from those identities, then what is left. Both models must be
// named through the same Identities, or equal numbers would not mean the same entity.
Names NameAll(const Model& model, Identities& identities) {
  const std::size_t count = model.nodes.size();
  Names names;
  names.identity.assign(count, kNoIdentity);
  names.owner.assign(count, kNone);
  names.of.assign(count, kNone);
  names.order.assign(count, 1);
  constexpr unsigned owned = layout::OwnedKinds();
  // Counted by what an identity is made of, its order left 0.
  PartsTable repeats;
  const auto name = [&](std::size_t at, Parts parts) {
    // The count is kept under the parts with order 0, and the result becomes the order. The second
    // node with equal parts is counted 2 and gets an identity of its own, so no two nodes counted
    // here share one within a model.
    names.order[at] = parts.order = ++repeats.At(parts, 0);
    names.identity[at] = identities.Of(parts);
  };
  // Kinds with an identifier of their own: the kind, the identifier, its order among repeats.
  for (std::size_t at = 0; at < count; ++at) {
    const Node& node = model.nodes[at];
    if (owned & layout::Bit(node.kind)) continue;
    const auto kind = static_cast<std::uint32_t>(node.kind);
    name(at, {kind, identities.Text(node.kind, node.id), kNoIdentity, 0});
  }
  // What lies under an entity: its owner, what it is an instance of, and its order among the
  // owner's of the same, in the order the owner lists them (creation order).
  for (std::size_t at = 0; at < count; ++at) {
    for (const Edge& edge : model.nodes[at].edges) {
      // The first owner to list a node keeps it. Naming it again under a second owner would change
      // its identity and count it twice.
      if (!InfoOf(edge.link).owns || names.owner[edge.target] != kNone) continue;
      const std::size_t under = edge.target;
      names.owner[under] = at;
      // The InstanceOf link has to be found before the node is named, as its target is one of the
      // parts.
      for (const Edge& instance : model.nodes[under].edges) {
        if (instance.link == Link::InstanceOf) names.of[under] = instance.target;
      }
      const std::size_t of = names.of[under];
      // The owner's identity is read as it stands, so an owner that is itself owned must have been
      // named earlier in this loop. Nodes under one owner that are instances of the same thing
      // differ by order alone: if the first of two goes, the second counts as 1 in the newer model
      // and is compared with the old first.
      name(under, {static_cast<std::uint32_t>(model.nodes[under].kind), names.identity[at],
                   of == kNone ? kNoIdentity : names.identity[of], 0});
    }
  }
  // What the owned kinds hold that lies under nothing (a model not read from a session): by
  // its place.
  for (std::size_t at = 0; at < count; ++at) {
    if (names.identity[at] != kNoIdentity) continue;
    const auto kind = static_cast<std::uint32_t>(model.nodes[at].kind);
    // Two such nodes match when they have the same kind and the same index in both models. Their
    // order in the names stays 1.
    names.identity[at] = identities.Of({kind, kNoIdentity, static_cast<Identity>(at), 0});
  }
  return names;
}

// How a reviewer reads an entity: `function-aci "Part::Promote"`, `authorization #2 under
// auth-aci "ACI-Engineering"`.
std::string Label(const Model& model, const Names& names, std::size_t at) {
  const Node& node = model.nodes[at];
  std::string label = KindName(node.kind);
  const std::string order = " #" + std::to_string(names.order[at]);
  if (!(layout::OwnedKinds() & layout::Bit(node.kind))) {
    return label + " " + Quoted(node.id) + (names.order[at] > 1 ? order : "");
  }
  const std::size_t owner = names.owner[at];
  if (owner == kNone) return label + " " + Escaped(node.key) + " under nothing";
  // An authorization is labelled by its place under its owner, so its number is shown even when it
  // is 1. Other labels show a number only from 2 on.
  if (node.kind == Kind::Authorization)
    return label + order + " under " + Label(model, names, owner);
  // The label is built by recursion through what the node is an instance of and its owner, which
  // ends only if those links form no cycle.
  if (names.of[at] != kNone) label += " of " + Label(model, names, names.of[at]);
  label +=
      (node.kind == Kind::FunctionACIInstance ? " in " : " under ") + Label(model, names, owner);
  return label + (names.order[at] > 1 ? order : "");
}

// Compares the stored values, not their shown texts, so two values that happen to be displayed
// alike still count as a change.
bool SameValue(const Node& a, const Node& b, const layout::Field& field) {
  switch (field.type) {
    case layout::ValueType::Text:
      return a.*field.text == b.*field.text;
    case layout::ValueType::Code:
    case layout::ValueType::Flag:
      return a.*field.number == b.*field.number;
    case layout::ValueType::Truth:
      return a.*field.truth == b.*field.truth;
    case layout::ValueType::Seconds:
      return a.*field.seconds == b.*field.seconds;
    case layout::ValueType::Flags:
      return a.flags == b.flags;
  }
  return true;
}

// Gives null when the kind has no such field. Differ::Privilege uses the result directly, so the
// authorization's field table must contain "privilege".
const layout::Field* FieldOf(Kind kind, std::string_view name) {
  for (const layout::Field& field : InfoOf(kind).fields) {
    if (name == field.name) return &field;
  }
  return nullptr;
}

// The constructor names both models. Run then matches the nodes and compares values, links and
// grants through the two index lists that Match fills. Both models are held by reference and must
// outlive the object.
class Differ {
 public:
  Differ(const Model& older, const Model& newer)
      : old_(older),
        new_(newer),
        oldNames_(NameAll(older, identities_)),
        newNames_(NameAll(newer, identities_)) {}

  ModelDiff Run() {
    Match();
    for (std::size_t at = 0; at < new_.nodes.size(); ++at) {
      if (oldOf_[at] == kNone) {
        diff_.added.push_back(Entity(kNone, at));
      } else {
        CompareValues(oldOf_[at], at);
      }
    }
    for (std::size_t at = 0; at < old_.nodes.size(); ++at) {
      if (newOf_[at] == kNone) diff_.removed.push_back(Entity(at, kNone));
    }
    CompareLinks();
    CompareGrants();
    diff_.newNodeOfOld = newOf_;
    // The result is moved out, so Run gives its answer once for each Differ.
    return std::move(diff_);
  }

 private:
  void Match() {
    oldOf_.assign(new_.nodes.size(), kNone);
    newOf_.assign(old_.nodes.size(), kNone);
    // The size is right only once both models are named, because naming the newer one can add
    // identities the older one lacks.
    std::vector<std::size_t> oldByIdentity(identities_.Count(), kNone);
    for (std::size_t at = 0; at < old_.nodes.size(); ++at) {
      oldByIdentity[oldNames_.identity[at]] = at;
    }
    for (std::size_t at = 0; at < new_.nodes.size(); ++at) {
      // A node of the newer model whose identity the older one never used finds kNone here and is
      // later reported as added.
      const std::size_t found = oldByIdentity[newNames_.identity[at]];
      if (found == kNone) continue;
      oldOf_[at] = found;
      newOf_[found] = at;
    }
  }

  // At least one of the two indexes must be a node. The newer model supplies the kind, identifier
  // and label when it has the entity, so older wording appears just for what was removed. A
  // missing side leaves its key unset.
  DiffEntity Entity(std::size_t older, std::size_t newer) const {
    DiffEntity entity;
    const bool inNew = newer != kNone;
    const Node& node = inNew ? new_.nodes[newer] : old_.nodes[older];
    entity.kind = node.kind;
    entity.id = node.id;
    entity.label = inNew ? Label(new_, newNames_, newer) : Label(old_, oldNames_, older);
    entity.oldNode = older;
    entity.newNode = newer;
    if (older != kNone) entity.oldKey = old_.nodes[older].key;
    if (inNew) entity.newKey = node.key;
    return entity;
  }
  // These two fill in the matching node of the other model, if there is one, so an entity that
  // exists in both carries both keys.
  DiffEntity OldEntity(std::size_t older) const { return Entity(older, newOf_[older]); }
  DiffEntity NewEntity(std::size_t newer) const { return Entity(oldOf_[newer], newer); }

  // An authorization's grantees, as a set of names, and as the reviewer reads them.
  static std::vector<Identity> Grantees(const Node& node, const Names& names) {
    std::vector<Identity> grantees;
    for (const Edge& edge : node.edges) {
      if (edge.link == Link::Grantee) grantees.push_back(names.identity[edge.target]);
    }
    // Sorted, so listing the same grantees in another order is no change. A grantee listed twice
    // still differs from one listed once.
    std::sort(grantees.begin(), grantees.end());
    return grantees;
  }
  // Left in the order of the edges, so for this link a different order counts as a change, unlike
  // for grantees.
  static std::vector<Identity> Group(const Node& node, const Names& names) {
    std::vector<Identity> group;
    for (const Edge& edge : node.edges) {
      if (edge.link == Link::Group) group.push_back(names.identity[edge.target]);
    }
    return group;
  }
  static std::string Shown(const Model& model, const Names& names, std::size_t at, Link link) {
    std::string shown;
    for (const Edge& edge : model.nodes[at].edges) {
      if (edge.link != link) continue;
      shown += shown.empty() ? "" : ", ";
      shown += Label(model, names, edge.target);
    }
    // A group is shown bare, with "none" for no link. Grantees are shown as a bracketed list,
    // which can be "[]".
    return link == Link::Group ? (shown.empty() ? "none" : shown) : "[" + shown + "]";
  }

  void CompareValues(std::size_t older, std::size_t newer) {
    const Node& a = old_.nodes[older];
    const Node& b = new_.nodes[newer];
    std::vector<ValueChange> values;
    // Either node's kind would do, since the kind is part of the identity by which the two were
    // matched.
    for (const layout::Field& field : InfoOf(b.kind).fields) {
      if (SameValue(a, b, field)) continue;
      if (field.type != layout::ValueType::Flags) {
        values.push_back({field.name, field.shown ? field.shown : field.name, text::Shown(a, field),
                          text::Shown(b, field)});
        continue;
      }
      // Flags are reported one at a time, so a change of one flag does not list the rest. The
      // field is given as a path such as "flags/" and the flag's name, while the reader sees the
      // name alone.
      for (std::size_t flag = 0; flag < kFunctionFlagCount; ++flag) {
        if (a.flags[flag] == b.flags[flag]) continue;
        values.push_back({std::string("flags/") + layout::kFlagNames[flag],
                          layout::kFlagNames[flag], text::FlagText(a.flags[flag]),
                          text::FlagText(b.flags[flag])});
      }
    }
    if (a.description != b.description) {
      values.push_back(
          {"description", "description", Quoted(a.description), Quoted(b.description)});
    }
    // Links that are values of their entity.
    for (const Link link : {Link::Grantee, Link::Group}) {
      const char* name = InfoOf(link).field;
      // Targets are compared by identity, so a target whose key or index differs between the
      // models is still the same one. A node without such links compares two empty lists.
      const bool same = link == Link::Grantee ? Grantees(a, oldNames_) == Grantees(b, newNames_)
                                              : Group(a, oldNames_) == Group(b, newNames_);
      if (!same) {
        values.push_back({name, InfoOf(link).label, Shown(old_, oldNames_, older, link),
                          Shown(new_, newNames_, newer, link)});
      }
    }
    if (!values.empty()) diff_.changed.push_back({NewEntity(newer), std::move(values)});
  }

  // A node's links as both models name them (the link, the target's identity), each with its
  // place in the node's edges, in the order of their names.
  static std::vector<std::tuple<Link, Identity, std::size_t>> Links(const Model& model,
                                                                    const Names& names,
                                                                    std::size_t at) {
    const std::vector<Edge>& edges = model.nodes[at].edges;
    std::vector<std::tuple<Link, Identity, std::size_t>> links;
    links.reserve(edges.size());
    for (std::size_t edge = 0; edge < edges.size(); ++edge) {
      // The edge's index comes last in the tuple. It does not affect the matching, but lets
      // Unmatched tell which edge of the node was left over.
      links.emplace_back(edges[edge].link, names.identity[edges[edge].target], edge);
    }
    std::sort(links.begin(), links.end());
    return links;
  }

  // The links of each model that the other lacks (a link given twice counted twice): all of an
  // entity's links when it is in one model only, else what one of the two lists has more of.
  void Unmatched() {
    for (std::size_t at = 0; at < new_.nodes.size(); ++at) {
      const std::size_t older = oldOf_[at];
      // Marks where this node's additions begin, so that the sort further down leaves the earlier
      // nodes' entries alone.
      const std::size_t firstAdded = diff_.newEdgesAdded.size();
      if (older == kNone) {
        for (std::size_t edge = 0; edge < new_.nodes[at].edges.size(); ++edge) {
          diff_.newEdgesAdded.emplace_back(at, edge);
        }
        continue;
      }
      const auto had = Links(old_, oldNames_, older), has = Links(new_, newNames_, at);
      // Leaves out the edge's index, so a link that only moved within the node's list still
      // matches.
      const auto name = [](const auto& link) {
        return std::pair(std::get<0>(link), std::get<1>(link));
      };
      // A merge of two sorted lists. With had = A, B, B and has = B, C: A is smaller and is
      // removed, B pairs with B, the second B is smaller than C and is removed, and C is left and
      // is added.
      for (std::size_t a = 0, b = 0; a < had.size() || b < has.size();) {
        if (b == has.size() || (a < had.size() && name(had[a]) < name(has[b]))) {
          diff_.oldEdgesRemoved.emplace_back(older, std::get<2>(had[a++]));
        } else if (a == had.size() || name(has[b]) < name(had[a])) {
          diff_.newEdgesAdded.emplace_back(at, std::get<2>(has[b++]));
        } else {
          ++a;
          ++b;
        }
      }
      // In the node's own order.
      std::sort(diff_.newEdgesAdded.begin() + static_cast<std::ptrdiff_t>(firstAdded),
                diff_.newEdgesAdded.end());
    }
    for (std::size_t at = 0; at < old_.nodes.size(); ++at) {
      if (newOf_[at] != kNone) continue;
      for (std::size_t edge = 0; edge < old_.nodes[at].edges.size(); ++edge) {
        diff_.oldEdgesRemoved.emplace_back(at, edge);
      }
    }
    // The removals came first in the order of the newer model's nodes, then from the entities it
    // lacks. Sorting puts them all in the older model's order of nodes and edges.
    std::sort(diff_.oldEdgesRemoved.begin(), diff_.oldEdgesRemoved.end());
  }

  // The links that are neither values nor what an entity lies under: an ACI's members, a
  // function ACI's items.
  static bool Membership(Link link) { return link == Link::Member || link == Link::Item; }

  void CompareLinks() {
    Unmatched();
    for (const auto& [at, edge] : diff_.newEdgesAdded) {
      const Edge& link = new_.nodes[at].edges[edge];
      // The other added edges stay in newEdgesAdded for the drawing. Changed grantees and groups
      // of an entity in both models are already told as values.
      if (Membership(link.link)) {
        diff_.linksAdded.push_back({NewEntity(at), link.link, NewEntity(link.target)});
      }
    }
    for (const auto& [at, edge] : diff_.oldEdgesRemoved) {
      const Edge& link = old_.nodes[at].edges[edge];
      if (Membership(link.link)) {
        diff_.linksRemoved.push_back({OldEntity(at), link.link, OldEntity(link.target)});
      }
    }
  }

  // What each grant of a model is called: the grantee's name and the authorization's.
  struct Grant {
    std::uint64_t name;
    std::size_t grantee, authorization;
  };
  static std::vector<Grant> Grants(const Model& model, const Names& names) {
    std::vector<Grant> grants;
    for (std::size_t at = 0; at < model.nodes.size(); ++at) {
      if (model.nodes[at].kind != Kind::Authorization) continue;
      for (const Edge& edge : model.nodes[at].edges) {
        if (edge.link != Link::Grantee) continue;
        // The grantee's identity fills the upper 32 bits and the authorization's the lower, so
        // grantee 5 and authorization 9 give 5 * 2^32 + 9. The widening has to come before the
        // shift, as shifting a 32-bit value by 32 is undefined.
        const std::uint64_t name =
            std::uint64_t{names.identity[edge.target]} << 32 | names.identity[at];
        grants.push_back({name, edge.target, at});
      }
    }
    return grants;
  }

  ValueChange Privilege(const Node* before, const Node* after) const {
    const layout::Field& field = *FieldOf(Kind::Authorization, "privilege");
    // A side without a node gives an empty text, which Values later takes as the sign to show the
    // other side.
    return {"privilege", "privilege", before ? text::Shown(*before, field) : "",
            after ? text::Shown(*after, field) : ""};
  }
  ValueChange Expiration(const Node* before, const Node* after) const {
    return {"expiration", "expires", before ? text::Expiry(before->expiration) : "",
            after ? text::Expiry(after->expiration) : ""};
  }

  AccessChange Access(AccessChange::What what, DiffEntity grantee, std::size_t older,
                      std::size_t newer) const {
    AccessChange change;
    change.what = what;
    change.grantee = std::move(grantee);
    change.authorization = Entity(older, newer);
    // The owner is an index into one model and must be labelled with that same model's names. The
    // newer one is preferred, as in Entity. An authorization that lies under nothing leaves aci
    // unset.
    const std::size_t owner = newer != kNone ? newNames_.owner[newer] : oldNames_.owner[older];
    if (owner != kNone) {
      change.aci = newer != kNone ? Label(new_, newNames_, owner) : Label(old_, oldNames_, owner);
    }
    const Node* before = older != kNone ? &old_.nodes[older] : nullptr;
    const Node* after = newer != kNone ? &new_.nodes[newer] : nullptr;
    const ValueChange privilege = Privilege(what == AccessChange::What::Gains ? nullptr : before,
                                            what == AccessChange::What::Loses ? nullptr : after);
    const ValueChange expiration = Expiration(what == AccessChange::What::Gains ? nullptr : before,
                                              what == AccessChange::What::Loses ? nullptr : after);
    for (const ValueChange& value : {privilege, expiration}) {
      // A gain or a loss lists both privilege and expiry. A change lists only the one that
      // differs, or both when both do.
      if (what != AccessChange::What::Changes || value.before != value.after) {
        change.values.push_back(value);
      }
    }
    return change;
  }

  void CompareGrants() {
    const std::vector<Grant> before = Grants(old_, oldNames_);
    const std::vector<Grant> after = Grants(new_, newNames_);
    std::unordered_map<std::uint64_t, std::size_t> had, has;
    // Keyed by the combined name, whose halves mean the same in both models. emplace keeps the
    // first authorization if a name comes twice.
    for (const Grant& grant : before) had.emplace(grant.name, grant.authorization);
    for (const Grant& grant : after) has.emplace(grant.name, grant.authorization);
    // Grantee by grantee, each in the order the new model, then the old, first names it.
    std::unordered_map<Identity, std::size_t> order;
    std::vector<std::pair<std::size_t, AccessChange>> changes;
    const auto rank = [&](Identity grantee) {
      // The first grantee asked for gets 0, the next new one 1. The identity is shared by both
      // models, so a grantee's losses get the same rank as its gains.
      return order.try_emplace(grantee, order.size()).first->second;
    };
    for (const Grant& grant : after) {
      // The rank is taken before it is known whether anything changed, so unchanged grants also
      // fix the order. If the newer model names X and then Y, and the older one also names Z, they
      // rank 0, 1 and 2.
      const std::size_t rankOf = rank(newNames_.identity[grant.grantee]);
      const auto found = had.find(grant.name);
      if (found == had.end()) {
        changes.emplace_back(rankOf, Access(AccessChange::What::Gains, NewEntity(grant.grantee),
                                            kNone, grant.authorization));
        continue;
      }
      const Node& a = old_.nodes[found->second];
      const Node& b = new_.nodes[grant.authorization];
      // A grant found in both models with equal privilege and expiry adds no entry.
      if (a.privilege != b.privilege || a.expiration != b.expiration) {
        changes.emplace_back(rankOf, Access(AccessChange::What::Changes, NewEntity(grant.grantee),
                                            found->second, grant.authorization));
      }
    }
    for (const Grant& grant : before) {
      const std::size_t rankOf = rank(oldNames_.identity[grant.grantee]);
      // A grant that is in both models was already dealt with by the loop above; only what is gone
      // from the newer one counts as a loss.
      if (has.count(grant.name) != 0) continue;
      changes.emplace_back(rankOf, Access(AccessChange::What::Loses, OldEntity(grant.grantee),
                                          grant.authorization, kNone));
    }
    // The sort has to be stable: within one grantee the gains and changes stay in the newer
    // model's order, with the losses after them.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& change : changes) diff_.access.push_back(std::move(change.second));
  }

  const Model& old_;
  const Model& new_;
  // Must stay declared ahead of the two Names. Members are initialised in declaration order, and
  // naming both models already uses this object.
  Identities identities_;
  const Names oldNames_, newNames_;
  std::vector<std::size_t> oldOf_, newOf_;  // the matching node of the other model, or kNone
  ModelDiff diff_;
};

std::string KeyOf(const DiffEntity& entity) {
  // A removed entity has no new key, so its old one is shown instead.
  return " (" + Escaped(entity.newKey.empty() ? entity.oldKey : entity.newKey) + ")";
}

std::string Values(const std::vector<ValueChange>& values, bool changes) {
  std::string text;
  for (const ValueChange& value : values) {
    text += text.empty() ? "" : ", ";
    text += value.shown + " ";
    // For a change both sides are shown, as "before -> after". For a gain or a loss one side is
    // empty and the other is shown alone.
    text += changes ? value.before + " -> " + value.after
                    : (value.after.empty() ? value.before : value.after);
  }
  return text;
}

const char* Verb(AccessChange::What what) {
  constexpr const char* kVerbs[] = {"gains", "loses", "keeps"};  // in What order
  // The enumerator is the index, so a new kind of access change needs its word here at the same
  // place. A changed grant reads "keeps", followed by the values that differ.
  return kVerbs[static_cast<std::size_t>(what)];
}

}  // namespace

// The result holds node and edge indexes into both models, so it has meaning only together with
// these two, unchanged.
ModelDiff Diff(const Model& older, const Model& newer) {
  return Differ(older, newer).Run();
}

// Writes changed, added and removed entities, then links, then access. A diff with no entries
// gives an empty text.
std::string RenderDiffText(const ModelDiff& diff) {
  std::string text;
  for (const EntityChange& change : diff.changed) {
    text += "changed " + change.entity.label + KeyOf(change.entity) + ": " +
            Values(change.values, true) + "\n";
  }
  for (const DiffEntity& entity : diff.added)
    text += "added " + entity.label + KeyOf(entity) + "\n";
  for (const DiffEntity& entity : diff.removed) {
    text += "removed " + entity.label + KeyOf(entity) + "\n";
  }
  for (const auto* links : {&diff.linksAdded, &diff.linksRemoved}) {
    for (const LinkChange& link : *links) {
      // The list's address tells which of the two is being written, so both share one loop.
      text += links == &diff.linksAdded ? "added " : "removed ";
      text += std::string(InfoOf(link.link).label) + " " + link.target.label + " of " +
              link.owner.label + "\n";
    }
  }
  // The access heading is written only when there is something to put under it.
  if (diff.access.empty()) return text;
  text += "\naccess changes:\n";
  for (const AccessChange& change : diff.access) {
    const bool changes = change.what == AccessChange::What::Changes;
    text += "  " + change.grantee.label + " " + Verb(change.what) + " " +
            change.authorization.label + KeyOf(change.authorization) + (changes ? ", " : ": ") +
            Values(change.values, changes) + "\n";
  }
  return text;
}

std::string RenderDiffJson(const ModelDiff& diff, const std::string& oldName,
                           const std::string& newName) {
  using Json = nlohmann::ordered_json;
  const auto entity = [](const DiffEntity& entity) {
    Json item;
    item["kind"] = KindName(entity.kind);
    item["id"] = entity.id;
    item["label"] = entity.label;
    // A key the entity lacks in one model is written as null, so both members are present for each
    // entity.
    item["old_key"] = entity.oldKey.empty() ? Json() : Json(entity.oldKey);
    item["new_key"] = entity.newKey.empty() ? Json() : Json(entity.newKey);
    return item;
  };
  const auto values = [](const std::vector<ValueChange>& values) {
    Json list = Json::array();
    for (const ValueChange& value : values) {
      // Braces around pairs that begin with a text make a JSON object, not a list of lists.
      list.push_back({{"field", value.field}, {"before", value.before}, {"after", value.after}});
    }
    return list;
  };
  Json document;
  document["format"] = "quorvane-model-diff";
  document["version"] = 1;
  document["old"] = oldName;
  document["new"] = newName;
  document["same"] = diff.Same();
  // The reference must not be used once another member is added to the document: ordered_json
  // keeps its members in a vector, and growth moves them. Each list below is therefore filled
  // completely before the next one is created.
  Json& changed = document["changed"] = Json::array();
  for (const EntityChange& change : diff.changed) {
    changed.push_back({{"entity", entity(change.entity)}, {"values", values(change.values)}});
  }
  Json& added = document["added"] = Json::array();
  for (const DiffEntity& one : diff.added) added.push_back(entity(one));
  Json& removed = document["removed"] = Json::array();
  for (const DiffEntity& one : diff.removed) removed.push_back(entity(one));
  for (const auto& [name, links] : {std::pair{"links_added", &diff.linksAdded},
                                    std::pair{"links_removed", &diff.linksRemoved}}) {
    Json& list = document[name] = Json::array();
    for (const LinkChange& link : *links) {
      list.push_back({{"owner", entity(link.owner)},
                      {"link", InfoOf(link.link).field},
                      {"target", entity(link.target)}});
    }
  }
  Json& access = document["access"] = Json::array();
  for (const AccessChange& change : diff.access) {
    access.push_back({{"grantee", entity(change.grantee)},
                      {"what", Verb(change.what)},
                      {"authorization", entity(change.authorization)},
                      {"aci", change.aci},
                      {"values", values(change.values)}});
  }
  return text::JsonText(document);
}

// The two models must be the ones the diff was made from, as its node and edge indexes are applied
// to them directly.
std::string RenderDiffDot(const ModelDiff& diff, const Model& older, const Model& newer) {
  constexpr const char* kAdded = ", color=\"#2e7d32\", penwidth=2, fillcolor=\"#c8e6c9\"";
  constexpr const char* kChanged = ", color=\"#e65100\", penwidth=2, fillcolor=\"#ffe0b2\"";
  constexpr const char* kRemoved =
      ", color=\"#c62828\", style=\"filled,dashed\", fillcolor=\"#ffcdd2\"";
  constexpr const char* kAddedEdge = ", color=\"#2e7d32\", fontcolor=\"#2e7d32\", penwidth=2";
  constexpr const char* kRemovedEdge = ", color=\"#c62828\", fontcolor=\"#c62828\", style=dashed";
  // The new model, then the old model's removed entities beside it.
  Model drawn = newer;
  text::DotMarks marks;
  marks.nodes.assign(drawn.nodes.size(), "");
  for (const EntityChange& change : diff.changed) marks.nodes[change.entity.newNode] = kChanged;
  for (const DiffEntity& entity : diff.added) marks.nodes[entity.newNode] = kAdded;
  // Maps a removed node of the older model to its place in the drawing; kNone means the node still
  // exists in the newer model.
  std::vector<std::size_t> drawnOf(older.nodes.size(), kNone);
  for (const DiffEntity& entity : diff.removed) {
    // The size before the push is the index the node will get. With ten nodes in the newer model,
    // the first removed one becomes 10 and the second 11.
    drawnOf[entity.oldNode] = drawn.nodes.size();
    Node node = older.nodes[entity.oldNode];
    // Tells it apart from a node of the newer model that has the same key.
    node.key += " (removed)";
    // The copied edges point at indexes of the older model, which mean other nodes in this
    // drawing. They are added back below from oldEdgesRemoved, with both ends translated.
    node.edges.clear();
    drawn.nodes.push_back(std::move(node));
    marks.nodes.push_back(kRemoved);
  }
  // Done after the removed nodes are in place, so that they get a list too. Each list is then as
  // long as its node's edges, with an empty mark for an unchanged one.
  marks.edges.resize(drawn.nodes.size());
  for (std::size_t at = 0; at < drawn.nodes.size(); ++at) {
    marks.edges[at].assign(drawn.nodes[at].edges.size(), "");
  }
  // The drawing begins with the newer model's nodes in their own order, so these indexes apply to
  // it without translation.
  for (const auto& [at, edge] : diff.newEdgesAdded) marks.edges[at][edge] = kAddedEdge;
  for (const auto& [at, edge] : diff.oldEdgesRemoved) {
    const Edge& link = older.nodes[at].edges[edge];
    const auto place = [&](std::size_t node) {
      // A node that was not removed has a match, so one of the two lookups gives a place for each
      // end of the edge.
      return drawnOf[node] != kNone ? drawnOf[node] : diff.newNodeOfOld[node];
    };
    const std::size_t from = place(at), to = place(link.target);
    // The edge and its mark are appended together, which keeps the two lists the same length and
    // in step.
    drawn.nodes[from].edges.push_back({link.link, to});
    marks.edges[from].push_back(kRemovedEdge);
  }
  return text::Dot(drawn, &marks);
}

}  // namespace quorvane::inspect
