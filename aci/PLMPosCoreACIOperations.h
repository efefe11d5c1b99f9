// The ACI and ACL operations, implemented once for every entity that answers PLMIPosCoreACI
// (ACI groups, function ACIs) or PLMIPosCoreACL (authorization ACIs, function ACIs). They act on
// what the client core holds under the entity, whatever its class:
// * an ACI's conditions are condition instances aggregated under it (AddCondition makes one and
//   gives it its type code);
// * an ACL's items are the references aggregated under it, one instance each.
// An entity that answers both keeps its items and its condition instances among the same
// instances: the interface asked decides which it sees.
#pragma once

#include "core/PLMPosCoreObject.h"
#include "core/PublishedOperations.h"
#include "platform/PLMIPosCoreACI.h"
#include "platform/PLMIPosCoreACL.h"
#include "platform/PLMIPosCoreConditionInstance.h"

namespace quorvane {

struct ACIOperations {
  // Several ACLs may hold one ACI, so there is no one answer: the handle is left as passed.
  static HRESULT GetACL(PLMPosCoreObject& self, PLMIPosCoreACL_var& oACL);
  // The condition instances under the ACI as PLMIPosCoreConditionInstance, in the reverse of the
  // client core's order; with a type other than -1 only those of that type. S_OK.
  static HRESULT ListConditionInstances(PLMPosCoreObject& self,
                                        ZEBListValZEBBaseUnknown_var& oInstances, const int& iType);
  // A new instance of the condition under the ACI, of the type, handed back; the handle is left
  // as passed when none was made. S_OK; E_OUTOFMEMORY when memory ran short for naming the new
  // instance or handing it back to write its type.
  static HRESULT AddCondition(PLMPosCoreObject& self, const ZEBBaseUnknown_var& iCondition,
                              const int& iType, PLMIPosCoreConditionInstance_var& oInstance);
  // Deletes the instance under the ACI whose PLMIPosCoreConditionInstance view is the one given.
  static HRESULT RemoveConditionInstance(PLMPosCoreObject& self,
                                         const ZEBBaseUnknown_var& iInstance);
};

struct ACLOperations {
  // For each instance under the ACL, the reference it instantiates as iInterface, in the reverse
  // of the client core's order. S_OK.
  static HRESULT ListItems(PLMPosCoreObject& self, const IID& iInterface,
                           ZEBListValZEBBaseUnknown_var& oItems);
  // One new instance per item that answers PLMIPosCoreObject, from the last item to the first.
  // S_OK; E_OUTOFMEMORY when memory ran short for naming one it made.
  static HRESULT AddItems(PLMPosCoreObject& self, const ZEBListValZEBBaseUnknown_var& iItems);
  static HRESULT AddItem(PLMPosCoreObject& self, const ZEBBaseUnknown_var& iItem);
  // Deletes, in one call, every instance under the ACL of the item's own entity. E_FAIL when
  // the item does not answer PLMIPosCoreObject; S_OK otherwise, also when it is not there.
  static HRESULT RemoveItem(PLMPosCoreObject& self, const ZEBBaseUnknown_var& iItem);
};

}  // namespace quorvane

// The operations as members of the classes that answer the interfaces.
template <class Base>
class PLMPosCoreACIOperations : public Base {
 public:
  using Operations = quorvane::ACIOperations;
  PLMIPosCoreACI_OPERATIONS(QUORVANE_PUBLISH_OPERATION)
};

template <class Base>
class PLMPosCoreACLOperations : public Base {
 public:
  using Operations = quorvane::ACLOperations;
  PLMIPosCoreACL_OPERATIONS(QUORVANE_PUBLISH_OPERATION)
};
