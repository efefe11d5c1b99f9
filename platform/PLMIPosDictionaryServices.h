// The data-model dictionary: identifiers of entities and of their functions.
#pragma once

#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBBinary.h"
#include "platform/ZEBString.h"

ZEB_PLATFORM_API extern const IID IID_PLMIPosDictionaryServices;

class ZEB_PLATFORM_API PLMIPosDictionaryServices : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosDictionaryServices)
 public:
  // S_OK with the identifier in oIdentifier, or E_FAIL when the dictionary does not know the
  // name (the host decides whether oIdentifier is then emptied or left as given).
  virtual HRESULT LookupEntityIdentifier(const ZEBUnicodeString& iEntityName,
                                         ZEBDbBinary& oIdentifier) = 0;
  virtual HRESULT LookupFunctionIdentifier(const ZEBUnicodeString& iEntityName,
                                           const ZEBUnicodeString& iFunctionName,
                                           ZEBDbBinary& oIdentifier) = 0;
};
using PLMIPosDictionaryServices_var = ZEBVar<PLMIPosDictionaryServices>;

// The dictionary of the current session: S_OK with the services, or E_FAIL with a null handle
// when the host has set none.
ZEB_PLATFORM_API HRESULT GetPosDictionaryServices(PLMIPosDictionaryServices_var& oServices);
