#include "function/FunctionIdentifiers.h"

#include "core/AttributeText.h"
#include "platform/PLMIPosDictionaryServices.h"
#include "platform/ZEBBinary.h"

namespace quorvane {
namespace {

// The identifier's text, or the name when the identifier is empty.
ZEBUnicodeString TextOf(const ZEBDbBinary& identifier, const ZEBUnicodeString& name) {
  if (identifier.getLength() == 0) return name;
  ZEBUnicodeString text;
  TextOfBytes(ZEBBinary(identifier.getLength(), identifier.getArray()), text);
  return text;
}

}  // namespace

FunctionIdentifiers ResolveFunctionIdentifiers(const ZEBUnicodeString& iEntityName,
                                               const ZEBUnicodeString& iFunctionName) {
  FunctionIdentifiers identifiers;
  PLMIPosDictionaryServices_var dictionary;
  GetPosDictionaryServices(dictionary);  // the handle, not the result, tells
  if (!dictionary) return identifiers;

  ZEBDbBinary identifier;
  if (dictionary->LookupEntityIdentifier(iEntityName, identifier) == E_OUTOFMEMORY) {
    identifiers.resolved = E_OUTOFMEMORY;
    return identifiers;
  }
  identifiers.entity = TextOf(identifier, iEntityName);

  const ZEBDbBinary given = identifier;
  const HRESULT found =
      dictionary->LookupFunctionIdentifier(iEntityName, iFunctionName, identifier);
  if (found == E_OUTOFMEMORY) {
    identifiers.resolved = E_OUTOFMEMORY;
    return identifiers;
  }
  // A dictionary may leave the value as given on a miss: that is the entity's identifier.
  const bool hit = SUCCEEDED(found) && !(identifier == given);
  identifiers.function = TextOf(hit ? identifier : ZEBDbBinary(), iFunctionName);
  return identifiers;
}

}  // namespace quorvane
