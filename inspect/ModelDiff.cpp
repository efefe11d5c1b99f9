// The semantic diff: each entity of either model named by what identifies it in both, the two
// models matched through those names, then their values, links and grants compared.
#include <algorithm>
#include <limits>
#include <string_view>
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
constexpr std::size_t kNone = DiffEntity::kNone;

// One part of a name that tells entities apart: its length, then itself, so that no two lists
// of parts read alike.
void Part(std::string& name, std::string_view part) {
  name += std::to_string(part.size());
  name += ':';
  name += part;
}

// What names the entities of one model across two: for each node, a name that is the same for
// "the same" entity of the other model, and its label.
struct Names {
  std::vector<std::string> identity;
  std::vector<std::string> label;
  std::vector<std::size_t> owner;  // the node it lies under, for the owned kinds
};

Names NameAll(const Model& model) {
  const std::size_t count = model.nodes.size();
  Names names;
  names.identity.resize(count);
  names.label.resize(count);
  names.owner.assign(count, kNone);
  constexpr unsigned owned = layout::OwnedKinds();
  // Kinds with an identifier of their own: the kind, the identifier, its order among repeats.
  std::unordered_map<std::string, std::size_t> repeats;
  for (std::size_t at = 0; at < count; ++at) {
    const Node& node = model.nodes[at];
    if (owned & layout::Bit(node.kind)) continue;
    std::string identity;
    Part(identity, KindName(node.kind));
    Part(identity, node.id);
    const std::size_t order = ++repeats[identity];
    Part(identity, std::to_string(order));
    names.identity[at] = std::move(identity);
    names.label[at] = std::string(KindName(node.kind)) + " " + Quoted(node.id);
    if (order > 1) names.label[at] += " #" + std::to_string(order);
  }
  // What lies under an entity: its owner, what it is an instance of, and its order among the
  // owner's of the same, in the order the owner lists them (creation order).
  repeats.clear();
  for (std::size_t at = 0; at < count; ++at) {
    for (const Edge& edge : model.nodes[at].edges) {
      if (!InfoOf(edge.link).owns || names.owner[edge.target] != kNone) continue;
      const std::size_t under = edge.target;
      const Node& node = model.nodes[under];
      names.owner[under] = at;
      std::size_t of = kNone;
      for (const Edge& instance : node.edges) {
        if (instance.link == Link::InstanceOf) of = instance.target;
      }
      std::string identity;
      Part(identity, KindName(node.kind));
      Part(identity, names.identity[at]);
      Part(identity, of == kNone ? "" : names.identity[of]);
      const std::size_t order = ++repeats[identity];
      Part(identity, std::to_string(order));
      names.identity[under] = std::move(identity);
      std::string& label = names.label[under];
      label = KindName(node.kind);
      if (node.kind == Kind::Authorization) {
        label += " #" + std::to_string(order) + " under " + names.label[at];
        continue;
      }
      if (of != kNone) label += " of " + names.label[of];
      label += (node.kind == Kind::FunctionACIInstance ? " in " : " under ") + names.label[at];
      if (order > 1) label += " #" + std::to_string(order);
    }
  }
  // What the owned kinds hold that lies under nothing (a model not read from a session).
  for (std::size_t at = 0; at < count; ++at) {
    if (!names.identity[at].empty()) continue;
    Part(names.identity[at], KindName(model.nodes[at].kind));
    Part(names.identity[at], "under nothing");
    Part(names.identity[at], std::to_string(at));
    names.label[at] = std::string(KindName(model.nodes[at].kind)) + " " +
                      Escaped(model.nodes[at].key) + " under nothing";
  }
  return names;
}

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

const layout::Field* FieldOf(Kind kind, std::string_view name) {
  for (const layout::Field& field : InfoOf(kind).fields) {
    if (name == field.name) return &field;
  }
  return nullptr;
}

class Differ {
 public:
  Differ(const Model& older, const Model& newer)
      : old_(older), new_(newer), oldNames_(NameAll(older)), newNames_(NameAll(newer)) {}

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
    return std::move(diff_);
  }

 private:
  void Match() {
    oldOf_.assign(new_.nodes.size(), kNone);
    newOf_.assign(old_.nodes.size(), kNone);
    std::unordered_map<std::string_view, std::size_t> byName;
    for (std::size_t at = 0; at < old_.nodes.size(); ++at)
      byName.emplace(oldNames_.identity[at], at);
    for (std::size_t at = 0; at < new_.nodes.size(); ++at) {
      const auto found = byName.find(newNames_.identity[at]);
      if (found == byName.end() || new_.nodes[at].kind != old_.nodes[found->second].kind) continue;
      oldOf_[at] = found->second;
      newOf_[found->second] = at;
    }
  }

  DiffEntity Entity(std::size_t older, std::size_t newer) const {
    DiffEntity entity;
    const bool inNew = newer != kNone;
    const Node& node = inNew ? new_.nodes[newer] : old_.nodes[older];
    entity.kind = node.kind;
    entity.id = node.id;
    entity.label = inNew ? newNames_.label[newer] : oldNames_.label[older];
    entity.oldNode = older;
    entity.newNode = newer;
    if (older != kNone) entity.oldKey = old_.nodes[older].key;
    if (inNew) entity.newKey = node.key;
    return entity;
  }
  DiffEntity OldEntity(std::size_t older) const { return Entity(older, newOf_[older]); }
  DiffEntity NewEntity(std::size_t newer) const { return Entity(oldOf_[newer], newer); }

  // An authorization's grantees, as a set of names, and as the reviewer reads them.
  static std::vector<std::string_view> Grantees(const Node& node, const Names& names) {
    std::vector<std::string_view> grantees;
    for (const Edge& edge : node.edges) {
      if (edge.link == Link::Grantee) grantees.push_back(names.identity[edge.target]);
    }
    std::sort(grantees.begin(), grantees.end());
    return grantees;
  }
  static std::string Shown(const Node& node, const Names& names, Link link) {
    std::string shown;
    for (const Edge& edge : node.edges) {
      if (edge.link != link) continue;
      shown += shown.empty() ? "" : ", ";
      shown += names.label[edge.target];
    }
    return link == Link::Group ? (shown.empty() ? "none" : shown) : "[" + shown + "]";
  }

  void CompareValues(std::size_t older, std::size_t newer) {
    const Node& a = old_.nodes[older];
    const Node& b = new_.nodes[newer];
    std::vector<ValueChange> values;
    for (const layout::Field& field : InfoOf(b.kind).fields) {
      if (SameValue(a, b, field)) continue;
      if (field.type != layout::ValueType::Flags) {
        values.push_back({field.name, field.shown ? field.shown : field.name, text::Shown(a, field),
                          text::Shown(b, field)});
        continue;
      }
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
      bool same = true;
      if (link == Link::Grantee) {
        same = Grantees(a, oldNames_) == Grantees(b, newNames_);
      } else {
        same = Shown(a, oldNames_, link) == Shown(b, newNames_, link);
      }
      if (!same) {
        values.push_back(
            {name, InfoOf(link).label, Shown(a, oldNames_, link), Shown(b, newNames_, link)});
      }
    }
    if (!values.empty()) diff_.changed.push_back({NewEntity(newer), std::move(values)});
  }

  // The name of a link of a model: its owner's, the link's and its target's.
  static std::string LinkName(const Names& names, std::size_t from, const Edge& edge) {
    std::string name;
    Part(name, names.identity[from]);
    Part(name, InfoOf(edge.link).field);
    Part(name, names.identity[edge.target]);
    return name;
  }

  // Every link of one model that the other has fewer of, a link given twice counted twice.
  static void Unmatched(const Model& model, const Names& names, const Model& other,
                        const Names& otherNames,
                        std::vector<std::pair<std::size_t, std::size_t>>& unmatched) {
    std::unordered_map<std::string, std::size_t> counts;
    for (std::size_t at = 0; at < other.nodes.size(); ++at) {
      for (const Edge& edge : other.nodes[at].edges) ++counts[LinkName(otherNames, at, edge)];
    }
    for (std::size_t at = 0; at < model.nodes.size(); ++at) {
      const std::vector<Edge>& edges = model.nodes[at].edges;
      for (std::size_t edge = 0; edge < edges.size(); ++edge) {
        const auto found = counts.find(LinkName(names, at, edges[edge]));
        if (found != counts.end() && found->second > 0) {
          --found->second;
        } else {
          unmatched.emplace_back(at, edge);
        }
      }
    }
  }

  // The links that are neither values nor what an entity lies under: an ACI's members, a
  // function ACI's items.
  static bool Membership(Link link) { return link == Link::Member || link == Link::Item; }

  void CompareLinks() {
    Unmatched(new_, newNames_, old_, oldNames_, diff_.newEdgesAdded);
    Unmatched(old_, oldNames_, new_, newNames_, diff_.oldEdgesRemoved);
    for (const auto& [at, edge] : diff_.newEdgesAdded) {
      const Edge& link = new_.nodes[at].edges[edge];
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
    std::string name;
    std::size_t grantee, authorization;
  };
  static std::vector<Grant> Grants(const Model& model, const Names& names) {
    std::vector<Grant> grants;
    for (std::size_t at = 0; at < model.nodes.size(); ++at) {
      if (model.nodes[at].kind != Kind::Authorization) continue;
      for (const Edge& edge : model.nodes[at].edges) {
        if (edge.link != Link::Grantee) continue;
        std::string name;
        Part(name, names.identity[edge.target]);
        Part(name, names.identity[at]);
        grants.push_back({std::move(name), edge.target, at});
      }
    }
    return grants;
  }

  ValueChange Privilege(const Node* before, const Node* after) const {
    const layout::Field& field = *FieldOf(Kind::Authorization, "privilege");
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
    const std::size_t owner = newer != kNone ? newNames_.owner[newer] : oldNames_.owner[older];
    if (owner != kNone) {
      change.aci = newer != kNone ? newNames_.label[owner] : oldNames_.label[owner];
    }
    const Node* before = older != kNone ? &old_.nodes[older] : nullptr;
    const Node* after = newer != kNone ? &new_.nodes[newer] : nullptr;
    const ValueChange privilege = Privilege(what == AccessChange::What::Gains ? nullptr : before,
                                            what == AccessChange::What::Loses ? nullptr : after);
    const ValueChange expiration = Expiration(what == AccessChange::What::Gains ? nullptr : before,
                                              what == AccessChange::What::Loses ? nullptr : after);
    for (const ValueChange& value : {privilege, expiration}) {
      if (what != AccessChange::What::Changes || value.before != value.after) {
        change.values.push_back(value);
      }
    }
    return change;
  }

  void CompareGrants() {
    const std::vector<Grant> before = Grants(old_, oldNames_);
    const std::vector<Grant> after = Grants(new_, newNames_);
    std::unordered_map<std::string_view, std::size_t> had, has;
    for (const Grant& grant : before) had.emplace(grant.name, grant.authorization);
    for (const Grant& grant : after) has.emplace(grant.name, grant.authorization);
    // Grantee by grantee, each in the order the new model, then the old, first names it.
    std::unordered_map<std::string_view, std::size_t> order;
    std::vector<std::pair<std::size_t, AccessChange>> changes;
    const auto rank = [&](std::string_view grantee) {
      return order.try_emplace(grantee, order.size()).first->second;
    };
    for (const Grant& grant : after) {
      const std::size_t rankOf = rank(newNames_.identity[grant.grantee]);
      const auto found = had.find(grant.name);
      if (found == had.end()) {
        changes.emplace_back(rankOf, Access(AccessChange::What::Gains, NewEntity(grant.grantee),
                                            kNone, grant.authorization));
        continue;
      }
      const Node& a = old_.nodes[found->second];
      const Node& b = new_.nodes[grant.authorization];
      if (a.privilege != b.privilege || a.expiration != b.expiration) {
        changes.emplace_back(rankOf, Access(AccessChange::What::Changes, NewEntity(grant.grantee),
                                            found->second, grant.authorization));
      }
    }
    for (const Grant& grant : before) {
      const std::size_t rankOf = rank(oldNames_.identity[grant.grantee]);
      if (has.count(grant.name) != 0) continue;
      changes.emplace_back(rankOf, Access(AccessChange::What::Loses, OldEntity(grant.grantee),
                                          grant.authorization, kNone));
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& change : changes) diff_.access.push_back(std::move(change.second));
  }

  const Model& old_;
  const Model& new_;
  const Names oldNames_, newNames_;
  std::vector<std::size_t> oldOf_, newOf_;  // the matching node of the other model, or kNone
  ModelDiff diff_;
};

std::string KeyOf(const DiffEntity& entity) {
  return " (" + Escaped(entity.newKey.empty() ? entity.oldKey : entity.newKey) + ")";
}

std::string Values(const std::vector<ValueChange>& values, bool changes) {
  std::string text;
  for (const ValueChange& value : values) {
    text += text.empty() ? "" : ", ";
    text += value.shown + " ";
    text += changes ? value.before + " -> " + value.after
                    : (value.after.empty() ? value.before : value.after);
  }
  return text;
}

const char* Verb(AccessChange::What what) {
  switch (what) {
    case AccessChange::What::Gains:
      return "gains";
    case AccessChange::What::Loses:
      return "loses";
    case AccessChange::What::Changes:
      break;
  }
  return "keeps";
}

}  // namespace

ModelDiff Diff(const Model& older, const Model& newer) {
  return Differ(older, newer).Run();
}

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
      text += links == &diff.linksAdded ? "added " : "removed ";
      text += std::string(InfoOf(link.link).label) + " " + link.target.label + " of " +
              link.owner.label + "\n";
    }
  }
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
    item["old_key"] = entity.oldKey.empty() ? Json() : Json(entity.oldKey);
    item["new_key"] = entity.newKey.empty() ? Json() : Json(entity.newKey);
    return item;
  };
  const auto values = [](const std::vector<ValueChange>& values) {
    Json list = Json::array();
    for (const ValueChange& value : values) {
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
  std::vector<std::size_t> drawnOf(older.nodes.size(), kNone);
  for (const DiffEntity& entity : diff.removed) {
    drawnOf[entity.oldNode] = drawn.nodes.size();
    Node node = older.nodes[entity.oldNode];
    node.key += " (removed)";
    node.edges.clear();
    drawn.nodes.push_back(std::move(node));
    marks.nodes.push_back(kRemoved);
  }
  marks.edges.resize(drawn.nodes.size());
  for (std::size_t at = 0; at < drawn.nodes.size(); ++at) {
    marks.edges[at].assign(drawn.nodes[at].edges.size(), "");
  }
  for (const auto& [at, edge] : diff.newEdgesAdded) marks.edges[at][edge] = kAddedEdge;
  for (const auto& [at, edge] : diff.oldEdgesRemoved) {
    const Edge& link = older.nodes[at].edges[edge];
    const auto place = [&](std::size_t node) {
      return drawnOf[node] != kNone ? drawnOf[node] : diff.newNodeOfOld[node];
    };
    const std::size_t from = place(at), to = place(link.target);
    drawn.nodes[from].edges.push_back({link.link, to});
    marks.edges[from].push_back(kRemovedEdge);
  }
  return text::Dot(drawn, &marks);
}

}  // namespace quorvane::inspect
