// Every published operation of the library, with a way to call it with valid arguments on a small
// model, for the sweeps that run each of them under reference counting, bad handles and failing
// allocations.
//
//   Model model(session);
//   for (const Operation& operation : Operations())
//     for (const std::string& className : PublishingClasses(operation.interfaceName)) {
//       Call call(model, model.Of(className), *operation.iid);
//       const HRESULT result = operation.call(call);   // what it hands back is in call
//     }
//
// A call reaches every handle argument through Call::Handle (or HandleAs, ListOf), so that a sweep
// can put a null handle, an object of the wrong kind or a deleted entity in its place.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBLists.h"
#include "standin/ClientCoreHost.h"
#include "standin/RuntimeHost.h"
#include "tests/support/RefusedAllocations.h"

namespace quorvane::hardening {

// Where an armed fault fails allocations: in the runtime's allocators
// (zeb::standin::AllocationFaults) or in the standard library's, every form of operator new on
// every thread (quorvane::testing::RefusedAllocations).
enum class FaultSource { Runtime, StandardLibrary };

// The small model: an authorization ACI with members and an authorization that has a grantee; a
// function ACI in a function ACI group, which stands in an ACI group; a condition attached to the
// ACI group and the function ACI; people to add; the administration object's component.
class Model {
 public:
  explicit Model(zeb::standin::ClientCoreSession& session);

  // The model's object of the late type that the class extends (for the administration object,
  // the "PLMPosManager" component); where the model holds several, the last made.
  ZEBBaseUnknown_var Of(const std::string& className) const;
  // The condition instance attached to the ACI (the ACI group or the function ACI).
  ZEBBaseUnknown_var ConditionInstanceOf(const ZEBBaseUnknown_var& aci) const;

  // The principal of every object of the model, once each.
  const std::vector<ZEBBaseUnknown_var>& All() const { return all_; }

  zeb::standin::ClientCoreSession& session;
  ZEBBaseUnknown_var person, otherPerson, organization, project, condition;
  ZEBBaseUnknown_var authACI, authorization, functionACI, functionACIGroup, functionACIInstance;
  ZEBBaseUnknown_var aciGroup, conditionInstance, functionConditionInstance, manager;

 private:
  ZEBBaseUnknown_var Keep(ZEBBaseUnknown_var entity);
  std::vector<ZEBBaseUnknown_var> all_;
};

class Call {
 public:
  // The view of self under the operation's interface is taken here, before any measurement.
  Call(Model& model, ZEBBaseUnknown_var self, const IID& iid);

  Model& model;
  ZEBBaseUnknown_var self;

  // The operation's view of self, as its interface.
  template <class I>
  I& As() const {
    return *static_cast<I*>(view_.Get());
  }
  bool HasView() const { return static_cast<bool>(view_); }

  // The arguments are made with the allocation faults paused: making them is not the
  // operation's work.

  // A handle argument: valid, or the sweep's substitute for it.
  ZEBBaseUnknown_var Handle(const ZEBBaseUnknown_var& valid);
  template <class I>
  ZEBVar<I> HandleAs(const ZEBBaseUnknown_var& valid) {
    const quorvane::testing::PausedAllocationFaults paused;
    const ZEBBaseUnknown_var handle = Handle(valid);
    PauseFault();
    ZEBVar<I> view = ZEBCast<I>(handle);
    ResumeFault();
    return view;
  }
  ZEBListValZEBBaseUnknown_var ListOf(const ZEBBaseUnknown_var& valid) {
    const quorvane::testing::PausedAllocationFaults paused;
    ZEBListValZEBBaseUnknown_var list;
    list.Append(Handle(valid));
    return list;
  }
  template <class I>
  ZEBListValZEBBaseUnknown_var ListOfAs(const ZEBBaseUnknown_var& valid) {
    const quorvane::testing::PausedAllocationFaults paused;
    ZEBListValZEBBaseUnknown_var list;
    list.Append(HandleAs<I>(valid));
    return list;
  }

  // A text argument.
  ZEBUnicodeString Text(const char* text) {
    const quorvane::testing::PausedAllocationFaults paused;
    return ZEBUnicodeString(text);
  }

  // An out argument that the call keeps until Release, starting null (empty).
  template <class I>
  ZEBVar<I>& Out() {
    const quorvane::testing::PausedAllocationFaults paused;
    auto slot = std::make_shared<ZEBVar<I>>();
    handedBack_.push_back([slot] { return ZEBBaseUnknown_var(*slot); });
    kept_.push_back(slot);
    return *slot;
  }
  ZEBListValZEBBaseUnknown_var& OutList();

  // True when a handle that the operation handed back is set.
  bool HandedBack() const;
  // True when every out list the operation was given is empty.
  bool OutListsEmpty() const;
  // Releases what the operation handed back.
  void Release();

  // The handle arguments asked for, valid, in the order asked.
  const std::vector<ZEBBaseUnknown_var>& ValidArguments() const { return valid_; }
  // Fails the allocation k from now on of the source, once or from then on.
  void ArmFault(int k, zeb::standin::AllocationFaults::Mode mode,
                FaultSource source = FaultSource::Runtime);
  // Disarms it and tells whether a failure was injected.
  bool DisarmFault();

  // From now on every handle argument is the one given (a null handle included).
  void Replace(ZEBBaseUnknown_var by) {
    replacing_ = true;
    by_ = std::move(by);
  }

 private:
  ZEBBaseUnknown_var view_;
  std::vector<ZEBBaseUnknown_var> valid_;
  bool replacing_ = false;
  ZEBBaseUnknown_var by_;

  void PauseFault();
  void ResumeFault();
  int faultAt_ = 0;  // 0: not armed
  FaultSource faultSource_ = FaultSource::Runtime;
  zeb::standin::AllocationFaults::Mode faultMode_ = zeb::standin::AllocationFaults::Mode::Once;
  int faultSeen_ = 0;
  int faultsInjected_ = 0;
  bool faultActive_ = false;
  std::vector<std::shared_ptr<void>> kept_;
  std::vector<std::function<ZEBBaseUnknown_var()>> handedBack_;
  std::vector<const ZEBListValZEBBaseUnknown_var*> outLists_;
};

// What an operation does, for choosing the sweeps it takes part in.
enum Effect : unsigned {
  kValue = 0,               // reads or writes values of its entity
  kCreates = 1,             // makes entities in the client core
  kLists = 2,               // walks what the client core holds
  kDeletes = 4,             // deletes through the transaction
  kHandsBackOnSuccess = 8,  // S_OK means the out handle is set
};

struct Operation {
  const char* interfaceName;
  const char* name;
  const IID* iid;
  unsigned effects;
  // Results besides the one of a call without failure that a failed step of the operation gives.
  std::set<HRESULT> failedStepResults;
  HRESULT (*call)(Call&);

  std::string Label() const { return std::string(interfaceName) + "::" + name; }
};

const std::vector<Operation>& Operations();

// The operations of an interface as its operation list names them, in order.
std::vector<std::string> ListedOperations(const std::string& interfaceName);
// The interfaces whose operations the table covers.
std::vector<std::string> ListedInterfaces();

// The library's bindings: (class, interface), the administration object's included.
struct Binding {
  const char* className;
  const char* interfaceName;
  const IID* iid;
};
const std::vector<Binding>& Bindings();
std::vector<std::string> PublishingClasses(const std::string& interfaceName);
// The late type of the entities that the class extends ("PLMPosManager" for the administration
// object).
std::string LateTypeOf(const std::string& className);
// Whether the class extends client-core entities (a data extension), not a component of no
// entity such as the administration object's.
bool ExtendsEntities(const std::string& className);

// ---- what the sweeps look at ----

// Asks every object for every interface of the library's bindings, and every entity for its core
// entity under the library's key, and releases the answers: the extensions and core views that a
// first touch makes exist afterwards.
void Touch(const std::vector<ZEBBaseUnknown_var>& objects);
// The library's modeler key, read off the loaded library.
const ZEBUnicodeString& LibraryKey();
// Every live entity of the session, by number.
std::set<zeb::standin::EntityId> LiveEntities(const zeb::standin::ClientCoreSession& session);
// The entities of after that are not in before.
std::vector<ZEBBaseUnknown_var> NewEntities(const zeb::standin::ClientCoreSession& session,
                                            const std::set<zeb::standin::EntityId>& before);
// A text of everything the client core holds: every live entity with its attributes, parent,
// reference and links, and the count of deletion calls.
std::string Fingerprint(const zeb::standin::ClientCoreSession& session);
// What an entity holds, without the numbers of entities: its type, its attribute values and what
// it is placed under, instantiates, links and has under it. Two entities made alike have one.
std::string Shape(const zeb::standin::ClientCoreSession& session, const ZEBBaseUnknown_var& entity);
// A new entity like the given one (same type, identifier and place), not yet deleted.
ZEBBaseUnknown_var Twin(zeb::standin::ClientCoreSession& session, const ZEBBaseUnknown_var& entity);
// Deletes the entities through the current transaction, in one call.
void DeleteThroughTransaction(const std::vector<ZEBBaseUnknown_var>& entities);

}  // namespace quorvane::hardening
