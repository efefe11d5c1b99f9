/*
 * Builds the model of security entities that the sweeps work on, wraps one operation with its
 * arguments as a call, and lists every operation and binding to sweep. A row of the table runs
 * against a Call, whose view comes from the model's object and whose arguments are drawn from the
 * same model, so the rows depend on how the constructor ties the entities together. The bindings,
 * late types and operation lists expand from the registration macros, while the rows are written
 * by hand and the tests hold them to those lists. The last part reads the client-core session back
 * as text or sets of ids, for comparing before and after an operation. An allocation fault is
 * armed before the operation, paused around the call's own bookkeeping, and disarmed afterwards.
 */
#include "tests/hardening/OperationTable.h"

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>
#include <variant>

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
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "platform/ZEBPLMClientCore.h"
#include "registration/QuorvaneClasses.h"

namespace quorvane::hardening {

using zeb::standin::AttributeValues;
using zeb::standin::ClientCoreSession;
using zeb::standin::EntityId;

namespace {

// A component has one base view, so casting to it makes handles taken through different interfaces
// compare equal. Identity checks here go through this cast instead of comparing the handles as
// given.
ZEBBaseUnknown_var Principal(const ZEBBaseUnknown_var& handle) {
  return ZEBCast<ZEBBaseUnknown>(handle);
}

}  // namespace

// ---- the model ----

namespace {

// The model's texts are longer than a text holds in place, so that every copy of one takes a block
// and the standard library's allocation faults reach it.
constexpr const char* kEntityName = "the assembly part";
// Together with kEntityName this names the dictionary entry, the function ACI of the model and the
// arguments of the CreateFunctionACI row; a change to one text has to reach all three, which is
// why they share the constants.
constexpr const char* kFunctionName = "promote the part";
constexpr const char* kPerson = "person U1 of the model";
// An identifier that is also placed somewhere is a constant because InstanceName derives the
// instance's name from the same text.
constexpr const char* kOrganization = "organization ACME of the model";
constexpr const char* kProject = "project P1 of the model";
constexpr const char* kCondition = "condition C1 of the model";
constexpr const char* kAuthACI = "authorization ACI A1 of the model";
constexpr const char* kFunctionACI = "function ACI F1 of the model";
constexpr const char* kFunctionACIGroup = "function ACI group G1 of the model";

// The name of an instance the library places: its reference's identifier with "_Instance".
std::string InstanceName(const char* id) {
  // For example "project P1 of the model" gives "project P1 of the model_Instance".
  return std::string(id) + "_Instance";
}

}  // namespace

// The entities are made in dependency order: a reference before it is placed, a parent before what
// it holds. The order also decides what Of() returns when several objects share a late type, so
// moving a line can change which object is swept.
Model::Model(ClientCoreSession& s) : session(s) {
  auto reference = [&](const char* type, const char* id, AttributeValues values = {}) {
    // The identifier goes under both attributes, after the values the caller gave. The list is a
    // copy of the argument, so appending to it is local to this call.
    values.emplace_back("V_id", std::string(id));
    values.emplace_back("PLM_ExternalID", std::string(id));
    return Keep(s.CreateReference(type, values));
  };
  // Placed as the library places them: named after what they instantiate.
  auto place = [&](const ZEBBaseUnknown_var& parent, const ZEBBaseUnknown_var& item,
                   const char* itemId, AttributeValues values = {}) {
    // Only the external identifier is set on an instance; unlike a reference it gets no V_id here.
    // Further values, such as the V_type of a condition instance, come from the caller.
    values.emplace_back("PLM_ExternalID", InstanceName(itemId));
    return Keep(s.CreateInstance(parent, item, values));
  };
  person = reference("PLMPosPersonRef", kPerson);
  // Left out of the authorization's grantees, so that AddGrantee and AddGrantees have somebody new
  // to add, while RemoveGrantee is given the person who is linked below.
  otherPerson = reference("PLMPosPersonRef", "person U2 of the model");
  organization = reference("PLMPosOrganizationRef", kOrganization);
  project = reference("PLMPosProjectRef", kProject);
  // Placed twice further down, under the function ACI and under the ACI group, so listing its
  // instances has more than one to find.
  condition =
      reference("PLMPosConditionRef", kCondition,
                {{"V_predicate", std::string("the owner is the user")}, {"V_pre_defined", "N"}});

  authACI = reference("PLMPosAuthACIRef", kAuthACI, {{"V_access", "Read"}, {"V_is_public", "N"}});
  // A connection rather than a reference: it is made under the authorization ACI, and carries that
  // ACI's identifier as its external one.
  authorization = Keep(s.CreateConnection(
      authACI, "PLMPosAuthorizationCnx", {{"PLM_ExternalID", kAuthACI}, {"V_privilege", "Grant"}}));
  // Gives ListGrantees something to list and RemoveGrantee a link to take away.
  s.Link(authorization, "V_grantees", person);
  // The organization and the project are placed under the authorization ACI, so that its remove
  // and list operations start with a match instead of an empty ACI.
  place(authACI, organization, kOrganization);
  place(authACI, project, kProject);

  functionACI = reference("PLMPosFunctionACIRef", kFunctionACI,
                          {{"V_entity_name", kEntityName},
                           {"V_function_name", kFunctionName},
                           {"V_access", "Write"},
                           {"V_is_global", "Y"}});
  // Kept under its own name because a condition instance has to be removed from the ACI that holds
  // it; see ConditionInstanceOf. It must be made before the ACI group's instance, since Of()
  // prefers the later of the two.
  functionConditionInstance = place(functionACI, condition, kCondition, {{"V_type", "Mask"}});
  place(functionACI, organization, kOrganization);
  functionACIGroup = reference("PLMPosFunctionACIGroupRef", kFunctionACIGroup);
  // The argument of the RemoveItemInstances row, which needs an instance held by the group and not
  // the function ACI itself.
  functionACIInstance = place(functionACIGroup, functionACI, kFunctionACI);

  aciGroup = reference("PLMPosACIGroupRef", "ACI group AG1 of the model");
  place(aciGroup, functionACIGroup, kFunctionACIGroup);
  // The second condition instance, and the one Of() finds for the condition instances' late type
  // because it is made last.
  conditionInstance = place(aciGroup, condition, kCondition, {{"V_type", "Privilege"}});

  // The manager is kept like the entities so that Of() finds it, though it is no entity: the
  // sweeps also hand it over as a handle of the wrong kind.
  manager = Keep(s.CreateSecurityManager());
  zeb::standin::DictionarySpec dictionary;
  // The dictionary knows this one entity and, for it, this one function, the pair that the
  // CreateFunctionACI row passes.
  dictionary.entities[kEntityName] = {0x0A};
  dictionary.functions[{kEntityName, kFunctionName}] = {0x0C};
  s.SetDictionary(dictionary);
}

// Records the base view, which holds a reference for as long as the model lives, and gives the
// handle back as it came, so that a member can be set in the same expression.
ZEBBaseUnknown_var Model::Keep(ZEBBaseUnknown_var entity) {
  all_.push_back(Principal(entity));
  return entity;
}

// Goes from class name to late type, then searches the kept objects from the newest back. An
// unknown class throws from LateTypeOf, and a late type without an object throws at the end, so a
// caller gets an object or an exception, not a null handle.
ZEBBaseUnknown_var Model::Of(const std::string& className) const {
  // The last made stands for its late type: of the two condition instances, the ACI group's.
  const std::string lateType = LateTypeOf(className);
  for (auto object = all_.rbegin(); object != all_.rend(); ++object) {
    // An object without a meta object is passed over instead of being dereferenced.
    const ZEBMetaClass* meta = (*object)->GetMetaObject();
    if (meta && lateType == meta->GetLateType()) return *object;
  }
  throw std::out_of_range("the model has no object of the late type " + lateType);
}

// Compares base views, so the function ACI is recognised through any of its interfaces. Everything
// else gets the ACI group's instance, and that includes a twin of the function ACI, which is a
// different entity.
ZEBBaseUnknown_var Model::ConditionInstanceOf(const ZEBBaseUnknown_var& aci) const {
  return Principal(aci) == Principal(functionACI) ? functionConditionInstance : conditionInstance;
}

// ---- a call ----

Call::Call(Model& m, ZEBBaseUnknown_var s, const IID& iid) : model(m), self(std::move(s)) {
  void* view = nullptr;
  // The parameter has been moved from by now, so the member is read. When self is null or does not
  // answer the interface, view_ stays empty; the tests check HasView() before they run the
  // operation.
  if (self && SUCCEEDED(self->QueryInterface(iid, &view))) {
    // QueryInterface hands over a reference with the view, and Attach takes it without adding
    // another. Wrapping the pointer in a counting way would leave one reference too many and upset
    // the live-object comparison.
    view_ = ZEBBaseUnknown_var::Attach(static_cast<ZEBBaseUnknown*>(view));
  }
}

ZEBBaseUnknown_var Call::Handle(const ZEBBaseUnknown_var& valid) {
  // Recording the argument may allocate. The pause keeps that block from being counted as one of
  // the operation's, which would shift the allocation that k stands for.
  const quorvane::testing::PausedAllocationFaults paused;
  // The valid handle is noted even when a replacement is passed on. The handle sweep relies on
  // this: its first call passes null everywhere and then learns from the recorded handles which
  // substitutes to try.
  valid_.push_back(valid);
  return replacing_ ? by_ : valid;
}

// Makes a fresh list for an operation to fill. kept_ owns it and outLists_ points at it, so the
// reference returned stays good while more lists are added, until Release().
ZEBListValZEBBaseUnknown_var& Call::OutList() {
  const quorvane::testing::PausedAllocationFaults paused;
  auto slot = std::make_shared<ZEBListValZEBBaseUnknown_var>();
  kept_.push_back(slot);
  outLists_.push_back(slot.get());
  return *slot;
}

// Each entry is called at the time of asking, so the answer tells how things stand after the
// operation. With no entries, which is also the state after Release(), it is false.
bool Call::HandedBack() const {
  for (const auto& handle : handedBack_) {
    if (handle()) return true;
  }
  return false;
}

bool Call::OutListsEmpty() const {
  // With no out lists the condition holds trivially, so an operation that takes none passes.
  // Release() clears the pointers, so a check that is to mean something comes before it.
  return std::all_of(outLists_.begin(), outLists_.end(),
                     [](const ZEBListValZEBBaseUnknown_var* list) { return list->Size() == 0; });
}

// k counts from 1. The two sources keep their own mode types and counters, so the standard
// library's fault is translated and left to RefusedAllocations, while the runtime's is tracked in
// this object to survive being paused.
void Call::ArmFault(int k, zeb::standin::AllocationFaults::Mode mode, FaultSource source) {
  using quorvane::testing::RefusedAllocations;
  faultSource_ = source;
  if (source == FaultSource::StandardLibrary) {
    RefusedAllocations::FailNth(k, mode == zeb::standin::AllocationFaults::Mode::Once
                                       ? RefusedAllocations::Mode::Once
                                       : RefusedAllocations::Mode::FromThenOn);
    // faultAt_ is not set on this path: ResumeFault does nothing while it is 0, so a pause during
    // a standard-library fault does not arm the runtime's.
    return;
  }
  faultAt_ = k;
  faultMode_ = mode;
  // Both totals add up over all the stretches between pauses, so they start from zero with each
  // new fault.
  faultSeen_ = 0;
  faultsInjected_ = 0;
  faultActive_ = true;
  zeb::standin::AllocationFaults::FailNth(k, mode);
}

// Tells whether the operation got as far as the failing allocation. The sweeps raise k until this
// is false, which ends their loop.
bool Call::DisarmFault() {
  if (faultSource_ == FaultSource::StandardLibrary) {
    quorvane::testing::RefusedAllocations::Disarm();
    return quorvane::testing::RefusedAllocations::Refused() > 0;
  }
  // Pausing first adds the counts of the last stretch to the totals; setting faultAt_ to 0 then
  // keeps a later ResumeFault from arming the fault again.
  PauseFault();
  faultAt_ = 0;
  return faultsInjected_ > 0;
}

// The runtime's fault, which counts every thread's allocations, is paused by disarming it.
void Call::PauseFault() {
  // A second pause in a row does nothing, so the counts of one stretch are not added twice.
  if (!faultActive_) return;
  faultActive_ = false;
  // The counters are read before Disarm, while they still describe the stretch that is ending.
  faultSeen_ += zeb::standin::AllocationFaults::AllocationsSeen();
  faultsInjected_ += zeb::standin::AllocationFaults::FailuresInjected();
  zeb::standin::AllocationFaults::Disarm();
}

// Arms the fault again for what is left of the count. With k = 5 and 3 allocations seen before the
// pause, the second one from here fails, which is the fifth of the operation.
void Call::ResumeFault() {
  if (faultAt_ == 0 || faultActive_) return;
  using Mode = zeb::standin::AllocationFaults::Mode;
  // A single failure that has happened is spent. Without this check, k = 5 with 6 seen would come
  // out as 1 below and fail a second allocation.
  if (faultMode_ == Mode::Once && faultsInjected_ > 0) return;
  faultActive_ = true;
  // In the mode that fails from k on, the count may already be passed: k = 5 with 7 seen gives -2,
  // raised to 1, so the very next allocation fails and the failures go on.
  zeb::standin::AllocationFaults::FailNth(std::max(1, faultAt_ - faultSeen_), faultMode_);
}

// Drops what the operation handed back, after which the tests compare live objects. The callables
// and the plain pointers go before kept_, which owns what the pointers refer to. The view, self
// and the recorded valid handles stay, and the handle sweep reads the latter after this call.
void Call::Release() {
  handedBack_.clear();
  outLists_.clear();
  kept_.clear();
}

// ---- the table ----

namespace {

// For rows that name no particular result for a creation that could not begin.
const std::set<HRESULT> kNone;
// A creation that could not begin makes nothing: for want of memory, or for another reason.
const std::set<HRESULT> kFails = {E_FAIL, E_OUTOFMEMORY};
// The narrower set, used by the CreateACIGroup row, which leaves E_FAIL out.
const std::set<HRESULT> kOutOfMemory = {E_OUTOFMEMORY};

// One row: the operation of the interface, called on the call's view with the body.
#define QUORVANE_ROW(Interface, Name, effects, failed, ...)                                    \
  Operation {                                                                                  \
#Interface, #Name, &IID_##Interface, effects, failed, [](Call& c) -> HRESULT {               \
      [[maybe_unused]] Interface& v = c.As<Interface>();                                         \
      [[maybe_unused]] Model& m = c.model;                                                       \
      __VA_ARGS__                                                                                \
    } \
  }

// The three operations that most interfaces begin with.
#define QUORVANE_OBJECT_ROWS(Interface)                                                    \
  QUORVANE_ROW(Interface, GetID, kValue, kNone, ZEBUnicodeString id; return v.GetID(id);), \
      QUORVANE_ROW(Interface, GetDescription, kValue, kNone, ZEBUnicodeString text;        \
                   return v.GetDescription(text);),                                        \
      QUORVANE_ROW(Interface, SetDescription, kValue, kNone,                               \
                   return v.SetDescription(c.Text("a description of the object"));)

// Makes a setter row and a getter row from one stem: IsGlobal gives SetIsGlobal and GetIsGlobal.
// The getter's flag starts at -1, a value that is neither off nor on.
#define QUORVANE_FLAG_ROWS(Interface, stem)                                  \
  QUORVANE_ROW(Interface, Set##stem, kValue, kNone, return v.Set##stem(1);), \
      QUORVANE_ROW(Interface, Get##stem, kValue, kNone, int flag = -1; return v.Get##stem(flag);)

using GroupItemInstance = PLMIPosCoreGroupItemInstance;

// Each row holds a body that runs when the sweep calls it, so building the table touches no model.
// A test compares the names with the interfaces' own operation lists, so an operation added to an
// interface needs a row here, and a row may not appear twice. Handles, texts and out arguments go
// through the Call, which is how it can replace, record and release them.
std::vector<Operation> MakeOperations() {
  return {
    QUORVANE_OBJECT_ROWS(PLMIPosCoreObject),

        QUORVANE_ROW(PLMIPosCoreACI, GetACL, kValue, kNone,
                     return v.GetACL(c.Out<PLMIPosCoreACL>());),
        QUORVANE_ROW(PLMIPosCoreACI, ListConditionInstances, kLists, kNone,
                     return v.ListConditionInstances(c.OutList(), -1);),
        QUORVANE_ROW(PLMIPosCoreACI, AddCondition, kCreates, kNone,
                     return v.AddCondition(c.Handle(m.condition), 1,
                                           c.Out<PLMIPosCoreConditionInstance>());),
        QUORVANE_ROW(PLMIPosCoreACI, RemoveConditionInstance, kLists | kDeletes, kNone,
                     return v.RemoveConditionInstance(
                         c.HandleAs<PLMIPosCoreConditionInstance>(m.ConditionInstanceOf(c.self)));),

        QUORVANE_ROW(PLMIPosCoreACL, ListItems, kLists, kNone,
                     return v.ListItems(IID_PLMIPosCoreObject, c.OutList());),
        QUORVANE_ROW(PLMIPosCoreACL, AddItems, kCreates, kNone,
                     return v.AddItems(c.ListOf(m.project));),
        QUORVANE_ROW(PLMIPosCoreACL, AddItem, kCreates, kNone,
                     return v.AddItem(c.Handle(m.organization));),
        QUORVANE_ROW(PLMIPosCoreACL, RemoveItem, kLists | kDeletes, kNone,
                     return v.RemoveItem(c.Handle(m.organization));),

        QUORVANE_OBJECT_ROWS(PLMIPosCoreACIGroup),
        QUORVANE_ROW(PLMIPosCoreACIGroup, GetGroup, kLists, kNone,
                     return v.GetGroup(c.Out<PLMIPosCoreGroup>());),

        QUORVANE_OBJECT_ROWS(PLMIPosCoreAuthACI),
        QUORVANE_ROW(PLMIPosCoreAuthACI, GetAccess, kValue, kNone, int access = -1;
                     return v.GetAccess(access);),
        QUORVANE_ROW(PLMIPosCoreAuthACI, SetAccess, kValue, kNone, return v.SetAccess(2);),
        QUORVANE_ROW(PLMIPosCoreAuthACI, ListAuthorizations, kLists, kNone,
                     return v.ListAuthorizations(c.OutList(), -1);),
        QUORVANE_ROW(PLMIPosCoreAuthACI, CreateAuthorization, kCreates | kHandsBackOnSuccess,
                     kFails, return v.CreateAuthorization(c.Out<PLMIPosCoreAuthorization>());),
        QUORVANE_ROW(
            PLMIPosCoreAuthACI, RemoveAuthorization, kLists | kDeletes, kNone,
            return v.RemoveAuthorization(c.HandleAs<PLMIPosCoreAuthorization>(m.authorization));),
        QUORVANE_ROW(PLMIPosCoreAuthACI, IsPublic, kValue, kNone, return v.IsPublic();),
        QUORVANE_ROW(PLMIPosCoreAuthACI, SetPublic, kValue, kNone, return v.SetPublic();),
        QUORVANE_ROW(PLMIPosCoreAuthACI, SetNotPublic, kValue, kNone, return v.SetNotPublic();),
        QUORVANE_ROW(PLMIPosCoreAuthACI, AddProject, kCreates, kNone,
                     return v.AddProject(c.Handle(m.project));),
        QUORVANE_ROW(PLMIPosCoreAuthACI, RemoveProject, kLists | kDeletes, kNone,
                     return v.RemoveProject(c.Handle(m.project));),
        QUORVANE_ROW(PLMIPosCoreAuthACI, ListProjects, kLists, kNone,
                     return v.ListProjects(c.OutList());),
        QUORVANE_ROW(PLMIPosCoreAuthACI, AddOrganization, kCreates, kNone,
                     return v.AddOrganization(c.Handle(m.organization));),
        QUORVANE_ROW(PLMIPosCoreAuthACI, RemoveOrganization, kLists | kDeletes, kNone,
                     return v.RemoveOrganization(c.Handle(m.organization));),
        QUORVANE_ROW(PLMIPosCoreAuthACI, ListOrganizations, kLists, kNone,
                     return v.ListOrganizations(c.OutList());),

        QUORVANE_OBJECT_ROWS(PLMIPosCoreAuthorization),
        QUORVANE_ROW(PLMIPosCoreAuthorization, GetAuthACI, kValue, kNone,
                     return v.GetAuthACI(c.Out<PLMIPosCoreAuthACI>());),
        QUORVANE_ROW(PLMIPosCoreAuthorization, GetPrivilege, kValue, kNone, int privilege = -1;
                     return v.GetPrivilege(privilege);),
        QUORVANE_ROW(PLMIPosCoreAuthorization, GetExpiration, kValue, kNone, ZEBTime expiration;
                     return v.GetExpiration(expiration);),
        QUORVANE_ROW(PLMIPosCoreAuthorization, SetPrivilege, kValue, kNone,
                     return v.SetPrivilege(1);),
        QUORVANE_ROW(PLMIPosCoreAuthorization, SetExpiration, kValue, kNone,
                     return v.SetExpiration(ZEBTime(86400));),
        QUORVANE_ROW(PLMIPosCoreAuthorization, ListGrantees, kLists, kNone,
                     return v.ListGrantees(c.OutList());),
        QUORVANE_ROW(PLMIPosCoreAuthorization, AddGrantees, kLists, kNone,
                     return v.AddGrantees(c.ListOf(m.otherPerson));),
        QUORVANE_ROW(PLMIPosCoreAuthorization, AddGrantee, kLists, kNone,
                     return v.AddGrantee(c.Handle(m.otherPerson));),
        QUORVANE_ROW(PLMIPosCoreAuthorization, RemoveGrantee, kLists, kNone,
                     return v.RemoveGrantee(c.Handle(m.person));),

        QUORVANE_OBJECT_ROWS(PLMIPosCoreCondition),
        QUORVANE_ROW(PLMIPosCoreCondition, ListConditionInstances, kLists, kNone,
                     return v.ListConditionInstances(c.OutList(), -1);),
        QUORVANE_ROW(PLMIPosCoreCondition, GetPreDefined, kValue, kNone, int flag = -1;
                     return v.GetPreDefined(flag);),
        QUORVANE_ROW(PLMIPosCoreCondition, GetPredicate, kValue, kNone, ZEBUnicodeString predicate;
                     return v.GetPredicate(predicate);),
        QUORVANE_ROW(PLMIPosCoreCondition, SetPreDefined, kValue, kNone,
                     return v.SetPreDefined(1);),
        QUORVANE_ROW(PLMIPosCoreCondition, SetPredicate, kValue, kNone,
                     return v.SetPredicate(c.Text("the owner is in the group"));),

        QUORVANE_OBJECT_ROWS(PLMIPosCoreConditionInstance),
        QUORVANE_ROW(PLMIPosCoreConditionInstance, GetCondition, kValue, kNone,
                     return v.GetCondition(c.Out<PLMIPosCoreCondition>());),
        QUORVANE_ROW(PLMIPosCoreConditionInstance, GetACI, kValue, kNone,
                     return v.GetACI(c.Out<PLMIPosCoreACI>());),
        QUORVANE_ROW(PLMIPosCoreConditionInstance, GetType, kValue, kNone, int type = -1;
                     return v.GetType(type);),
        QUORVANE_ROW(PLMIPosCoreConditionInstance, SetType, kValue, kNone, return v.SetType(2);),

        QUORVANE_OBJECT_ROWS(PLMIPosCoreFunctionACI),
        QUORVANE_ROW(PLMIPosCoreFunctionACI, GetEntityName, kValue, kNone, ZEBUnicodeString name;
                     return v.GetEntityName(name);),
        QUORVANE_ROW(PLMIPosCoreFunctionACI, GetFunctionName, kValue, kNone, ZEBUnicodeString name;
                     return v.GetFunctionName(name);),
        QUORVANE_ROW(PLMIPosCoreFunctionACI, SetEntityName, kValue, kNone,
                     return v.SetEntityName(c.Text("a document of the model"));),
        QUORVANE_ROW(PLMIPosCoreFunctionACI, SetFunctionName, kValue, kNone,
                     return v.SetFunctionName(c.Text("release the document"));),
        QUORVANE_FLAG_ROWS(PLMIPosCoreFunctionACI, IsGlobal),
        QUORVANE_FLAG_ROWS(PLMIPosCoreFunctionACI, IsObject),
        QUORVANE_FLAG_ROWS(PLMIPosCoreFunctionACI, IsQuery),
        QUORVANE_FLAG_ROWS(PLMIPosCoreFunctionACI, IsExpand),
        QUORVANE_FLAG_ROWS(PLMIPosCoreFunctionACI, IsMask),
        QUORVANE_FLAG_ROWS(PLMIPosCoreFunctionACI, ConditionRequired),
        QUORVANE_FLAG_ROWS(PLMIPosCoreFunctionACI, UserFunction),
        QUORVANE_ROW(PLMIPosCoreFunctionACI, SetAccess, kValue, kNone, return v.SetAccess(3);),
        QUORVANE_ROW(PLMIPosCoreFunctionACI, GetAccess, kValue, kNone, int access = -1;
                     return v.GetAccess(access);),
        QUORVANE_ROW(PLMIPosCoreFunctionACI, ReservedFunctionACIOperation1, kValue, kNone,
                     return v.ReservedFunctionACIOperation1();),
        QUORVANE_ROW(PLMIPosCoreFunctionACI, ReservedFunctionACIOperation2, kValue, kNone,
                     return v.ReservedFunctionACIOperation2();),
        QUORVANE_ROW(PLMIPosCoreFunctionACI, Clone, kCreates | kHandsBackOnSuccess, kFails,
                     return v.Clone(c.Text("function ACI F2 of the clone"),
                                    c.Out<PLMIPosCoreFunctionACI>());),

        QUORVANE_OBJECT_ROWS(PLMIPosCoreFunctionACIGroup),
        QUORVANE_FLAG_ROWS(PLMIPosCoreFunctionACIGroup, ConditionRequired),

        QUORVANE_OBJECT_ROWS(PLMIPosCoreGroup),
        QUORVANE_ROW(PLMIPosCoreGroup, ListItemInstances, kLists, kNone,
                     return v.ListItemInstances(c.OutList());),
        QUORVANE_ROW(PLMIPosCoreGroup, AddItems, kCreates, kNone,
                     return v.AddItems(c.ListOf(m.functionACI));),
        QUORVANE_ROW(PLMIPosCoreGroup, AddItem, kCreates, kNone,
                     return v.AddItem(c.Handle(m.functionACI), c.Out<GroupItemInstance>());),
        QUORVANE_ROW(
            PLMIPosCoreGroup, RemoveItemInstances, kLists | kDeletes, kNone,
            return v.RemoveItemInstances(c.ListOfAs<GroupItemInstance>(m.functionACIInstance));),
        QUORVANE_ROW(PLMIPosCoreGroup, ReservedACIGroupOperation1, kValue, kNone,
                     return v.ReservedACIGroupOperation1(c.Out<PLMIPosCoreACIGroup>());),
        QUORVANE_ROW(PLMIPosCoreGroup, CreateACIGroup, kCreates, kOutOfMemory,
                     return v.CreateACIGroup(c.Text("ACI group AG2 made over it"),
                                             c.Out<PLMIPosCoreACIGroup>());),
        QUORVANE_ROW(PLMIPosCoreGroup, ReservedACIGroupOperation2, kValue, kNone,
                     return v.ReservedACIGroupOperation2(c.Out<PLMIPosCoreACIGroup>());),

        QUORVANE_OBJECT_ROWS(PLMIPosCoreGroupItem),
        QUORVANE_ROW(PLMIPosCoreGroupItem, ListInstancesOfItem, kLists, kNone,
                     return v.ListInstancesOfItem(c.OutList());),

        QUORVANE_OBJECT_ROWS(PLMIPosCoreGroupItemInstance),
        QUORVANE_ROW(PLMIPosCoreGroupItemInstance, GetGroup, kValue, kNone,
                     return v.GetGroup(c.Out<PLMIPosCoreGroup>());),
        QUORVANE_ROW(PLMIPosCoreGroupItemInstance, GetItem, kValue, kNone,
                     return v.GetItem(c.Out<PLMIPosCoreGroupItem>());),

        QUORVANE_ROW(PLMIPosCoreSecurityAdmin, CreateAuthACI, kCreates | kHandsBackOnSuccess,
                     kFails,
                     return v.CreateAuthACI(c.Text("authorization ACI A2 made"), 1,
                                            c.Out<PLMIPosCoreAuthACI>(),
                                            c.Text("made by the administration"));),
        QUORVANE_ROW(PLMIPosCoreSecurityAdmin, CreateFunctionACI, kCreates | kHandsBackOnSuccess,
                     kFails,
                     return v.CreateFunctionACI(c.Text(kEntityName), c.Text(kFunctionName), 2, 1, 0,
                                                c.Out<PLMIPosCoreFunctionACI>());),
        QUORVANE_ROW(PLMIPosCoreSecurityAdmin, CreateFunctionACIGroup, kCreates, kFails,
                     return v.CreateFunctionACIGroup(c.Text("function ACI group G2 made"),
                                                     c.Out<PLMIPosCoreFunctionACIGroup>(),
                                                     c.Text("made by the administration"));),
        QUORVANE_ROW(PLMIPosCoreSecurityAdmin, CreateCondition, kCreates, kFails,
                     return v.CreateCondition(c.Text("condition C2 made by the administration"),
                                              c.Text("the owner is the user"), 1,
                                              c.Out<PLMIPosCoreCondition>());),
        QUORVANE_ROW(PLMIPosCoreSecurityAdmin, ReservedSecurityAdminOperation1, kValue, kNone,
                     return v.ReservedSecurityAdminOperation1(c.Out<ZEBBaseUnknown>());),
        QUORVANE_ROW(PLMIPosCoreSecurityAdmin, ReservedSecurityAdminOperation2, kValue, kNone,
                     return v.ReservedSecurityAdminOperation2(c.Out<ZEBBaseUnknown>());),
        QUORVANE_ROW(PLMIPosCoreSecurityAdmin, ReservedSecurityAdminOperation3, kValue, kNone,
                     return v.ReservedSecurityAdminOperation3(c.Out<ZEBBaseUnknown>());),
        QUORVANE_ROW(PLMIPosCoreSecurityAdmin, ReservedSecurityAdminOperation4, kValue, kNone,
                     return v.ReservedSecurityAdminOperation4(c.Out<ZEBBaseUnknown>());),
  };
}

#undef QUORVANE_FLAG_ROWS
#undef QUORVANE_OBJECT_ROWS
#undef QUORVANE_ROW

// The operation list of every interface of the library's bindings; an interface that several
// classes publish is listed once.
#define QUORVANE_OPERATION_NAME(name, parameters, arguments) #name,
// One map entry: the interface's operation macro is expanded with a macro that keeps the quoted
// name of each operation and drops its parameters and arguments.
#define QUORVANE_LISTED(Class, Interface) \
  {#Interface, {Interface##_OPERATIONS(QUORVANE_OPERATION_NAME)}},
// Code extensions are listed with a late type as a third argument, which is dropped here so that
// both lists share one entry form.
#define QUORVANE_LISTED_CODE(Class, Interface, lateType) QUORVANE_LISTED(Class, Interface)
const std::map<std::string, std::vector<std::string>>& Listed() {
  // An interface bound by several classes turns up several times in the initializer. The map keeps
  // the first entry for a key, and nothing is lost because the repeats expand to the same list.
  static const std::map<std::string, std::vector<std::string>> listed = {
      QUORVANE_TIE_BINDINGS(QUORVANE_LISTED) QUORVANE_CODE_EXTENSIONS(QUORVANE_LISTED_CODE)};
  return listed;
}
#undef QUORVANE_LISTED_CODE
#undef QUORVANE_LISTED
#undef QUORVANE_OPERATION_NAME

}  // namespace

// Built on the first call and kept for the rest of the process, so pointers to its rows, such as a
// Case's operation, stay valid.
const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = MakeOperations();
  return operations;
}

// Returns a copy, which the table's test sorts in place. An interface that no class binds throws
// std::out_of_range.
std::vector<std::string> ListedOperations(const std::string& interfaceName) {
  return Listed().at(interfaceName);
}

std::vector<std::string> ListedInterfaces() {
  std::vector<std::string> names;
  // The names come from the map's keys, so they are sorted and without repeats.
  for (const auto& [name, operations] : Listed()) names.push_back(name);
  return names;
}

// ---- the bindings ----

const std::vector<Binding>& Bindings() {
// The names are the macro arguments turned into text, so they follow the registration list
// exactly; the id is taken by address and not copied.
#define QUORVANE_BINDING(Class, Interface) {#Class, #Interface, &IID_##Interface},
#define QUORVANE_CODE_BINDING(Class, Interface, lateType) QUORVANE_BINDING(Class, Interface)
  // The order is fixed after the first call: the first-request test matches each thread's views to
  // the bindings by position. Repeats are not removed here; a test reports a binding listed twice.
  // The threads of the tests share this vector and only read it.
  static const std::vector<Binding> bindings = {
      QUORVANE_TIE_BINDINGS(QUORVANE_BINDING) QUORVANE_CODE_EXTENSIONS(QUORVANE_CODE_BINDING)};
#undef QUORVANE_CODE_BINDING
#undef QUORVANE_BINDING
  return bindings;
}

// Gives the classes in the order of the bindings, and an empty list for an interface nobody binds.
// The sweep test requires at least one class for every operation, since otherwise the operation
// would go untested.
std::vector<std::string> PublishingClasses(const std::string& interfaceName) {
  std::vector<std::string> classes;
  for (const Binding& binding : Bindings()) {
    if (interfaceName == binding.interfaceName) classes.emplace_back(binding.className);
  }
  return classes;
}

std::string LateTypeOf(const std::string& className) {
#define QUORVANE_LATE_TYPE(Class, lateType) {#Class, lateType},
#define QUORVANE_CODE_LATE_TYPE(Class, Interface, lateType) QUORVANE_LATE_TYPE(Class, lateType)
  // Joins both kinds of extension, since Of() has to find an object for the classes of either. A
  // class in neither list throws std::out_of_range.
  static const std::map<std::string, std::string> lateTypes = {QUORVANE_DATA_EXTENSIONS(
      QUORVANE_LATE_TYPE) QUORVANE_CODE_EXTENSIONS(QUORVANE_CODE_LATE_TYPE)};
#undef QUORVANE_CODE_LATE_TYPE
#undef QUORVANE_LATE_TYPE
  return lateTypes.at(className);
}

// True for the classes registered as data extensions; a code extension or an unknown name gives
// false. The deleted-entity sweep skips the classes for which this is false.
bool ExtendsEntities(const std::string& className) {
#define QUORVANE_DATA_EXTENSION(Class, lateType) #Class,
  static const std::set<std::string> dataExtensions = {
      QUORVANE_DATA_EXTENSIONS(QUORVANE_DATA_EXTENSION)};
#undef QUORVANE_DATA_EXTENSION
  return dataExtensions.count(className) != 0;
}

// ---- what the sweeps look at ----

namespace {

// Every PLM type of the security model that entities are made of.
const char* const kTypes[] = {
    "PLMPosACIGroupRef",      "PLMPosACIGroupInst",        "PLMPosAuthACIRef",
    "PLMPosAuthACIInst",      "PLMPosAuthorizationCnx",    "PLMPosFunctionACIRef",
    "PLMPosFunctionACIInst",  "PLMPosFunctionACIGroupRef", "PLMPosFunctionACIGroupInst",
    "PLMPosConditionRef",     "PLMPosConditionInst",       "PLMPosOrganizationRef",
    "PLMPosOrganizationInst", "PLMPosProjectRef",          "PLMPosProjectInst",
    "PLMPosPersonRef",        "PLMPosPersonInst"};

// The attributes of all the types together; Describe tries each on every entity and passes over
// those the type lacks. A change to an attribute missing from this list does not show in a
// fingerprint.
const char* const kAttributes[] = {
    "PLM_ExternalID",  "V_id",        "V_description", "V_usage",         "V_nature",
    "V_access",        "V_is_public", "V_privilege",   "V_expiration",    "V_entity_name",
    "V_function_name", "V_entity",    "V_function",    "V_is_global",     "V_is_object",
    "V_is_query",      "V_is_expand", "V_is_mask",     "V_cond_required", "V_user_function",
    "V_pre_defined",   "V_predicate", "V_type"};

// Turns whichever alternative the value holds into text for comparison; it is not meant to be read
// back.
std::string Render(const zeb::standin::RawValue& value) {
  std::ostringstream out;
  std::visit(
      [&](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, zeb::standin::Bytes> ||
                      std::is_same_v<T, zeb::standin::Texts>) {
          // Every element is followed by a comma, so two texts a and b give "a,b," and an empty
          // list gives nothing.
          for (const auto& element : held) out << element << ',';
        } else if constexpr (std::is_same_v<T, zeb::standin::Seconds>) {
          // The suffix tells a duration from a plain number: 86400 seconds gives "86400s".
          out << held.count << 's';
        } else {
          out << held;
        }
      },
      value);
  return out.str();
}

bool EndsWith(const std::string& text, const char* end) {
  const std::string tail(end);
  // The length is checked first because the subtraction is unsigned and would wrap for a text
  // shorter than the ending. "PLMPosPersonRef" has 15 characters, so its last 3 are compared from
  // position 12.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

template <class Each>
void ForEachLive(const ClientCoreSession& session, Each&& each) {
  // Visits the entities type by type in the order of kTypes. An entity whose type is not in that
  // table is not visited, so it would be missing from the fingerprint and from the sets of live
  // and new entities.
  for (const char* type : kTypes) {
    for (const ZEBBaseUnknown_var& entity : session.EntitiesOf(type)) each(type, entity);
  }
}

}  // namespace

const ZEBUnicodeString& LibraryKey() {
  // RTLD_NOLOAD finds the library when it is already loaded and does not load it. The lookup
  // happens once, so the first call has to come after the load: a key not found then stays not
  // found for the process. The handle is not closed, which keeps the library, and with it the key,
  // in place.
  static const ZEBUnicodeString* const key = static_cast<const ZEBUnicodeString*>(
      dlsym(dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), "Quorvane_Key"));
  static const ZEBUnicodeString none;
  return key ? *key : none;
}

// Asks for everything an object makes on request and lets go of it. An extension stays for its
// component's life once made, so having it made beforehand keeps it from appearing as growth when
// an operation is the first to ask.
void Touch(const std::vector<ZEBBaseUnknown_var>& objects) {
  for (const ZEBBaseUnknown_var& object : objects) {
    if (const auto entity = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(object)) {
      // Scoped to this block, so the core entity's reference is dropped before the bindings are
      // asked.
      ZEBVar<ZEBIPLMClientCoreEntity> core;
      entity->GetCoreEntity(LibraryKey(), core.Put());
    }
    for (const Binding& binding : Bindings()) {
      void* view = nullptr;
      // A class answers some of the bindings' interfaces and refuses others; a view that is handed
      // out brings a reference, which is given back at once.
      if (SUCCEEDED(object->QueryInterface(*binding.iid, &view)) && view) {
        static_cast<ZEBBaseUnknown*>(view)->Release();
      }
    }
  }
}

std::set<EntityId> LiveEntities(const ClientCoreSession& session) {
  // Collects ids instead of handles, so the set keeps no entity alive while the live objects are
  // being compared.
  std::set<EntityId> ids;
  ForEachLive(session, [&](const char*, const ZEBBaseUnknown_var& entity) {
    ids.insert(session.IdOf(entity));
  });
  return ids;
}

// What exists now but is not in the earlier set, which is how the sweep finds what an operation
// created whether or not it was handed back. The handles returned hold references until the caller
// drops them.
std::vector<ZEBBaseUnknown_var> NewEntities(const ClientCoreSession& session,
                                            const std::set<EntityId>& before) {
  std::vector<ZEBBaseUnknown_var> made;
  ForEachLive(session, [&](const char*, const ZEBBaseUnknown_var& entity) {
    if (before.count(session.IdOf(entity)) == 0) made.push_back(entity);
  });
  return made;
}

namespace {

// An entity's line: its attribute values, then the entities it is tied to, by number or, for a
// shape, by type.
std::string Describe(const ClientCoreSession& session, const std::string& type,
                     const ZEBBaseUnknown_var& entity, bool numbers) {
  // A fingerprint names the other entity by its id, which tells two of the same type apart; a
  // shape names it by type, so that it does not depend on the numbering.
  const auto tie = [&](const ZEBBaseUnknown_var& other) {
    return numbers ? std::to_string(session.IdOf(other)) : session.TypeOf(other);
  };
  std::ostringstream out;
  out << type;
  for (const char* attribute : kAttributes) {
    // Reading an attribute the type does not have throws, which is expected here because one table
    // serves all types. An attribute that exists but holds no value is left out of the line.
    try {
      if (const auto value = session.Read(entity, attribute)) {
        out << ' ' << attribute << '=' << Render(*value);
      }
    } catch (const std::invalid_argument&) {
      // not an attribute of this type
    }
  }
  // The ending of the type name decides which ties exist to be asked for. A reference lists what
  // uses it and what it holds; an instance or a connection names its parent, if it has one.
  if (EndsWith(type, "Ref")) {
    for (const auto& instance : session.UsingInstances(entity)) out << " used by " << tie(instance);
    for (const auto& instance : session.Instances(entity)) out << " holds " << tie(instance);
    for (const auto& connection : session.Connections(entity)) out << " holds " << tie(connection);
  } else if (const ZEBBaseUnknown_var parent = session.Parent(entity)) {
    out << " under " << tie(parent);
  }
  // An instance also names the reference it instantiates, so that the same parent holding a
  // different item gives a different line.
  if (EndsWith(type, "Inst")) out << " of " << tie(session.InstanceOf(entity));
  if (EndsWith(type, "Cnx")) {
    for (const auto& target : session.LinkTargets(entity, "V_grantees")) {
      out << " links " << tie(target);
    }
  }
  return out.str();
}

}  // namespace

// One line per live entity, so an entity made, deleted, changed or tied differently shows as a
// difference between two fingerprints taken around a call.
std::string Fingerprint(const ClientCoreSession& session) {
  std::ostringstream out;
  ForEachLive(session, [&](const char* type, const ZEBBaseUnknown_var& entity) {
    out << session.IdOf(entity) << ' ' << Describe(session, type, entity, true) << '\n';
  });
  // Counts the deletion calls too, so a call that left every entity in place still shows.
  out << session.DeletionJournal().size() << " deletion calls\n";
  return out.str();
}

std::string Shape(const ClientCoreSession& session, const ZEBBaseUnknown_var& entity) {
  // Attribute values are kept as they are while ties are given by type, so entities made alike in
  // different sessions can have equal shapes.
  return Describe(session, session.TypeOf(entity), entity, false);
}

// Makes a second entity of the same type, with the same V_id where there is one, so that it can be
// deleted while the model's own stays. An instance or a connection is put under the same parent.
// Other attributes and links are not copied, and the model does not keep the twin, so Of() does
// not find it.
ZEBBaseUnknown_var Twin(ClientCoreSession& session, const ZEBBaseUnknown_var& entity) {
  const std::string type = session.TypeOf(entity);
  AttributeValues values;
  if (const auto id = session.Read(entity, "V_id")) values.emplace_back("V_id", *id);
  if (EndsWith(type, "Inst")) {
    return session.CreateInstance(session.Parent(entity), session.InstanceOf(entity), values);
  }
  if (EndsWith(type, "Cnx")) return session.CreateConnection(session.Parent(entity), type, values);
  return session.CreateReference(type, values);
}

void DeleteThroughTransaction(const std::vector<ZEBBaseUnknown_var>& entities) {
  // With nothing to delete the transaction is not called at all; the balance sweep passes an empty
  // list here whenever an operation made no entity.
  if (entities.empty()) return;
  // The list takes plain pointers, so these views hold the references that keep them valid until
  // the deletion is over.
  std::vector<ZEBVar<ZEBIPLMClientCoreSpecializedEntity>> views;
  ZEBListPtrZEBIPLMClientCoreSpecializedEntity list;
  for (const ZEBBaseUnknown_var& entity : entities) {
    views.push_back(ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(entity));
    list.Append(views.back().Get());
  }
  ZEBVar<ZEBIPLMClientCoreTransaction> transaction;
  // The transaction belongs to the current session, so one has to be open. Without a transaction
  // the entities are left as they are, and nothing is reported.
  ZEBPLMClientCore::GetCurrent(transaction.Put());
  if (transaction) transaction->DeleteEntities(list);
}

}  // namespace quorvane::hardening
