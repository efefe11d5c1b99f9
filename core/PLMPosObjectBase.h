// PLMPosObjectBase: the exported utility class that turns typed attribute values into text and
// back, for other libraries of the platform. The library's own text reads are in
// core/AttributeText.h.
//
//   ZEBUnicodeString text;
//   PLMPosObjectBase::BinaryToUnicode(ZEBBinary(2, bytes), text);  // bytes 0A C3 give "0AC3"
//
// Text back to bytes is strict: every pair of characters must be two hexadecimal digits, so a
// mistyped identifier is refused rather than stored as other bytes. Nothing is thrown, memory
// running out included: every member answers E_OUTOFMEMORY then (core/Boundary.h).
//
// The class holds nothing: every member that does work is static.
#pragma once

#include "core/QuorvaneExport.h"
#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBBinary.h"
#include "platform/ZEBLists.h"
#include "platform/ZEBPLMClientCore.h"
#include "platform/ZEBPLMClientCoreAttributes.h"
#include "platform/ZEBPLMTypes.h"
#include "platform/ZEBString.h"

class QUORVANE_API PLMPosObjectBase : public ZEBBaseUnknown {
 public:
  PLMPosObjectBase();
  PLMPosObjectBase(const PLMPosObjectBase& other);
  PLMPosObjectBase& operator=(const PLMPosObjectBase& other);

  // Two upper-case hexadecimal digits per byte, in byte order; S_FALSE and an empty text for an
  // empty byte string.
  static HRESULT BinaryToUnicode(const ZEBBinary& iBytes, ZEBUnicodeString& oText);
  // One byte per pair of hexadecimal digits (either case), pairs counted in the bytes of the
  // 8-bit form; a trailing odd byte is ignored, whatever it is. S_FALSE, bytes untouched, when
  // the text holds no complete pair (one byte or none). E_INVALIDARG when a paired byte is not a
  // hexadecimal digit (a character beyond ASCII never is), and E_OUTOFMEMORY when the bytes
  // cannot be had; both leave no bytes.
  static HRESULT UnicodeToBinary(const ZEBUnicodeString& iText, ZEBBinary& oBytes);

  // Writes each named text value on a new entity by its attribute's type: an empty value resets
  // the attribute, "V_usage" goes through the entity's usage change, names the entity's type
  // does not declare are skipped. S_OK, or E_INVALIDARG for a null entity or fewer values than
  // names (then nothing is written), or E_OUTOFMEMORY when memory ran short for reaching the
  // entity (nothing written) or for a value (the others written).
  static HRESULT SET_CREATION_ATTRIBUTES(ZEBIPLMClientCoreSpecializedEntity* iEntity,
                                         const ZEBListValZEBString& iNames,
                                         const ZEBListValZEBUnicodeString& iValues);

 protected:
  ~PLMPosObjectBase() override;

  // Writes one attribute from its text form; the manager's result of the typed write, or E_FAIL
  // with nothing written when the text does not convert (for bytes: UnicodeToBinary fails) or
  // the type code is not 0 to 5. A text without a complete pair writes an empty byte string.
  static HRESULT ModifyAttribute(ZEBPLMClientCoreAttrMgr& iManager, const ZEBString& iName,
                                 const ZEBUnicodeString& iText, const AttrTypes& iType);
};
