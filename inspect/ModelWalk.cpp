// The walk: every entity met is classified by the interfaces it answers, read through them, and
// the entities they list are met in turn, breadth first.
#include <tuple>
#include <unordered_map>
#include <utility>

#include "inspect/ModelLayout.h"
#include "inspect/ModelWalk.h"
#include "platform/PLMIPosCoreACI.h"
#include "platform/PLMIPosCoreACIGroup.h"
#include "platform/PLMIPosCoreACL.h"
#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosCoreAuthorization.h"
#include "platform/PLMIPosCoreCondition.h"
#include "platform/PLMIPosCoreConditionInstance.h"
#include "platform/PLMIPosCoreFunctionACI.h"
#include "platform/PLMIPosCoreFunctionACIGroup.h"
#include "platform/PLMIPosCoreGroup.h"
#include "platform/PLMIPosCoreGroupItem.h"
#include "platform/PLMIPosCoreGroupItemInstance.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/PLMIPosPeopleOrganization.h"

namespace quorvane::inspect {
namespace {

template <class I>
bool Answers(ZEBBaseUnknown* entity) {
  return static_cast<bool>(ZEBCast<I>(entity));
}

// The entity's kind and its view under the kind's interface.
struct Classified {
  Kind kind = Kind::Object;
  ZEBBaseUnknown_var view;
};

template <class I>
bool Try(ZEBBaseUnknown* entity, Kind kind, Classified& oClassified) {
  ZEBVar<I> view = ZEBCast<I>(entity);
  if (!view) return false;
  oClassified = {kind, view};
  return true;
}

// The interface of each kind, in Kind order: an entity is of the first kind whose interface it
// answers, and is read through it; an Object is what answers none of the others.
using KindInterfaces =
    std::tuple<PLMIPosCoreAuthACI, PLMIPosCoreAuthorization, PLMIPosCoreFunctionACI,
               PLMIPosCoreFunctionACIGroup, PLMIPosCoreGroupItemInstance, PLMIPosCoreACIGroup,
               PLMIPosCoreConditionInstance, PLMIPosCoreCondition, PLMIPosOrganization,
               PLMIPosProject, PLMIPosGrantee, PLMIPosObject>;
static_assert(std::tuple_size_v<KindInterfaces> == layout::kKindCount);
template <std::size_t kind>
using InterfaceOf = std::tuple_element_t<kind, KindInterfaces>;

// People-organization objects give their identifier through their own interface.
template <class I>
constexpr bool kPeopleInterface = requires(I& view, ZEBUnicodeString& id) {
  view.GetIdentifier(id);
};

template <std::size_t... kinds>
Classified ClassifyAmong(ZEBBaseUnknown* entity, std::index_sequence<kinds...>) {
  Classified found;
  (void)(Try<InterfaceOf<kinds>>(entity, static_cast<Kind>(kinds), found) || ...);
  return found;
}

Classified Classify(ZEBBaseUnknown* entity) {
  return ClassifyAmong(entity, std::make_index_sequence<layout::kKindCount - 1>());
}

// The seven flag getters of a function ACI, in Node::flags order.
using FlagGetter = HRESULT (*)(PLMIPosCoreFunctionACI&, int&);
constexpr FlagGetter kFlagGetters[kFunctionFlagCount] = {
    [](PLMIPosCoreFunctionACI& aci, int& flag) { return aci.GetIsGlobal(flag); },
    [](PLMIPosCoreFunctionACI& aci, int& flag) { return aci.GetIsObject(flag); },
    [](PLMIPosCoreFunctionACI& aci, int& flag) { return aci.GetIsQuery(flag); },
    [](PLMIPosCoreFunctionACI& aci, int& flag) { return aci.GetIsExpand(flag); },
    [](PLMIPosCoreFunctionACI& aci, int& flag) { return aci.GetIsMask(flag); },
    [](PLMIPosCoreFunctionACI& aci, int& flag) { return aci.GetConditionRequired(flag); },
    [](PLMIPosCoreFunctionACI& aci, int& flag) { return aci.GetUserFunction(flag); },
};

class Walker {
 public:
  void Start(const ZEBListValZEBBaseUnknown_var& entities) {
    for (int position = 1; position <= entities.Size(); ++position) {
      const std::optional<std::size_t> node = Give(entities[position].Get());
      // What lives only under an owner is given with it: a model of it alone could not be made.
      if (node) Give(Owner(*node).Get());
    }
    // Nodes are appended as they are met, so reading them in index order is breadth first.
    for (std::size_t node = 0; node < model_.nodes.size(); ++node) Read(node);
  }

  // The node of an entity the caller still holds, if the walk met it.
  std::optional<std::size_t> Find(ZEBBaseUnknown* entity) const {
    ZEBBaseUnknown_var base = ZEBCast<ZEBBaseUnknown>(entity);
    auto found = index_.find(base.Get());
    if (found == index_.end()) return std::nullopt;
    return found->second;
  }

  Model Take() { return std::move(model_); }

  // The node of one entity, read without meeting what it links.
  Node Alone(ZEBBaseUnknown* entity) {
    alone_ = true;
    if (!Meet(entity)) return {};
    Read(0);
    return std::move(model_.nodes.front());
  }

 private:
  // The node of a given entity, listed among the entities once.
  std::optional<std::size_t> Give(ZEBBaseUnknown* entity) {
    const std::optional<std::size_t> node = Meet(entity);
    if (!node) return node;
    if (given_.size() <= *node) given_.resize(*node + 1, false);
    if (!given_[*node]) model_.entities.push_back(*node);
    given_[*node] = true;
    return node;
  }

  // The entity a node of a kind that lies under one lies under, if the interfaces give it.
  static_assert(layout::OwnedKinds() ==
                (layout::Bit(Kind::Authorization) | layout::Bit(Kind::ConditionInstance) |
                 layout::Bit(Kind::FunctionACIInstance)));
  ZEBBaseUnknown_var Owner(std::size_t index) const {
    ZEBBaseUnknown_var owner;
    switch (model_.nodes[index].kind) {
      case Kind::Authorization: {
        PLMIPosCoreAuthACI_var aci;
        View<PLMIPosCoreAuthorization>(index)->GetAuthACI(aci);
        owner.CastTo(aci);
        break;
      }
      case Kind::ConditionInstance: {
        PLMIPosCoreACI_var aci;
        View<PLMIPosCoreConditionInstance>(index)->GetACI(aci);
        owner.CastTo(aci);
        break;
      }
      case Kind::FunctionACIInstance: {
        PLMIPosCoreGroup_var group;
        View<PLMIPosCoreGroupItemInstance>(index)->GetGroup(group);
        owner.CastTo(group);
        break;
      }
      default:
        break;
    }
    return owner;
  }

  // The entity's node, made (and queued for reading) the first time its component is met.
  std::optional<std::size_t> Meet(ZEBBaseUnknown* entity) {
    ZEBBaseUnknown_var base = ZEBCast<ZEBBaseUnknown>(entity);
    if (!base) return std::nullopt;
    auto [found, added] = index_.try_emplace(base.Get(), model_.nodes.size());
    if (!added) return found->second;
    Classified classified = Classify(base.Get());
    Node node;
    node.kind = classified.kind;
    const auto kind = static_cast<std::size_t>(node.kind);
    node.key = std::string(KindName(node.kind)) + "-" + std::to_string(++counts_[kind]);
    model_.nodes.push_back(std::move(node));
    held_.push_back(std::move(base));
    // Held, so that reading the node asks the runtime for no adapter a second time.
    views_.push_back(std::move(classified.view));
    return found->second;
  }

  void Connect(std::size_t from, Link link, ZEBBaseUnknown* entity) {
    if (alone_) return;
    if (const std::optional<std::size_t> to = Meet(entity)) {
      model_.nodes[from].edges.push_back({link, *to});
    }
  }
  // The listings of the security interfaces give the newest first: they are met oldest first,
  // in the order the model was made. Grantees come in their collection's own order.
  void ConnectAll(std::size_t from, Link link, const ZEBListValZEBBaseUnknown_var& newestFirst) {
    for (int position = newestFirst.Size(); position >= 1; --position) {
      Connect(from, link, newestFirst[position].Get());
    }
  }

  // The node's view under its kind's interface.
  template <class I>
  ZEBVar<I> View(std::size_t index) const {
    return ZEBVar<I>(static_cast<I*>(views_[index].Get()));
  }

  void Read(std::size_t index) { ReadKind(index, std::make_index_sequence<layout::kKindCount>()); }

  // Reads the node through the interface of its kind.
  template <std::size_t... kinds>
  void ReadKind(std::size_t index, std::index_sequence<kinds...>) {
    const auto kind = static_cast<std::size_t>(model_.nodes[index].kind);
    (void)((kind == kinds && (ReadAs<InterfaceOf<kinds>>(index), true)) || ...);
  }

  // The security interfaces begin with the identifier and the description.
  template <class I>
  void ReadObject(std::size_t index, const ZEBVar<I>& view) {
    if (!view) return;
    ZEBUnicodeString id, description;
    view->GetID(id);
    view->GetDescription(description);
    model_.nodes[index].id = id.Str();
    model_.nodes[index].description = description.Str();
  }

  // A security entity gives its identifier and description, then its kind's own values and
  // links (ReadValues); a people-organization object gives its identifier.
  template <class I>
  void ReadAs(std::size_t index) {
    if constexpr (kPeopleInterface<I>) {
      ReadIdentifier<I>(index);
    } else {
      const ZEBVar<I> view = View<I>(index);
      ReadObject(index, view);
      ReadValues(index, view);
    }
  }

  // People-organization objects give their identifier through their own interface, and may
  // answer PLMIPosCoreObject too.
  template <class I>
  void ReadIdentifier(std::size_t index) {
    ZEBBaseUnknown* entity = held_[index].Get();
    ReadObject(index, ZEBCast<PLMIPosCoreObject>(entity));
    if (auto view = ZEBCast<I>(entity)) {
      ZEBUnicodeString id;
      view->GetIdentifier(id);
      if (!id.IsNull() || model_.nodes[index].id.empty()) model_.nodes[index].id = id.Str();
    }
  }

  // The ACI side: its condition instances, of every type.
  void ReadConditions(std::size_t index, ZEBBaseUnknown* entity) {
    auto aci = ZEBCast<PLMIPosCoreACI>(entity);
    if (!aci) return;
    ZEBListValZEBBaseUnknown_var instances;
    aci->ListConditionInstances(instances, -1);
    ConnectAll(index, Link::Condition, instances);
  }

  // The ACL side: the references aggregated under the entity. An entity that is an ACI too
  // shows its conditions as condition instances, so they are not listed again as items.
  void ReadItems(std::size_t index, ZEBBaseUnknown* entity, Link link) {
    auto acl = ZEBCast<PLMIPosCoreACL>(entity);
    if (!acl) return;
    const bool conditionsApart = Answers<PLMIPosCoreACI>(entity);
    ZEBListValZEBBaseUnknown_var items;
    acl->ListItems(IID_PLMIPosCoreObject, items);
    for (int position = items.Size(); position >= 1; --position) {
      ZEBBaseUnknown* item = items[position].Get();
      if (conditionsApart && Answers<PLMIPosCoreCondition>(item)) continue;
      Connect(index, link, item);
    }
  }

  void ReadValues(std::size_t index, const PLMIPosCoreAuthACI_var& aci) {
    int access = -1;
    aci->GetAccess(access);
    model_.nodes[index].access = access;
    model_.nodes[index].isPublic = aci->IsPublic() == S_OK;
    ReadItems(index, aci.Get(), Link::Member);
    ZEBListValZEBBaseUnknown_var authorizations;
    aci->ListAuthorizations(authorizations, -1);
    ConnectAll(index, Link::Authorization, authorizations);
  }

  void ReadValues(std::size_t index, const PLMIPosCoreAuthorization_var& authorization) {
    int privilege = -1;
    authorization->GetPrivilege(privilege);
    ZEBTime expiration;
    authorization->GetExpiration(expiration);
    model_.nodes[index].privilege = privilege;
    model_.nodes[index].expiration = expiration.Gettime_t();
    ZEBListValZEBBaseUnknown_var grantees;
    authorization->ListGrantees(grantees);
    for (int position = 1; position <= grantees.Size(); ++position) {
      Connect(index, Link::Grantee, grantees[position].Get());
    }
  }

  void ReadValues(std::size_t index, const PLMIPosCoreFunctionACI_var& aci) {
    ZEBUnicodeString entityName, functionName;
    aci->GetEntityName(entityName);
    aci->GetFunctionName(functionName);
    int access = -1;
    aci->GetAccess(access);
    Node& node = model_.nodes[index];
    node.entityName = entityName.Str();
    node.functionName = functionName.Str();
    node.access = access;
    for (std::size_t flag = 0; flag < kFunctionFlagCount; ++flag) {
      int value = -1;
      kFlagGetters[flag](*aci, value);
      node.flags[flag] = value;
    }
    ReadConditions(index, aci.Get());
    ReadItems(index, aci.Get(), Link::Item);
  }

  void ReadValues(std::size_t index, const PLMIPosCoreFunctionACIGroup_var& group) {
    int required = -1;
    group->GetConditionRequired(required);
    model_.nodes[index].conditionRequired = required;
    if (auto items = ZEBCast<PLMIPosCoreGroup>(group)) {
      ZEBListValZEBBaseUnknown_var instances;
      items->ListItemInstances(instances);
      ConnectAll(index, Link::ItemInstance, instances);
    }
  }

  void ReadValues(std::size_t index, const PLMIPosCoreGroupItemInstance_var& instance) {
    PLMIPosCoreGroupItem_var item;
    instance->GetItem(item);
    Connect(index, Link::InstanceOf, item.Get());
  }

  void ReadValues(std::size_t index, const PLMIPosCoreACIGroup_var& aciGroup) {
    PLMIPosCoreGroup_var group;
    aciGroup->GetGroup(group);
    Connect(index, Link::Group, group.Get());
    ReadConditions(index, aciGroup.Get());
  }

  void ReadValues(std::size_t index, const PLMIPosCoreConditionInstance_var& instance) {
    int type = -1;
    instance->GetType(type);
    model_.nodes[index].type = type;
    PLMIPosCoreCondition_var condition;
    instance->GetCondition(condition);
    Connect(index, Link::InstanceOf, condition.Get());
  }

  void ReadValues(std::size_t index, const PLMIPosCoreCondition_var& condition) {
    ZEBUnicodeString predicate;
    condition->GetPredicate(predicate);
    int preDefined = -1;
    condition->GetPreDefined(preDefined);
    model_.nodes[index].predicate = predicate.Str();
    model_.nodes[index].preDefined = preDefined;
  }

  Model model_;
  // By the component's base view; the views are held until the walk ends, so no two entities
  // met can share an address.
  std::unordered_map<ZEBBaseUnknown*, std::size_t> index_;
  std::vector<ZEBBaseUnknown_var> held_;
  std::vector<ZEBBaseUnknown_var> views_;
  std::vector<bool> given_;
  std::array<int, layout::kKindCount> counts_{};
  bool alone_ = false;  // reading one entity: what it links is not met
};

}  // namespace

std::optional<std::size_t> Model::Find(std::string_view key) const {
  for (std::size_t node = 0; node < nodes.size(); ++node) {
    if (nodes[node].key == key) return node;
  }
  return std::nullopt;
}

Node ReadAlone(ZEBBaseUnknown* entity) {
  return Walker().Alone(entity);
}

Model Inspect(const ZEBListValZEBBaseUnknown_var& entities) {
  Walker walker;
  walker.Start(entities);
  return walker.Take();
}

Model Inspect(const ZEBListValZEBBaseUnknown_var& entities,
              std::vector<std::optional<std::size_t>>& oNodes) {
  Walker walker;
  walker.Start(entities);
  oNodes.clear();
  for (int position = 1; position <= entities.Size(); ++position) {
    oNodes.push_back(walker.Find(entities[position].Get()));
  }
  return walker.Take();
}

std::vector<Grant> Audit(const ZEBListValZEBBaseUnknown_var& entities,
                         const ZEBBaseUnknown_var& grantee, std::int64_t at) {
  Walker walker;
  walker.Start(entities);
  const std::optional<std::size_t> node = walker.Find(grantee.Get());
  if (!node) return {};
  return Audit(walker.Take(), *node, at);
}

}  // namespace quorvane::inspect
