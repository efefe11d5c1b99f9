// The library's own side of the attribute value codec: attribute values read as text, and the
// one walk that applies a list of named text values to an entity.
//
// The text form of each attribute type is PLMPosObjectBase's (core/PLMPosObjectBase.h):
// integers "%d", reals "%g", dates as seconds since 1970 in decimal, booleans "TRUE"/"FALSE",
// byte strings as upper-case hexadecimal.
#pragma once

#include "core/CreationAttributes.h"
#include "core/QuorvaneExport.h"
#include "platform/ZEBBinary.h"
#include "platform/ZEBLists.h"
#include "platform/ZEBPLMClientCore.h"
#include "platform/ZEBPLMClientCoreAttributes.h"
#include "platform/ZEBPLMTypes.h"
#include "platform/ZEBString.h"

namespace quorvane {

// PLMPosObjectBase::BinaryToUnicode and UnicodeToBinary, for the library's own calls: what they
// throw goes on to the operation's boundary (core/Boundary.h).
QUORVANE_INTERNAL HRESULT TextOfBytes(const ZEBBinary& iBytes, ZEBUnicodeString& oText);
QUORVANE_INTERNAL HRESULT BytesOfText(const ZEBUnicodeString& iText, ZEBBinary& oBytes);

// Reads one attribute as text by its type. E_FAIL, text untouched, when the attribute holds no
// value or the type code is not 0 to 5; otherwise the manager's result of the typed read, or
// E_OUTOFMEMORY when memory ran short for the text. A failed read of a number, date or boolean
// still gives the text of zero ("0", "FALSE").
QUORVANE_INTERNAL HRESULT ReadAttributeAsText(ZEBPLMClientCoreAttrMgr& iManager,
                                              const ZEBString& iName, ZEBUnicodeString& oText,
                                              const AttrTypes& iType);

// Writes one attribute from its text form: PLMPosObjectBase::ModifyAttribute, for the library's
// classes that do not derive from it.
QUORVANE_INTERNAL HRESULT WriteAttributeFromText(ZEBPLMClientCoreAttrMgr& iManager,
                                                 const ZEBString& iName,
                                                 const ZEBUnicodeString& iText,
                                                 const AttrTypes& iType);

// Applies names[i] = values[i] to the entity, in order: an empty value resets its attribute,
// other values are written by the attribute's type, names that the entity's type does not
// declare are skipped, and nothing is reported per name. With usageThroughEntity, "V_usage"
// is changed through the core entity's SetUsage with the nature "Specification", since the
// client core refuses it through an attribute manager. S_OK; E_INVALIDARG, nothing written, for
// a null entity or fewer values than names; E_OUTOFMEMORY, nothing written, when memory ran short
// for reaching the entity, and, the others written, when it ran short for one of the values.
QUORVANE_INTERNAL HRESULT ApplyAttributeValues(ZEBIPLMClientCoreSpecializedEntity* entity,
                                               const ZEBListValZEBString& names,
                                               const ZEBListValZEBUnicodeString& values,
                                               bool usageThroughEntity);
// The same for a creation's braced list, without usageThroughEntity and without a copy of a name
// or a value: E_INVALIDARG for a null entity only.
QUORVANE_INTERNAL HRESULT ApplyAttributeValues(ZEBIPLMClientCoreSpecializedEntity* entity,
                                               CreationAttributeList attributes);

}  // namespace quorvane
