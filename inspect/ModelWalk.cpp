// The walk: every entity met is classified by the interfaces it answers, read through them, and
// the entities they list are met in turn, breadth first.
#include <unordered_map>
#include <utility>

#include "inspect/QuorvaneInspect.h"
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

Kind Classify(ZEBBaseUnknown* entity) {
  if (Answers<PLMIPosCoreAuthACI>(entity)) return Kind::AuthACI;
  if (Answers<PLMIPosCoreAuthorization>(entity)) return Kind::Authorization;
  if (Answers<PLMIPosCoreFunctionACI>(entity)) return Kind::FunctionACI;
  if (Answers<PLMIPosCoreFunctionACIGroup>(entity)) return Kind::FunctionACIGroup;
  if (Answers<PLMIPosCoreGroupItemInstance>(entity)) return Kind::FunctionACIInstance;
  if (Answers<PLMIPosCoreACIGroup>(entity)) return Kind::ACIGroup;
  if (Answers<PLMIPosCoreConditionInstance>(entity)) return Kind::ConditionInstance;
  if (Answers<PLMIPosCoreCondition>(entity)) return Kind::Condition;
  if (Answers<PLMIPosOrganization>(entity)) return Kind::Organization;
  if (Answers<PLMIPosProject>(entity)) return Kind::Project;
  if (Answers<PLMIPosGrantee>(entity)) return Kind::Person;
  return Kind::Object;
}

constexpr std::size_t kKindCount = static_cast<std::size_t>(Kind::Object) + 1;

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
      const std::optional<std::size_t> node = Meet(entities[position].Get());
      if (!node) continue;
      if (given_.size() <= *node) given_.resize(*node + 1, false);
      if (!given_[*node]) model_.entities.push_back(*node);
      given_[*node] = true;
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

 private:
  // The entity's node, made (and queued for reading) the first time its component is met.
  std::optional<std::size_t> Meet(ZEBBaseUnknown* entity) {
    ZEBBaseUnknown_var base = ZEBCast<ZEBBaseUnknown>(entity);
    if (!base) return std::nullopt;
    auto [found, added] = index_.try_emplace(base.Get(), model_.nodes.size());
    if (!added) return found->second;
    Node node;
    node.kind = Classify(base.Get());
    const auto kind = static_cast<std::size_t>(node.kind);
    node.key = std::string(KindName(node.kind)) + "-" + std::to_string(++counts_[kind]);
    model_.nodes.push_back(std::move(node));
    held_.push_back(std::move(base));
    return found->second;
  }

  void Connect(std::size_t from, Link link, ZEBBaseUnknown* entity) {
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

  void Read(std::size_t index) {
    ZEBBaseUnknown* entity = held_[index].Get();
    Node& node = model_.nodes[index];
    if (auto object = ZEBCast<PLMIPosCoreObject>(entity)) {
      ZEBUnicodeString id, description;
      object->GetID(id);
      object->GetDescription(description);
      node.id = id.Str();
      node.description = description.Str();
    }
    switch (node.kind) {
      case Kind::AuthACI:
        return ReadAuthACI(index, ZEBCast<PLMIPosCoreAuthACI>(entity));
      case Kind::Authorization:
        return ReadAuthorization(index, ZEBCast<PLMIPosCoreAuthorization>(entity));
      case Kind::FunctionACI:
        return ReadFunctionACI(index, ZEBCast<PLMIPosCoreFunctionACI>(entity));
      case Kind::FunctionACIGroup:
        return ReadFunctionACIGroup(index, entity);
      case Kind::FunctionACIInstance:
        return ReadFunctionACIInstance(index, ZEBCast<PLMIPosCoreGroupItemInstance>(entity));
      case Kind::ACIGroup:
        return ReadACIGroup(index, ZEBCast<PLMIPosCoreACIGroup>(entity));
      case Kind::ConditionInstance:
        return ReadConditionInstance(index, ZEBCast<PLMIPosCoreConditionInstance>(entity));
      case Kind::Condition:
        return ReadCondition(index, ZEBCast<PLMIPosCoreCondition>(entity));
      case Kind::Organization:
        return ReadIdentifier<PLMIPosOrganization>(index, entity);
      case Kind::Project:
        return ReadIdentifier<PLMIPosProject>(index, entity);
      case Kind::Person:
        return ReadIdentifier<PLMIPosGrantee>(index, entity);
      case Kind::Object:
        if (node.id.empty()) return ReadIdentifier<PLMIPosObject>(index, entity);
        return;
    }
  }

  template <class I>
  void ReadIdentifier(std::size_t index, ZEBBaseUnknown* entity) {
    if (auto view = ZEBCast<I>(entity)) {
      ZEBUnicodeString id;
      view->GetIdentifier(id);
      model_.nodes[index].id = id.Str();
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

  void ReadAuthACI(std::size_t index, const PLMIPosCoreAuthACI_var& aci) {
    int access = -1;
    aci->GetAccess(access);
    model_.nodes[index].access = access;
    model_.nodes[index].isPublic = aci->IsPublic() == S_OK;
    ReadItems(index, aci.Get(), Link::Member);
    ZEBListValZEBBaseUnknown_var authorizations;
    aci->ListAuthorizations(authorizations, -1);
    ConnectAll(index, Link::Authorization, authorizations);
  }

  void ReadAuthorization(std::size_t index, const PLMIPosCoreAuthorization_var& authorization) {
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

  void ReadFunctionACI(std::size_t index, const PLMIPosCoreFunctionACI_var& aci) {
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

  void ReadFunctionACIGroup(std::size_t index, ZEBBaseUnknown* entity) {
    int required = -1;
    ZEBCast<PLMIPosCoreFunctionACIGroup>(entity)->GetConditionRequired(required);
    model_.nodes[index].conditionRequired = required;
    if (auto group = ZEBCast<PLMIPosCoreGroup>(entity)) {
      ZEBListValZEBBaseUnknown_var instances;
      group->ListItemInstances(instances);
      ConnectAll(index, Link::ItemInstance, instances);
    }
  }

  void ReadFunctionACIInstance(std::size_t index,
                               const PLMIPosCoreGroupItemInstance_var& instance) {
    PLMIPosCoreGroupItem_var item;
    instance->GetItem(item);
    Connect(index, Link::InstanceOf, item.Get());
  }

  void ReadACIGroup(std::size_t index, const PLMIPosCoreACIGroup_var& aciGroup) {
    PLMIPosCoreGroup_var group;
    aciGroup->GetGroup(group);
    Connect(index, Link::Group, group.Get());
    ReadConditions(index, aciGroup.Get());
  }

  void ReadConditionInstance(std::size_t index, const PLMIPosCoreConditionInstance_var& instance) {
    int type = -1;
    instance->GetType(type);
    model_.nodes[index].type = type;
    PLMIPosCoreCondition_var condition;
    instance->GetCondition(condition);
    Connect(index, Link::InstanceOf, condition.Get());
  }

  void ReadCondition(std::size_t index, const PLMIPosCoreCondition_var& condition) {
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
  std::vector<bool> given_;
  std::array<int, kKindCount> counts_{};
};

}  // namespace

std::optional<std::size_t> Model::Find(std::string_view key) const {
  for (std::size_t node = 0; node < nodes.size(); ++node) {
    if (nodes[node].key == key) return node;
  }
  return std::nullopt;
}

Model Inspect(const ZEBListValZEBBaseUnknown_var& entities) {
  Walker walker;
  walker.Start(entities);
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
