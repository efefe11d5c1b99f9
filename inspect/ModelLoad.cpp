// Loading a model file: what the interfaces can make of it, its people-organization nodes
// resolved, then the calls that make it, undone through the current transaction when one fails.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "inspect/ModelLayout.h"
#include "inspect/ModelLoad.h"
#include "inspect/ModelText.h"
#include "inspect/ModelWalk.h"
#include "inspect/QuorvaneLoader.h"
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
#include "platform/PLMIPosCoreGroupItemInstance.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "platform/ZEBPLMClientCore.h"

namespace quorvane::inspect {
namespace {

using layout::Bit;
using layout::InfoOf;
using text::Article;
using text::NodePointer;
using text::Quoted;
using Entities = std::vector<ZEBBaseUnknown_var>;

std::string KindName(const Node& node) {
  return InfoOf(node.kind).name;
}

// The first edge of the link decides, which suits links that have a single target; nullopt means
// that the node has none.
std::optional<std::size_t> Target(const Node& node, Link link) {
  for (const Edge& edge : node.edges) {
    if (edge.link == link) return edge.target;
  }
  return std::nullopt;
}

// Calls each(target) for the targets of the node's edges of the link, in their order; returns
// how many there are.
template <class Each>
std::size_t ForTargets(const Node& node, Link link, Each&& each) {
  std::size_t count = 0;
  for (const Edge& edge : node.edges) {
    if (edge.link != link) continue;
    each(edge.target);
    ++count;
  }
  return count;
}
std::size_t CountTargets(const Node& node, Link link) {
  return ForTargets(node, link, [](std::size_t) {});
}

// What the file asks that no operation of the interfaces can make.
void CheckMakeable(const Model& model, std::vector<LoadError>& errors) {
  constexpr unsigned owned = layout::OwnedKinds();
  for (std::size_t at = 0; at < model.nodes.size(); ++at) {
    const Node& node = model.nodes[at];
    // An owned node lies under another and is made through it, with no identifier passed, so one
    // given in the file would be lost without a word.
    if ((owned & Bit(node.kind)) && !node.id.empty()) {
      errors.push_back({NodePointer(at) + "/id",
                        "expected \"\": the interfaces give " + Article(KindName(node)) +
                            " no identifier of its own, found " + Quoted(node.id)});
    }
    for (const layout::Slot& slot : InfoOf(node.kind).links) {
      // Links that may have several targets may also have none; a single one has to be there.
      if (!InfoOf(slot.link).single || Target(node, slot.link)) continue;
      errors.push_back({NodePointer(at) + "/" + InfoOf(slot.link).field,
                        "expected the key of " + Article(text::KindList(slot.targets)) +
                            " node: " + Article(KindName(node)) + " is made from it, found null"});
    }
    // AddGrantees links one grantee per identifier; an empty one stands for its own entity.
    std::map<std::pair<std::string_view, std::size_t>, std::size_t> identities;
    std::size_t position = 0;
    ForTargets(node, Link::Grantee, [&](std::size_t grantee) {
      const std::string& id = model.nodes[grantee].id;
      // The index counts only for an empty identifier. Grantees 4 and 6, both "", give ("", 4) and
      // ("", 6) and pass; both "x", they give ("x", 0) twice, and the second is refused.
      const std::size_t entity = id.empty() ? grantee : 0;
      // position advances whether or not the key was new, so position - 1 is the index of the
      // current grantee, while first->second keeps that of the earlier one.
      const auto [first, added] = identities.try_emplace({id, entity}, position++);
      if (added) return;
      const std::string pointer = NodePointer(at) + "/grantees/";
      errors.push_back({pointer + std::to_string(position - 1),
                        "expected a grantee of another identifier: an authorization links one "
                        "grantee per identifier, and " +
                            pointer + std::to_string(first->second) + " is " + Quoted(id)});
    });
  }
}

// The resolver's object for each people-organization node, checked to be of the node's kind, to
// have its identifier and to stand for no other node.
void Resolve(const Model& model, const PeopleResolver& resolver, Entities& made,
             std::vector<LoadError>& errors) {
  // Keyed by address, with the node the object was first given for.
  std::unordered_map<ZEBBaseUnknown*, std::size_t> given;
  Entities held;  // so that no two objects asked about can share an address
  for (std::size_t at = 0; at < model.nodes.size(); ++at) {
    const Node& node = model.nodes[at];
    if (!(layout::kPeople & Bit(node.kind))) continue;
    const std::string wanted = KindName(node) + " " + Quoted(node.id);
    if (!resolver) {
      errors.push_back({NodePointer(at), "no resolver was given for the " + wanted});
      continue;
    }
    const ZEBBaseUnknown_var object =
        ZEBCast<ZEBBaseUnknown>(resolver({node.id, node.kind, node.description, at}));
    if (!object) {
      errors.push_back({NodePointer(at), "the resolver knows no " + wanted});
      continue;
    }
    held.push_back(object);
    // The object as the walk reads it.
    const Node found = ReadAlone(object.Get());
    // Recorded before the checks, so that an object given for two nodes is noticed even if it did
    // not fit the first. The kind and the identifier are still reported ahead of the repetition.
    const auto [first, added] = given.try_emplace(object.Get(), at);
    if (found.kind != node.kind) {
      errors.push_back({NodePointer(at),
                        "the resolver gave " + Article(KindName(found)) + " for the " + wanted});
    } else if (found.id != node.id) {
      errors.push_back({NodePointer(at), "the resolver gave " + Article(KindName(found)) +
                                             " whose identifier is " + Quoted(found.id) +
                                             " for the " + wanted});
    } else if (!added) {
      errors.push_back({NodePointer(at), "the resolver gave for the " + wanted +
                                             " the object it gave for " +
                                             NodePointer(first->second)});
    } else {
      made[at] = object;
    }
  }
}

// The file read and checked, and, when asked, its people-organization nodes resolved into made.
std::optional<Model> Prepare(std::string_view json, const PeopleResolver& resolver, bool resolve,
                             Entities& made, std::vector<LoadError>& errors) {
  // A text that cannot be read ends the work here, as there is no model to check. After that the
  // checks and the resolver both run, and their errors come back in one list.
  std::optional<Model> model = ReadJson(json, errors);
  if (!model) return std::nullopt;
  CheckMakeable(*model, errors);
  // One entry a node, under the node's own index; null means not resolved or not made yet.
  made.assign(model->nodes.size(), nullptr);
  // Without resolving, the people-organization nodes pass unchecked and their entries stay null,
  // so the result serves Check but not Maker.
  if (resolve) Resolve(*model, resolver, made, errors);
  if (!errors.empty()) return std::nullopt;
  return model;
}

// The flag setters of a function ACI, in Node::flags order.
using FlagSetter = HRESULT (*)(PLMIPosCoreFunctionACI&, int);
// The position in the table is the flag's index, so the order has to follow Node::flags; an entry
// out of place would set another flag.
constexpr FlagSetter kFlagSetters[kFunctionFlagCount] = {
    [](PLMIPosCoreFunctionACI& aci, int flag) { return aci.SetIsGlobal(flag); },
    [](PLMIPosCoreFunctionACI& aci, int flag) { return aci.SetIsObject(flag); },
    [](PLMIPosCoreFunctionACI& aci, int flag) { return aci.SetIsQuery(flag); },
    [](PLMIPosCoreFunctionACI& aci, int flag) { return aci.SetIsExpand(flag); },
    [](PLMIPosCoreFunctionACI& aci, int flag) { return aci.SetIsMask(flag); },
    [](PLMIPosCoreFunctionACI& aci, int flag) { return aci.SetConditionRequired(flag); },
    [](PLMIPosCoreFunctionACI& aci, int flag) { return aci.SetUserFunction(flag); },
};
// These two flags are arguments of CreateFunctionACI and are compared one by one after Clone,
// which is why they need names.
constexpr std::size_t kConditionRequired = 5;
constexpr std::size_t kUserFunction = 6;
// The flags before these, neither CreateFunctionACI nor Clone writes.
constexpr std::size_t kFlagsWrittenAfter = kConditionRequired;

// An empty description is not written, so this suits entities just created; a clone, which starts
// with its source's description, needs the comparison in MakeClonedFunctionACI instead.
template <class I>
void WriteDescription(const ZEBVar<I>& object, const std::string& description) {
  if (!description.empty()) object->SetDescription(ZEBUnicodeString(description));
}

class Maker {
 public:
  // Sorts the nodes by kind and finds out in advance whether there will be clones, because
  // MakeCreatedFunctionACI has to record the sources before the first clone is made. The arguments
  // are kept as references and must outlive the maker.
  Maker(const Model& model, const PLMIPosCoreSecurityAdmin_var& admin, Entities& made)
      : model_(model), admin_(admin), made_(made) {
    for (std::size_t at = 0; at < model.nodes.size(); ++at) {
      const Node& node = model.nodes[at];
      clones_ = clones_ || (node.kind == Kind::FunctionACI && !MadeByCreate(node));
      ofKind_[static_cast<std::size_t>(node.kind)].push_back(at);
    }
  }

  // Makes every node; false, with the failure, at the first operation that fails.
  bool Make() {
    // The order carries the dependencies: created function ACIs come before the clones that copy
    // them, and a group before the ACI group made through it. FillEach comes last because an edge
    // may lead to a node further on in the file. The && stops at the first failure.
    return MakeEach(Kind::Condition, &Maker::MakeCondition) &&
           MakeEach(Kind::AuthACI, &Maker::MakeAuthACI) &&
           MakeEach(Kind::FunctionACI, &Maker::MakeCreatedFunctionACI) &&
           MakeEach(Kind::FunctionACI, &Maker::MakeClonedFunctionACI) &&
           MakeEach(Kind::FunctionACIGroup, &Maker::MakeFunctionACIGroup) &&
           MakeEach(Kind::ACIGroup, &Maker::MakeACIGroup) && FillEach();
  }

  const LoadError& Failure() const { return failure_; }
  // Every reference the load made: deleting them deletes what lies under them.
  const Entities& References() const { return references_; }
  // The function ACIs made only to be cloned.
  const Entities& Scaffolding() const { return scaffolding_; }

 private:
  using Step = bool (Maker::*)(std::size_t, const Node&);

  // A step that returns true without making anything, as the two for function ACIs do for each
  // other's nodes, lets the loop go on.
  bool MakeEach(Kind kind, Step step) {
    for (std::size_t at : ofKind_[static_cast<std::size_t>(kind)]) {
      if (!(this->*step)(at, model_.nodes[at])) return false;
    }
    return true;
  }

  // Returns false, so that a step can record its failure and end in one statement.
  bool Fail(std::string pointer, std::string message) {
    failure_ = {std::move(pointer), std::move(message)};
    return false;
  }
  // Whether a creation gave its entity; what it gave is undone with the rest either way. The
  // operation is named only when it failed.
  template <class I, class Operation>
  bool Made(std::size_t at, Operation&& operation, HRESULT result, const ZEBVar<I>& made) {
    // Kept before the result is looked at, so that an entity handed out by a failing operation is
    // deleted with the others.
    if (made) references_.push_back(made);
    if (SUCCEEDED(result) && made) return true;
    return Fail(NodePointer(at), std::string(operation()) + " gave " + ResultName(result) +
                                     (SUCCEEDED(result) ? " and no entity" : ""));
  }
  template <class I>
  bool Made(std::size_t at, const char* operation, HRESULT result, const ZEBVar<I>& made) {
    return Made(
        at, [operation] { return operation; }, result, made);
  }
  // A null result has already been recorded as the failure, so the caller has only to return
  // false.
  template <class I>
  ZEBVar<I> View(std::size_t at, const char* interface) {
    ZEBVar<I> view = ZEBCast<I>(made_[at]);
    if (!view) Fail(NodePointer(at), std::string("the entity made does not answer ") + interface);
    return view;
  }

  bool MakeCondition(std::size_t at, const Node& node) {
    PLMIPosCoreCondition_var condition;
    const HRESULT result = admin_->CreateCondition(
        ZEBUnicodeString(node.id), ZEBUnicodeString(node.predicate), node.preDefined, condition);
    if (!Made(at, "CreateCondition", result, condition)) return false;
    made_[at] = condition;
    WriteDescription(condition, node.description);
    return true;
  }

  bool MakeAuthACI(std::size_t at, const Node& node) {
    PLMIPosCoreAuthACI_var aci;
    const HRESULT result = admin_->CreateAuthACI(ZEBUnicodeString(node.id), node.access, aci,
                                                 ZEBUnicodeString(node.description));
    if (!Made(at, "CreateAuthACI", result, aci)) return false;
    made_[at] = aci;
    // Nothing is called for an ACI that is not public, which stays as it was created.
    if (node.isPublic) aci->SetPublic();
    return true;
  }

  // What a function ACI that others are cloned from holds when they are cloned.
  struct Source {
    // The values come from the file's nodes and are not read back; MakeClonedFunctionACI compares
    // a clone's node with them and writes just the differences.
    PLMIPosCoreFunctionACI_var aci;
    std::string_view description;
    int access;
    int conditionRequired;
    int userFunction;
  };

  // Whether the identifier is the entity name, "::" and the function name, both given:
  // CreateFunctionACI makes no function ACI of an empty name (its identifier would be empty).
  static bool MadeByCreate(const Node& node) {
    const std::string_view id = node.id;
    const std::size_t entity = node.entityName.size();
    return !node.entityName.empty() && !node.functionName.empty() &&
           id.size() == entity + 2 + node.functionName.size() && id.starts_with(node.entityName) &&
           id.substr(entity, 2) == "::" && id.ends_with(node.functionName);
  }

  // A function ACI of the node's names. One of an empty name is made under another name, then
  // given the empty one, as a caller of the interfaces would make it.
  bool Create(std::size_t at, const Node& node, PLMIPosCoreFunctionACI_var& aci) {
    static constexpr const char* kNameToEmpty = "-";
    // The conditional yields a std::string of its own, whose life the reference extends to the end
    // of the method.
    const std::string& entity = node.entityName.empty() ? kNameToEmpty : node.entityName;
    const std::string& function = node.functionName.empty() ? kNameToEmpty : node.functionName;
    const HRESULT result =
        admin_->CreateFunctionACI(ZEBUnicodeString(entity), ZEBUnicodeString(function), node.access,
                                  node.flags[kConditionRequired], node.flags[kUserFunction], aci);
    // Quotes the names passed to the call, so a failure may show "-" where the file has an empty
    // name.
    const auto operation = [&] {
      return "CreateFunctionACI(" + Quoted(entity) + ", " + Quoted(function) + ")";
    };
    if (!Made(at, operation, result, aci)) return false;
    // Done after Made has taken the entity as created, since the creation itself needs names that
    // are not empty.
    if (node.entityName.empty()) aci->SetEntityName(ZEBUnicodeString());
    if (node.functionName.empty()) aci->SetFunctionName(ZEBUnicodeString());
    return true;
  }

  void WriteLaterFlags(const PLMIPosCoreFunctionACI_var& aci, const Node& node) {
    // Covers flags 0 to 4. A flag of -1 is not given in the file and is left as the entity has it.
    for (std::size_t flag = 0; flag < kFlagsWrittenAfter; ++flag) {
      if (node.flags[flag] != -1) kFlagSetters[flag](*aci, node.flags[flag]);
    }
  }

  bool MakeCreatedFunctionACI(std::size_t at, const Node& node) {
    // True and not false: the node is left to the second pass over function ACIs, and false would
    // end the load.
    if (!MadeByCreate(node)) return true;
    PLMIPosCoreFunctionACI_var aci;
    if (!Create(at, node, aci)) return false;
    made_[at] = aci;
    WriteDescription(aci, node.description);
    WriteLaterFlags(aci, node);
    if (clones_) {
      // The first function ACI of a pair of names becomes the source for the clones of that pair;
      // try_emplace ignores later ones. The whole pass runs before any clone is made, so a source
      // may stand after its clones in the file.
      sources_.try_emplace({node.entityName, node.functionName},
                           Source{aci, node.description, node.access,
                                  node.flags[kConditionRequired], node.flags[kUserFunction]});
    }
    return true;
  }

  bool MakeClonedFunctionACI(std::size_t at, const Node& node) {
    if (MadeByCreate(node)) return true;
    auto source = sources_.find({node.entityName, node.functionName});
    // No function ACI in the file can serve as the source, so one is made for the purpose and
    // recorded like the others. Two nodes of the same names with the identifiers "a" and "b" share
    // it: the first makes it and the second finds it.
    if (source == sources_.end()) {
      PLMIPosCoreFunctionACI_var scaffold;
      if (!Create(at, node, scaffold)) return false;
      scaffolding_.push_back(scaffold);
      // The scaffold is created with this node's access and flags and no description, so for this
      // first clone just a description and the later flags can remain to be written.
      source = sources_
                   .try_emplace({node.entityName, node.functionName},
                                Source{scaffold, "", node.access, node.flags[kConditionRequired],
                                       node.flags[kUserFunction]})
                   .first;
    }
    const Source& from = source->second;
    PLMIPosCoreFunctionACI_var clone;
    const HRESULT result = from.aci->Clone(ZEBUnicodeString(node.id), clone);
    // The clone goes into references_ as well, so a failure further on deletes it.
    if (!Made(
            at, [&] { return "Clone(" + Quoted(node.id) + ")"; }, result, clone))
      return false;
    made_[at] = clone;
    // The clone has its source's description, access and these two flags.
    if (node.description != from.description) {
      // Written even when empty: the clone would otherwise keep the description of its source.
      clone->SetDescription(ZEBUnicodeString(node.description));
    }
    if (node.access != from.access) clone->SetAccess(node.access);
    if (node.flags[kConditionRequired] != from.conditionRequired) {
      clone->SetConditionRequired(node.flags[kConditionRequired]);
    }
    if (node.flags[kUserFunction] != from.userFunction) {
      clone->SetUserFunction(node.flags[kUserFunction]);
    }
    // Compared with nothing, because Clone does not carry these flags over.
    WriteLaterFlags(clone, node);
    return true;
  }

  bool MakeFunctionACIGroup(std::size_t at, const Node& node) {
    PLMIPosCoreFunctionACIGroup_var group;
    const HRESULT result = admin_->CreateFunctionACIGroup(ZEBUnicodeString(node.id), group,
                                                          ZEBUnicodeString(node.description));
    if (!Made(at, "CreateFunctionACIGroup", result, group)) return false;
    made_[at] = group;
    // A value of -1 means that the file gives none, and the group keeps what it was created with.
    if (node.conditionRequired != -1) group->SetConditionRequired(node.conditionRequired);
    return true;
  }

  bool MakeACIGroup(std::size_t at, const Node& node) {
    // Dereferenced without a test, since CheckMakeable refuses an ACI group without its group. The
    // entry in made_ is filled by then, as Make takes the ACI groups last of the kinds.
    const std::size_t held = *Target(node, Link::Group);
    const PLMIPosCoreGroup_var group = View<PLMIPosCoreGroup>(held, "PLMIPosCoreGroup");
    if (!group) return false;
    PLMIPosCoreACIGroup_var aciGroup;
    const HRESULT result = group->CreateACIGroup(ZEBUnicodeString(node.id), aciGroup);
    if (!Made(at, "CreateACIGroup", result, aciGroup)) return false;
    made_[at] = aciGroup;
    WriteDescription(aciGroup, node.description);
    return true;
  }

  // What lies under each node and what it links, in the file's order, link by link of its kind.
  bool FillEach() {
    // Owned nodes, such as authorizations and instances, get their entities here, while the node
    // they lie under is filled.
    for (std::size_t at = 0; at < model_.nodes.size(); ++at) {
      const Node& node = model_.nodes[at];
      for (const layout::Slot& slot : InfoOf(node.kind).links) {
        if (!Fill(at, node, slot.link)) return false;
      }
    }
    return true;
  }

  // Links that were settled when a node was made need nothing more and return true.
  bool Fill(std::size_t at, const Node& node, Link link) {
    switch (link) {
      case Link::Member:
      case Link::Item:
        // After the conditions, which a kind lists first and which lie under the ACL too.
        return AddItems(at, node, link, CountTargets(node, Link::Condition));
      case Link::Authorization:
        return AddAuthorizations(at, node);
      case Link::Condition:
        return AddConditions(at, node);
      case Link::ItemInstance:
        return AddItemInstances(at, node);
      case Link::Grantee:     // linked as its authorization is made
      case Link::InstanceOf:  // the instance is made from it
      case Link::Group:       // the ACI group is made by it
        return true;
    }
    return true;
  }

  // The ACL's items, after the ones aggregated under it already; ACL AddItem reports nothing,
  // so the listing tells whether each was added.
  bool AddItems(std::size_t at, const Node& node, Link link, std::size_t already) {
    // Returns before asking for the view, so a node without such links need not answer the
    // interface.
    if (CountTargets(node, link) == 0) return true;
    const PLMIPosCoreACL_var acl = View<PLMIPosCoreACL>(at, "PLMIPosCoreACL");
    if (!acl) return false;
    const std::size_t items =
        ForTargets(node, link, [&](std::size_t item) { acl->AddItem(made_[item]); });
    ZEBListValZEBBaseUnknown_var listed;
    acl->ListItems(IID_PLMIPosCoreObject, listed);
    // With 2 condition instances and 3 items, a listing of 5 gives 3 and passes; a listing of 4
    // gives 2, and the load fails with 2 of the 3 added. The subtraction holds because FillEach
    // has added the conditions before the items.
    const int added = listed.Size() - static_cast<int>(already);
    if (added == static_cast<int>(items)) return true;
    return Fail(NodePointer(at) + "/" + InfoOf(link).field,
                "AddItem added " + std::to_string(added) + " of the " + std::to_string(items) +
                    " " + InfoOf(link).field);
  }

  // Makes, through the node's view under I, each node the link lists, in the file's order.
  template <class I, class MakeOne>
  bool MakeUnder(std::size_t at, const Node& node, Link link, const char* interface,
                 MakeOne&& make) {
    // A node without such children is done before its view is asked for.
    if (CountTargets(node, link) == 0) return true;
    const ZEBVar<I> view = View<I>(at, interface);
    if (!view) return false;
    for (const Edge& edge : node.edges) {
      // make gets the child's index as well as its node, since it stores the entity in made_ and
      // names the child in a failure. The first child that fails ends the loop.
      if (edge.link == link && !make(*view, edge.target, model_.nodes[edge.target])) return false;
    }
    return true;
  }

  // Each authorization is completed, grantees included, before the next is created, so a failure
  // points at the one being made.
  bool AddAuthorizations(std::size_t at, const Node& node) {
    const auto make = [this](PLMIPosCoreAuthACI& aci, std::size_t child, const Node& values) {
      PLMIPosCoreAuthorization_var authorization;
      const HRESULT result = aci.CreateAuthorization(authorization);
      if (!Made(child, "CreateAuthorization", result, authorization)) return false;
      made_[child] = authorization;
      // A privilege of -1 and an expiration of 0 stand for not given and are not written.
      if (values.privilege != -1) authorization->SetPrivilege(values.privilege);
      if (values.expiration != 0) authorization->SetExpiration(ZEBTime(values.expiration));
      WriteDescription(authorization, values.description);
      return AddGrantees(child, values, authorization);
    };
    return MakeUnder<PLMIPosCoreAuthACI>(at, node, Link::Authorization, "PLMIPosCoreAuthACI", make);
  }

  // The file's grantees in one call; each links once (CheckMakeable).
  bool AddGrantees(std::size_t at, const Node& node,
                   const PLMIPosCoreAuthorization_var& authorization) {
    // Filled from made_, where Resolve or an earlier step has put the grantees' objects.
    ZEBListValZEBBaseUnknown_var grantees;
    ForTargets(node, Link::Grantee, [&](std::size_t grantee) { grantees.Append(made_[grantee]); });
    // Without grantees there is nothing to link or to compare.
    if (grantees.Size() == 0) return true;
    authorization->AddGrantees(grantees);
    // The result of AddGrantees is not looked at; what counts is that the listing is as long as
    // the list passed in.
    ZEBListValZEBBaseUnknown_var linked;
    authorization->ListGrantees(linked);
    if (linked.Size() == grantees.Size()) return true;
    return Fail(NodePointer(at) + "/grantees", "AddGrantees linked " +
                                                   std::to_string(linked.Size()) + " of the " +
                                                   std::to_string(grantees.Size()) + " grantees");
  }

  bool AddConditions(std::size_t at, const Node& node) {
    const auto make = [this](PLMIPosCoreACI& aci, std::size_t child, const Node& values) {
      PLMIPosCoreConditionInstance_var instance;
      // The condition is already in made_, since MakeCondition has run for the whole file. Whether
      // an instance came back is the test of success. It is not added to references_, because
      // deleting the ACI it lies under deletes it too.
      aci.AddCondition(made_[*Target(values, Link::InstanceOf)], values.type, instance);
      if (!instance) return Fail(NodePointer(child), "AddCondition made no condition instance");
      made_[child] = instance;
      WriteDescription(instance, values.description);
      return true;
    };
    return MakeUnder<PLMIPosCoreACI>(at, node, Link::Condition, "PLMIPosCoreACI", make);
  }

  bool AddItemInstances(std::size_t at, const Node& node) {
    const auto make = [this](PLMIPosCoreGroup& group, std::size_t child, const Node& values) {
      PLMIPosCoreGroupItemInstance_var instance;
      // The function ACI, created or cloned, is in made_ by now. As with conditions, the instance
      // itself tells success, and it goes when its group is deleted.
      group.AddItem(made_[*Target(values, Link::InstanceOf)], instance);
      if (!instance) return Fail(NodePointer(child), "AddItem made no function ACI instance");
      made_[child] = instance;
      WriteDescription(instance, values.description);
      return true;
    };
    return MakeUnder<PLMIPosCoreGroup>(at, node, Link::ItemInstance, "PLMIPosCoreGroup", make);
  }

  const Model& model_;
  const PLMIPosCoreSecurityAdmin_var& admin_;
  // Shares its indexes with model_.nodes. It starts with the resolved objects and is completed as
  // nodes are made, so a step finds here what earlier steps produced.
  Entities& made_;
  // Holds what went through Made, scaffolds included; resolved people-organization objects are not
  // among them, so undoing a load leaves them alone.
  Entities references_;
  Entities scaffolding_;
  bool clones_ = false;  // whether the file has function ACIs made by Clone
  std::array<std::vector<std::size_t>, layout::kKindCount> ofKind_;  // the nodes, in order
  // Keyed by entity and function name. The views point into the texts of model_, which must not
  // change while the maker works.
  std::map<std::pair<std::string_view, std::string_view>, Source> sources_;
  LoadError failure_;
};

// Deletes the entities through the transaction, in one call.
HRESULT Delete(const Entities& entities, ZEBIPLMClientCoreTransaction& transaction) {
  // Holds the references while doomed, filled with plain pointers, is in use.
  std::vector<ZEBVar<ZEBIPLMClientCoreSpecializedEntity>> views;
  ZEBListPtrZEBIPLMClientCoreSpecializedEntity doomed;
  for (const ZEBBaseUnknown_var& entity : entities) {
    auto view = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(entity);
    if (!view) return E_FAIL;
    doomed.Append(view.Get());
    views.push_back(std::move(view));
  }
  return doomed.Size() == 0 ? S_OK : transaction.DeleteEntities(doomed);
}

}  // namespace

std::string ResultName(HRESULT result) {
  switch (result) {
    case S_OK:
      return "S_OK";
    case S_FALSE:
      return "S_FALSE";
    case E_FAIL:
      return "E_FAIL";
    case E_INVALIDARG:
      return "E_INVALIDARG";
    case E_NOTIMPL:
      return "E_NOTIMPL";
    case E_OUTOFMEMORY:
      return "E_OUTOFMEMORY";
    // A result without a name here is written as eight hexadecimal digits, highest first: the
    // shift runs from 28 down to 0, so 0x8000FFFF gives an 8 first and an F last.
    default: {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      std::string hex = "0x";
      for (int shift = 28; shift >= 0; shift -= 4) {
        hex += kDigits[(static_cast<std::uint32_t>(result) >> shift) & 0xF];
      }
      return hex;
    }
  }
}

// An empty list means that the model passed. Without a resolver the people-organization nodes are
// not looked up, whereas a load reports each of them as an error. The resolved objects are dropped
// on return.
std::vector<LoadError> Check(std::string_view json, const PeopleResolver& resolver) {
  std::vector<LoadError> errors;
  Entities made;
  Prepare(json, resolver, static_cast<bool>(resolver), made, errors);
  return errors;
}

// For callers that do not need the model that was read.
Loaded Load(std::string_view json, const PLMIPosCoreSecurityAdmin_var& admin,
            const PeopleResolver& resolver) {
  Model read;
  return LoadAndRead(json, admin, resolver, read);
}

// Whatever can be refused is refused before Maker starts, so those returns leave nothing to undo.
// oRead is assigned on success alone; after an error it still holds what the caller put there.
Loaded LoadAndRead(std::string_view json, const PLMIPosCoreSecurityAdmin_var& admin,
                   const PeopleResolver& resolver, Model& oRead) {
  Loaded loaded;
  Entities made;
  std::optional<Model> model = Prepare(json, resolver, true, made, loaded.errors);
  if (!model) return loaded;
  // Does not return yet, so that a missing transaction is reported along with it.
  if (!admin) loaded.errors.push_back({"", "no administration object to make the model with"});
  ZEBIPLMClientCoreTransaction* current = nullptr;
  ZEBPLMClientCore::GetCurrent(current);
  const auto transaction = ZEBVar<ZEBIPLMClientCoreTransaction>::Attach(current);
  if (!transaction) {
    loaded.errors.push_back(
        {"", "no current transaction: a load that failed midway could not be undone"});
  }
  if (!loaded.errors.empty()) return loaded;

  Maker maker(*model, admin, made);
  bool madeAll = maker.Make();
  if (!madeAll) loaded.errors.push_back(maker.Failure());
  if (madeAll) {
    // The scaffolds are needed until the last clone is made, so they go once Make has finished.
    // Should their deletion fail, the whole load is undone, and the references deleted below
    // include them.
    const HRESULT result = Delete(maker.Scaffolding(), *transaction);
    madeAll = SUCCEEDED(result);
    if (!madeAll) {
      loaded.errors.push_back(
          {"", "could not delete the function ACIs made to clone from: " + ResultName(result)});
    }
  }
  if (!madeAll) {
    // The first error stays in front; a failure to undo is added after it, which tells the caller
    // that entities may remain.
    const HRESULT result = Delete(maker.References(), *transaction);
    if (FAILED(result)) {
      loaded.errors.push_back({"", "could not delete what the load made: " + ResultName(result)});
    }
    return loaded;
  }
  // Runs before the next loop, which moves the objects out of made and would leave these entries
  // without them.
  for (std::size_t given : model->entities) loaded.entities.Append(made[given]);
  // One object for each node, in the model's order, so an index into oRead.nodes also finds its
  // entity here.
  for (ZEBBaseUnknown_var& entity : made) loaded.nodes.Append(std::move(entity));
  // Moved last, after the loop over model->entities has read it.
  oRead = std::move(*model);
  return loaded;
}

}  // namespace quorvane::inspect
