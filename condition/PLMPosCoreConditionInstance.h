// PLMPosCoreConditionInstance: the data extension of condition instances. A condition instance
// is an instance of a condition aggregated under an ACI; its type, held in "V_type", says how
// the condition applies there.
#pragma once

#include "core/CodeTable.h"
#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"
#include "core/QuorvaneCodes.h"
#include "platform/PLMIPosCoreACI.h"
#include "platform/PLMIPosCoreCondition.h"

namespace quorvane {

// The type of a condition instance, named by kConditionTypeNames (core/QuorvaneCodes.h).
inline constexpr CodeTable kConditionTypeCodes(kConditionTypeNames);

}  // namespace quorvane

class PLMPosCoreConditionInstance : public PLMPosCoreInstanceObject {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreConditionInstance)

 public:
  // The condition this instance instantiates; the handle is left as passed when there is none.
  // S_OK.
  HRESULT GetCondition(PLMIPosCoreCondition_var& oCondition);
  // The reference this instance is aggregated under, as PLMIPosCoreACI: null when it does not
  // answer PLMIPosCoreACI, left as passed only when there is no such reference. S_OK.
  HRESULT GetACI(PLMIPosCoreACI_var& oACI);
  // S_OK with the type of one of the four names; E_FAIL with -1 for any other text, unset
  // included.
  HRESULT GetType(int& oType);
  // Writes the type's name, "Undefined" outside 0 to 3. S_OK whatever the write gave.
  HRESULT SetType(const int& iType);
};
