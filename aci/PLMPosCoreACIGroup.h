// PLMPosCoreACIGroup: the data extension of ACI groups, under which a function ACI group is
// placed (as an instance of it) and to which conditions are attached as to any ACI.
#pragma once

#include "aci/PLMPosCoreACIOperations.h"
#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"
#include "platform/PLMIPosCoreGroup.h"

class PLMPosCoreACIGroup : public PLMPosCoreACIOperations<PLMPosCoreObject> {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreACIGroup)

  // ---- PLMIPosCoreACIGroup ----
  // The group placed under the ACI group, as PLMIPosCoreGroup: of several, the one whose
  // instance the client core lists last. The handle stays as passed when there is none. S_OK.
  HRESULT GetGroup(PLMIPosCoreGroup_var& oGroup);
};
