/*
 * Reads and writes attributes of the entity behind a security object, as plain text, authorized
 * values, codes or Y/N flags, and fetches that entity's reference, instance or connection view. An
 * attribute call starts from SpecializedEntity and opens an attribute manager under Quorvane_Key.
 * Codes travel through a CodeTable on top of the authorized-value methods, and flags through
 * YNToFlag and FlagToYN on top of the text methods. The lower methods return detailed failures,
 * which the ID, description, flag and WriteCode methods narrow to E_OUTOFMEMORY or S_OK.
 */
#include "core/PLMPosCoreObject.h"

#include <memory>

#include "core/AttributeText.h"
#include "core/CodeTable.h"
#include "core/EntityAttributes.h"
#include "core/OutOfMemory.h"
#include "core/QuorvaneKey.h"
#include "platform/ZEBPLMClientCoreAttributes.h"
#include "platform/ZEBPLMTypes.h"

PLMPosCoreRootObject::~PLMPosCoreRootObject() = default;
PLMPosCoreObject::~PLMPosCoreObject() = default;
PLMPosCoreInstanceObject::~PLMPosCoreInstanceObject() = default;

namespace {

// A single-valued or multi-valued attribute of an entity's type, found through its core entity,
// type and PLM type. When a step gives nothing, result holds what that step returned.
struct AttributeLookup {
  // Can be a success code while attribute is null, since a step may succeed and still hand back
  // nothing. Callers therefore test attribute first and only then return this.
  HRESULT result = S_OK;
  bool noCoreEntity = false;
  // Kept after the lookup because GetAttributeString opens its second attribute manager on it.
  ZEBVar<ZEBIPLMClientCoreEntity> core;
  ZEBVar<ZEBPLMAttribute> attribute;
};

// Each step needs the object the previous one produced, so the walk stops at the first gap and
// leaves attribute null.
AttributeLookup LookUpAttribute(ZEBIPLMClientCoreSpecializedEntity& entity, const ZEBString& name) {
  AttributeLookup lookup;
  lookup.result = entity.GetCoreEntity(Quorvane_Key, lookup.core.Put());
  if (!lookup.core) {
    lookup.noCoreEntity = true;
    return lookup;
  }
  ZEBVar<ZEBIAdpType> type;
  lookup.result = lookup.core->GetEntityType(type.Put());
  if (FAILED(lookup.result) || !type) return lookup;
  ZEBVar<ZEBPLMType> plmType;
  lookup.result = ZEBPLMType::GetPLMTypeFromAdpType(type.Get(), plmType.Put());
  if (FAILED(lookup.result) || !plmType) return lookup;
  // Only S_OK together with a pointer counts as found. Any other answer, even another success
  // code, drops the pointer and becomes E_FAIL.
  if (plmType->GetAttribute(ZEBAttributeLookupInherited, name, lookup.attribute.Put()) != S_OK ||
      !lookup.attribute) {
    lookup.attribute = nullptr;
    lookup.result = E_FAIL;
  }
  return lookup;
}

ZEBUnicodeString AsText(const ZEBString& name) {
  return ZEBUnicodeString(name.CastToCharPtr());
}

// This entity's core entity under the library's key, queried for one of its kind views.
template <class Facet>
Facet* FacetOf(ZEBIPLMClientCoreSpecializedEntity* entity) {
  if (!entity) return nullptr;
  ZEBVar<ZEBIPLMClientCoreEntity> core;
  entity->GetCoreEntity(Quorvane_Key, core.Put());
  // Detach passes the hold on the view to the caller, who must release it, as the navigation code
  // does by wrapping the result with Attach. Null when there is no core entity or it is of another
  // kind.
  return ZEBCast<Facet>(core).Detach();
}

}  // namespace

// Null when this object does not answer the interface. GetAttributeString then gives E_FAIL, while
// SetAttributeString, ReadAuthorizedValue and WriteAuthorizedValue do nothing and give S_OK.
ZEBVar<ZEBIPLMClientCoreSpecializedEntity> PLMPosCoreObject::SpecializedEntity() {
  return ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(static_cast<ZEBBaseUnknown*>(this));
}

// An attribute that cannot be found gives S_OK with empty text, so the result alone does not show
// that an identifier exists.
HRESULT PLMPosCoreObject::GetID(ZEBUnicodeString& oID) {
  return quorvane::OnlyOutOfMemory(GetAttributeString(quorvane::kIdAttribute, oID));
}

HRESULT PLMPosCoreObject::GetDescription(ZEBUnicodeString& oText) {
  return quorvane::OnlyOutOfMemory(GetAttributeString(quorvane::kDescriptionAttribute, oText));
}

HRESULT PLMPosCoreObject::SetDescription(const ZEBUnicodeString& iText) {
  return quorvane::OnlyOutOfMemory(SetAttributeString(quorvane::kDescriptionAttribute, iText));
}

HRESULT PLMPosCoreObject::GetAttributeString(const ZEBString& iName, ZEBUnicodeString& oText) {
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> entity = SpecializedEntity();
  // A typed text read succeeds only for a single-valued text attribute that holds a value and
  // an entity the key opens, where the steps below give the same text and S_OK. Any other answer
  // leaves the text as it was: it is emptied, and the steps taken.
  const HRESULT typed =
      entity ? ZEBPLMClientCoreAttrMgr(entity.Get(), Quorvane_Key).GetString(iName, oText) : E_FAIL;
  if (typed == S_OK) return S_OK;
  oText.Reset();
  // Stops here after a memory shortage too, so that the longer lookup is not tried and the
  // shortage is not hidden by a later result.
  if (!entity || typed == E_OUTOFMEMORY) return typed;
  AttributeLookup lookup = LookUpAttribute(*entity, iName);
  if (lookup.noCoreEntity) return quorvane::OutOfMemoryOr(lookup.result, E_FAIL);
  if (!lookup.attribute) return lookup.result;
  const HRESULT multiValued = lookup.attribute->IsMultiValuated();
  if (multiValued == S_OK) return E_FAIL;
  // S_FALSE is the one answer that means single-valued; anything else is handed back as it came.
  if (multiValued != S_FALSE) return multiValued;
  ZEBPLMClientCoreAttrMgr manager(lookup.core.Get(), Quorvane_Key);
  // Starts as string because the result of GetAttributeType is not checked: if the call sets
  // nothing, the value is treated as text.
  AttrTypes type = ZEBAttrString;
  lookup.attribute->GetAttributeType(type);
  return quorvane::ReadAttributeAsText(manager, iName, oText, type);
}

HRESULT PLMPosCoreObject::SetAttributeString(const ZEBString& iName,
                                             const ZEBUnicodeString& iText) {
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> entity = SpecializedEntity();
  if (!entity) return S_OK;
  ZEBPLMClientCoreAttrMgr manager(entity.Get(), Quorvane_Key);
  if (iText.IsNull()) {
    manager.Reset(iName);  // no type check on this path: whatever the attribute, it is cleared
    return S_OK;
  }
  AttributeLookup lookup = LookUpAttribute(*entity, iName);
  if (!lookup.attribute) return lookup.result;
  const HRESULT multiValued = lookup.attribute->IsMultiValuated();
  // Multi-valued attributes refuse text with E_FAIL, yet a null text still clears them, since that
  // path returns before this test.
  if (multiValued == S_OK) return E_FAIL;
  if (multiValued != S_FALSE) return multiValued;
  AttrTypes type = ZEBAttrString;
  lookup.attribute->GetAttributeType(type);
  return quorvane::WriteAttributeFromText(manager, iName, iText, type);
}

HRESULT PLMPosCoreObject::ReadAuthorizedValue(const ZEBString& iName, ZEBUnicodeString& oText) {
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> entity = SpecializedEntity();
  if (!entity) return S_OK;
  ZEBPLMClientCoreAttrMgr manager(entity.Get(), Quorvane_Key);
  // Must start null: whether a value was handed over is judged by this pointer, not by the call's
  // result.
  ZEBPLMClientCoreAuthorizedValue* value = nullptr;
  const HRESULT given = manager.GetAuthorizedValue(iName, value);  // the value tells, or memory
  const std::unique_ptr<ZEBPLMClientCoreAuthorizedValue> owned(value);  // the caller's to delete
  if (!value) return quorvane::OutOfMemoryOr(given, E_FAIL);
  // A value that cannot give its text still reports S_OK, unless memory ran short.
  return quorvane::OnlyOutOfMemory(value->GetValue(oText));
}

HRESULT PLMPosCoreObject::WriteAuthorizedValue(const ZEBString& iName,
                                               const ZEBUnicodeString& iText) {
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> entity = SpecializedEntity();
  if (!entity) return S_OK;
  ZEBPLMClientCoreAttrMgr manager(entity.Get(), Quorvane_Key);
  const ZEBPLMClientCoreAuthorizedValue value(entity.Get(), AsText(iName), iText);
  // The result goes back unfiltered; WriteCode is the caller that narrows it.
  return manager.SetAuthorizedValue(iName, value);
}

HRESULT PLMPosCoreObject::ReadCode(const ZEBString& iName, const quorvane::CodeTable& iTable,
                                   int& oCode) {
  ZEBUnicodeString text;
  // A read that gives nothing leaves the text empty, which decodes as no code.
  const HRESULT read = ReadAuthorizedValue(iName, text);
  // Decoding runs even after a failed read. With a read of E_FAIL the caller gets Decode's result;
  // with E_OUTOFMEMORY the shortage wins, whatever Decode said.
  const HRESULT decoded = iTable.Decode(text, oCode);
  return quorvane::OutOfMemoryOr(read, decoded);
}

HRESULT PLMPosCoreObject::WriteCode(const ZEBString& iName, const quorvane::CodeTable& iTable,
                                    int iCode) {
  // A write refused for any reason but memory still gives S_OK, so callers cannot learn here that
  // the code was not stored.
  return quorvane::OnlyOutOfMemory(WriteAuthorizedValue(iName, iTable.Encode(iCode)));
}

HRESULT PLMPosCoreObject::ReadFlag(const ZEBString& iName, int& oFlag) {
  ZEBUnicodeString text;
  const HRESULT read = GetAttributeString(iName, text);  // unset or unreadable reads as empty
  // Set even when the read fails: the text is then empty and the flag becomes -1.
  oFlag = YNToFlag(text);
  return quorvane::OnlyOutOfMemory(read);
}

HRESULT PLMPosCoreObject::WriteFlag(const ZEBString& iName, int iFlag) {
  return quorvane::OnlyOutOfMemory(SetAttributeString(iName, FlagToYN(iFlag)));
}

// The temporary entity lives until the full expression ends, so the raw pointer stays valid
// throughout FacetOf. The returned view carries its own hold, which the caller must release.
ZEBIPLMClientCoreReference* PLMPosCoreObject::GetReferenceFacet() {
  return FacetOf<ZEBIPLMClientCoreReference>(SpecializedEntity().Get());
}

ZEBIPLMClientCoreInstance* PLMPosCoreObject::GetInstanceFacet() {
  return FacetOf<ZEBIPLMClientCoreInstance>(SpecializedEntity().Get());
}

ZEBIPLMClientCoreConnection* PLMPosCoreObject::GetConnectionFacet() {
  return FacetOf<ZEBIPLMClientCoreConnection>(SpecializedEntity().Get());
}

// 1 and 0 survive a round trip through YNToFlag, but any other flag does not: 5 becomes empty
// text, which reads back as -1.
ZEBUnicodeString PLMPosCoreObject::FlagToYN(int iFlag) {
  switch (iFlag) {
    case 1:
      return "Y";
    case 0:
      return "N";
    default:
      return ZEBUnicodeString();
  }
}

int PLMPosCoreObject::YNToFlag(const ZEBUnicodeString& iText) {
  // Compare signals a match with 2, not 0 or true. Only the exact texts "Y" and "N" are tested
  // for, and everything else falls to -1.
  if (iText.Compare("Y") == 2) return 1;
  if (iText.Compare("N") == 2) return 0;
  return -1;
}
