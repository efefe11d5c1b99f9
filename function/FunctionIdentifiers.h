// The dictionary identifiers of a function ACI's entity and function, as the texts held in
// "V_entity" and "V_function": the upper-case hexadecimal text of the identifier the dictionary
// gives, or the name itself where it gives none.
//
//   const quorvane::FunctionIdentifiers ids =
//       quorvane::ResolveFunctionIdentifiers("Part", "Promote");
//   // ids.entity "0A1B" and ids.function "0C" for a dictionary that knows both
//
// Without dictionary services both texts are empty.
#pragma once

#include "platform/ZEBString.h"

namespace quorvane {

struct FunctionIdentifiers {
  ZEBUnicodeString entity;
  ZEBUnicodeString function;
  // E_OUTOFMEMORY when a lookup found no memory to answer: the texts then say nothing.
  HRESULT resolved = S_OK;
};

// Three calls: the dictionary services, the entity lookup, then the function lookup, which is
// given the value the entity lookup filled (a dictionary may read the entity's identifier from
// it). A function lookup that fails, or leaves that value exactly as it was given, finds
// nothing: the function's text is then its name, never the entity's identifier. A lookup that
// finds no memory is no miss: it stops the resolution.
FunctionIdentifiers ResolveFunctionIdentifiers(const ZEBUnicodeString& iEntityName,
                                               const ZEBUnicodeString& iFunctionName);

}  // namespace quorvane
