// PLMPosCoreCondition: the data extension of conditions. A condition is a predicate text
// ("V_predicate", stored and returned, never evaluated) with a pre-defined flag
// ("V_pre_defined"); ACIs use it through condition instances.
#pragma once

#include "core/ExtensionClass.h"
#include "core/PLMPosCoreObject.h"
#include "platform/ZEBLists.h"
#include "platform/ZEBString.h"

namespace quorvane {

inline constexpr const char* kPredicateAttribute = "V_predicate";
inline constexpr const char* kPreDefinedAttribute = "V_pre_defined";

}  // namespace quorvane

class PLMPosCoreCondition : public PLMPosCoreObject {
  QUORVANE_EXTENSION_CLASS(PLMPosCoreCondition)

 public:
  // The instances of this condition wherever they are aggregated, as
  // PLMIPosCoreConditionInstance, in the reverse of the client core's order; with a type other
  // than -1 only those of that type. S_OK.
  HRESULT ListConditionInstances(ZEBListValZEBBaseUnknown_var& oInstances, const int& iType);
  // 1 for "Y", 0 for "N", -1 for anything else (unset included). S_OK.
  HRESULT GetPreDefined(int& oFlag);
  // The predicate; empty when it cannot be read. S_OK.
  HRESULT GetPredicate(ZEBUnicodeString& oPredicate);
  // "Y" for 1, "N" for 0; any other flag clears the attribute. S_OK whatever the write gave.
  HRESULT SetPreDefined(int iFlag);
  // An empty text clears the predicate. S_OK whatever the write gave.
  HRESULT SetPredicate(const ZEBUnicodeString& iPredicate);
};
