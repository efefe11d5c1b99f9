// PLMPosCoreFunctionACIInstance: the data extension of function ACI instances, each of which
// stands for one function ACI in the one function ACI group it is aggregated under.
#pragma once

#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"
#include "platform/PLMIPosCoreGroupItemInstance.h"

class PLMPosCoreFunctionACIInstance : public PLMPosCoreInstanceObject {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreFunctionACIInstance)

  // ---- PLMIPosCoreGroupItemInstance ----
  // The reference this instance is aggregated under, as PLMIPosCoreGroup (null when it does not
  // answer it); the handle stays as passed when there is none. S_OK.
  HRESULT GetGroup(PLMIPosCoreGroup_var& oGroup);
  // The function ACI this instance instantiates, as PLMIPosCoreGroupItem; the handle stays as
  // passed when there is none or it does not answer. S_OK.
  HRESULT GetItem(PLMIPosCoreGroupItem_var& oItem);
};
