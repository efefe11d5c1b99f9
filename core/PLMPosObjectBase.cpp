// The attribute value codec: the text form of every attribute type, both ways.
#include "core/PLMPosObjectBase.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "core/AttributeText.h"
#include "core/Boundary.h"
#include "core/OutOfMemory.h"
#include "core/QuorvaneKey.h"

PLMPosObjectBase::PLMPosObjectBase() : ZEBBaseUnknown() {}

PLMPosObjectBase::PLMPosObjectBase(const PLMPosObjectBase& other) : ZEBBaseUnknown(other) {}

PLMPosObjectBase& PLMPosObjectBase::operator=(const PLMPosObjectBase& other) {
  ZEBBaseUnknown::operator=(other);
  return *this;
}

PLMPosObjectBase::~PLMPosObjectBase() = default;

HRESULT quorvane::TextOfBytes(const ZEBBinary& iBytes, ZEBUnicodeString& oText) {
  oText.Reset();
  const int length = iBytes.getLength();
  const unsigned char* bytes = iBytes.getArray();
  if (length <= 0 || !bytes) return S_FALSE;

  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t count = static_cast<std::size_t>(length);
  // The whole text in one allocation: two digits per byte and the terminator.
  std::string buffer;
  buffer.reserve(2 * count + 1);
  buffer.resize(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    buffer[2 * i] = kDigits[bytes[i] >> 4];
    buffer[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  oText = ZEBUnicodeString(std::move(buffer));
  return S_OK;
}

namespace {

// The value of a hexadecimal digit of either case, or -1 for any other character.
int HexDigitValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

HRESULT quorvane::BytesOfText(const ZEBUnicodeString& iText, ZEBBinary& oBytes) {
  // Pairs are pairs of bytes of the 8-bit form: a character beyond ASCII is no digit.
  const int count = iText.GetLengthInByte() / 2;
  if (count <= 0) return S_FALSE;
  if (oBytes.Resize(count) != S_OK) {
    oBytes.Resize(0);  // a shrink needs no memory
    return E_OUTOFMEMORY;
  }

  const char* narrow = iText.ConvertToChar();
  unsigned char* bytes = oBytes.getArray();
  for (int i = 0; i < count; ++i) {
    const char* pair = narrow + 2 * static_cast<std::ptrdiff_t>(i);
    const int high = HexDigitValue(pair[0]);
    const int low = HexDigitValue(pair[1]);
    if (high < 0 || low < 0) {
      // No part of a mistyped text is kept as other bytes.
      oBytes.Resize(0);
      return E_INVALIDARG;
    }
    bytes[i] = static_cast<unsigned char>((high << 4) | low);
  }
  return S_OK;
}

// The exported members are the boundary (core/Boundary.h): what the standard library throws
// under them is answered as a result code.

HRESULT PLMPosObjectBase::BinaryToUnicode(const ZEBBinary& iBytes, ZEBUnicodeString& oText) {
  return quorvane::Answer([&] { return quorvane::TextOfBytes(iBytes, oText); });
}

HRESULT PLMPosObjectBase::UnicodeToBinary(const ZEBUnicodeString& iText, ZEBBinary& oBytes) {
  return quorvane::Answer([&] { return quorvane::BytesOfText(iText, oBytes); });
}

HRESULT PLMPosObjectBase::ModifyAttribute(ZEBPLMClientCoreAttrMgr& iManager, const ZEBString& iName,
                                          const ZEBUnicodeString& iText, const AttrTypes& iType) {
  return quorvane::Answer(
      [&] { return quorvane::WriteAttributeFromText(iManager, iName, iText, iType); });
}

HRESULT PLMPosObjectBase::SET_CREATION_ATTRIBUTES(ZEBIPLMClientCoreSpecializedEntity* iEntity,
                                                  const ZEBListValZEBString& iNames,
                                                  const ZEBListValZEBUnicodeString& iValues) {
  return quorvane::Answer(
      [&] { return quorvane::ApplyAttributeValues(iEntity, iNames, iValues, true); });
}

namespace quorvane {

HRESULT ReadAttributeAsText(ZEBPLMClientCoreAttrMgr& iManager, const ZEBString& iName,
                            ZEBUnicodeString& oText, const AttrTypes& iType) {
  if (iManager.IsValuated(iName) != S_OK) return E_FAIL;

  // Numbers, dates and booleans are formatted even when the typed read failed: the caller gets
  // the text of the local's starting value and the read's failure.
  switch (iType) {
    case ZEBAttrString:
      return iManager.GetString(iName, oText);
    case ZEBAttrInteger: {
      int value = 0;
      const HRESULT result = iManager.GetInteger(iName, value);
      return OutOfMemoryOr(oText.BuildFromNum(value, "%d"), result);
    }
    case ZEBAttrBinary: {
      ZEBBinary bytes;
      const HRESULT result = iManager.GetBinary(iName, bytes);
      if (bytes.getArray() && bytes.getLength() > 0) TextOfBytes(bytes, oText);
      return result;
    }
    case ZEBAttrReal: {
      double value = 0.0;
      const HRESULT result = iManager.GetDouble(iName, value);
      return OutOfMemoryOr(oText.BuildFromNum(value, "%g"), result);
    }
    case ZEBAttrDate: {
      ZEBTime value;
      const HRESULT result = iManager.GetDate(iName, value);
      const auto seconds = static_cast<std::int64_t>(value.Gettime_t());
      return OutOfMemoryOr(oText.BuildFromNum(seconds, "%I64d"), result);
    }
    case ZEBAttrBoolean: {
      ZEBBoolean value = 0;
      const HRESULT result = iManager.GetBoolean(iName, value);
      oText = value ? "TRUE" : "FALSE";
      return result;
    }
  }
  return E_FAIL;
}

HRESULT WriteAttributeFromText(ZEBPLMClientCoreAttrMgr& iManager, const ZEBString& iName,
                               const ZEBUnicodeString& iText, const AttrTypes& iType) {
  switch (iType) {
    case ZEBAttrString:
      return iManager.SetString(iName, iText);
    case ZEBAttrInteger: {
      int value = 0;
      if (iText.ConvertToNum(&value, "%d") != 1) return E_FAIL;
      return iManager.SetInteger(iName, value);
    }
    case ZEBAttrBinary: {
      // A text without a complete pair (S_FALSE) still writes: the attribute becomes an empty
      // byte string. Bytes that are not hexadecimal or cannot be had write nothing.
      ZEBBinary bytes;
      if (FAILED(BytesOfText(iText, bytes))) return E_FAIL;
      return iManager.SetBinary(iName, bytes);
    }
    case ZEBAttrReal: {
      double value = 0.0;
      if (iText.ConvertToNum(&value, "%le") != 1) return E_FAIL;
      return iManager.SetDouble(iName, value);
    }
    case ZEBAttrDate: {
      std::int64_t seconds = 0;
      if (iText.ConvertToNum(&seconds, "%I64d") != 1) return E_FAIL;
      return iManager.SetDate(iName, ZEBTime(seconds));
    }
    case ZEBAttrBoolean: {
      const bool isTrue = iText.Compare(ZEBUnicodeString("TRUE")) != 0;
      return iManager.SetBoolean(iName, isTrue ? ZEBBoolean{1} : ZEBBoolean{0});
    }
  }
  return E_FAIL;
}

namespace {

// The walk of ApplyAttributeValues once the entity is known: each(write) calls write(name, value)
// for every pair in order, and answers E_OUTOFMEMORY when memory ran short for a pair it could
// not hand over. The entity's core entity, PLM type and one attribute manager serve every pair.
template <class EachPair>
HRESULT ApplyEachPair(ZEBIPLMClientCoreSpecializedEntity* entity, bool usageThroughEntity,
                      EachPair&& each) {
  // Without a core entity or a PLM type there is nothing to write on; that is not an error of
  // the caller's, so the result stays S_OK, unless memory ran short.
  ZEBVar<ZEBIPLMClientCoreEntity> core;
  const HRESULT reached = entity->GetCoreEntity(Quorvane_Key, core.Put());
  if (!core) return quorvane::OnlyOutOfMemory(reached);
  ZEBVar<ZEBIAdpType> type;
  core->GetEntityType(type.Put());
  if (!type) return S_OK;
  ZEBVar<ZEBPLMType> plmType;
  ZEBPLMType::GetPLMTypeFromAdpType(type.Get(), plmType.Put());
  if (!plmType) return S_OK;

  ZEBPLMClientCoreAttrMgr manager(entity, Quorvane_Key);
  HRESULT result = S_OK;
  const HRESULT handed = each([&](const ZEBString& name, const ZEBUnicodeString& value) {
    // Each name stands alone: a failure on one is not reported and does not stop the others,
    // unless memory ran short for it, which leaves the entity without the value.
    HRESULT written = S_OK;
    if (usageThroughEntity && name == "V_usage") {
      const ZEBPLMClientCoreAuthorizedValue nature(entity, "V_nature", "Specification");
      written = core->SetUsage(ZEBUnicodeString(), value, nature);
    } else if (value.IsNull()) {
      written = manager.Reset(name);
    } else {
      ZEBVar<ZEBPLMAttribute> attribute;
      if (plmType->GetAttribute(ZEBAttributeLookupInherited, name, attribute.Put()) != S_OK ||
          !attribute) {
        return;
      }
      AttrTypes attributeType = ZEBAttrString;
      // Without its type the text cannot be converted, so the name is skipped.
      if (FAILED(attribute->GetAttributeType(attributeType))) return;
      written = WriteAttributeFromText(manager, name, value, attributeType);
    }
    result = OutOfMemoryOr(written, result);
  });
  return OutOfMemoryOr(handed, result);
}

}  // namespace

HRESULT ApplyAttributeValues(ZEBIPLMClientCoreSpecializedEntity* entity,
                             const ZEBListValZEBString& names,
                             const ZEBListValZEBUnicodeString& values, bool usageThroughEntity) {
  if (!entity) return E_INVALIDARG;
  // Name i is paired with value i: a short values list is refused before anything is written.
  if (values.Size() < names.Size()) return E_INVALIDARG;
  return ApplyEachPair(entity, usageThroughEntity, [&](auto&& write) {
    for (int i = 1; i <= names.Size(); ++i) write(names[i], values[i]);
    return S_OK;
  });
}

HRESULT ApplyAttributeValues(ZEBIPLMClientCoreSpecializedEntity* entity,
                             CreationAttributeList attributes) {
  if (!entity) return E_INVALIDARG;
  return ApplyEachPair(entity, false, [&](auto&& write) {
    HRESULT named = S_OK;
    for (const CreationAttributes::Attribute& attribute : attributes) {
      // A name longer than a short text's room takes memory: without it, its value is not
      // written, as when memory runs short for the value.
      ZEBString name;
      try {
        name = ZEBString(attribute.name);
      } catch (const std::bad_alloc&) {
        named = E_OUTOFMEMORY;
        continue;
      }
      write(name, attribute.value);
    }
    return named;
  });
}

}  // namespace quorvane
