// PLMPosCoreFunctionACIGroup: the data extension of function ACI groups.
//
// Each function ACI in a group is an instance of it aggregated under the group, named after its
// identifier with "_Instance" appended (a function ACI instance); the group can be placed under a
// new ACI group, which holds an instance of it. Its one flag, "V_cond_required", is stored and
// returned, not acted on.
#pragma once

#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"
#include "function/FunctionACIFlags.h"
#include "platform/PLMIPosCoreACIGroup.h"
#include "platform/PLMIPosCoreGroupItemInstance.h"

class PLMPosCoreFunctionACIGroup : public PLMPosCoreObject {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreFunctionACIGroup)

  // ---- PLMIPosCoreFunctionACIGroup ----
  QUORVANE_FLAG_OPERATIONS(ConditionRequired, quorvane::kConditionRequiredAttribute)

  // ---- PLMIPosCoreGroup ----
  // Every operation returns S_OK; failures show only in the results, except that AddItems,
  // AddItem and CreateACIGroup return E_OUTOFMEMORY when memory ran short for naming or placing
  // what they made (it stays as made).
  // The instances under the group that answer PLMIPosCoreGroupItemInstance, as that interface,
  // in the reverse of the client core's order.
  HRESULT ListItemInstances(ZEBListValZEBBaseUnknown_var& oInstances);
  // One new instance per item that answers PLMIPosCoreObject, from the last item to the first,
  // duplicates included.
  HRESULT AddItems(const ZEBListValZEBBaseUnknown_var& iItems);
  // A new instance of the item, handed back as PLMIPosCoreGroupItemInstance; the handle stays
  // as passed when none was made.
  HRESULT AddItem(const ZEBBaseUnknown_var& iItem, PLMIPosCoreGroupItemInstance_var& oInstance);
  // Deletes, in one call, the instances under the group that the list holds (as
  // PLMIPosCoreGroupItemInstance); anything else in the list is passed over.
  HRESULT RemoveItemInstances(const ZEBListValZEBBaseUnknown_var& iInstances);
  // Reserved: nothing done, the argument left as passed.
  HRESULT ReservedACIGroupOperation1(PLMIPosCoreACIGroup_var& ioUnused);
  HRESULT ReservedACIGroupOperation2(PLMIPosCoreACIGroup_var& ioUnused);
  // A new ACI group whose "PLM_ExternalID" and "V_id" are the name, holding an instance of this
  // group named with the name and "_Instance"; each call makes a new one. The handle stays as
  // passed when none was made.
  HRESULT CreateACIGroup(const ZEBUnicodeString& iName, PLMIPosCoreACIGroup_var& oACIGroup);
};
