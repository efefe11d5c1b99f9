// A probe into the extension base: a test interface whose operations call PLMPosCoreObject's
// members on the entity it is asked of. Bind it to a late type, ask an entity of that type for
// ICoreObjectProbe, and call the base's helpers exactly as an extension of the library would.
//
//   quorvane::testing::BindProbe<kConditionRef>();  // once, for entities of that late type
//   auto probe = ZEBCast<ICoreObjectProbe>(condition);
//   probe->ListInstancesAs(IID_PLMIPosCoreConditionInstance, list);
//
// The probe is one more extension of the entity's component, beside the library's own.
#pragma once

#include <atomic>
#include <string>

#include "core/PLMPosCoreObject.h"
#include "platform/ZEBComponentRuntime.h"
#include "registration/TieAdapter.h"

extern const IID IID_ICoreObjectProbe;

// clang-format off
#define ICoreObjectProbe_OPERATIONS(X) \
  X(GetAttributeString, (const ZEBString& iName, ZEBUnicodeString& oText), (iName, oText)) \
  X(SetAttributeString, (const ZEBString& iName, const ZEBUnicodeString& iText), (iName, iText)) \
  X(AggregateItems, (const ZEBListValZEBBaseUnknown_var& iItems, ZEBListValZEBBaseUnknown_var& oInstances), (iItems, oInstances)) \
  X(RemoveAggregatedItems, (const IID& iid, const ZEBListValZEBBaseUnknown_var& iInstances), (iid, iInstances)) \
  X(ListInstancesAs, (const IID& iid, ZEBListValZEBBaseUnknown_var& oList), (iid, oList)) \
  X(ListConnectionsAs, (const IID& iid, ZEBListValZEBBaseUnknown_var& oList), (iid, oList)) \
  X(ListUsingInstancesAs, (const IID& iid, ZEBListValZEBBaseUnknown_var& oList), (iid, oList)) \
  X(ListAggregatedReferencesAs, (const IID& iid, ZEBListValZEBBaseUnknown_var& oList), (iid, oList)) \
  X(GetInstanceOfAs, (const IID& iid, ZEBBaseUnknown_var& oHandle), (iid, oHandle)) \
  X(CreateConnectionUnder, (const ZEBString& iType, const ZEBListValZEBString& iNames, const ZEBListValZEBUnicodeString& iValues, const IID& iid, ZEBBaseUnknown_var& oHandle), (iType, iNames, iValues, iid, oHandle)) \
  X(CreateParentReference, (const ZEBString& iType, const ZEBListValZEBString& iNames, const ZEBListValZEBUnicodeString& iValues, const IID& iid, ZEBBaseUnknown_var& oHandle), (iType, iNames, iValues, iid, oHandle))
// clang-format on

class ICoreObjectProbe : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ICoreObjectProbe)
 public:
  ICoreObjectProbe_OPERATIONS(ZEB_PURE_OPERATION)
};

namespace quorvane::testing {

QUORVANE_DEFINE_TIE(ICoreObjectProbe)

// The probe's extension class for one late type.
template <const char* kLateType>
class CoreObjectProbe final : public PLMPosCoreObject {
 public:
  static const ZEBMetaClass* ClassMetaObject() noexcept {
    static std::atomic<const ZEBMetaClass*> cache{nullptr};
    if (const ZEBMetaClass* meta = cache.load()) return meta;
    const std::string name = std::string("CoreObjectProbe for ") + kLateType;
    cache = fct_RetrieveMetaObject(name.c_str(), TypeOfClass_DataExtension, nullptr, kLateType,
                                   "Tests", ZEB_METACLASS_REVISION);
    return cache;
  }
  static ZEBBaseUnknown* CreateObject() noexcept { return new CoreObjectProbe; }
  const ZEBMetaClass* GetMetaObject() const override { return ClassMetaObject(); }
};

// Binds the probe to a late type (once; later calls change nothing).
template <const char* kLateType>
void BindProbe() {
  static const ZEBFillDictionary entry(
      CoreObjectProbe<kLateType>::ClassMetaObject(), ICoreObjectProbe::MetaObject(),
      &TieFactory<TIE_ICoreObjectProbe<CoreObjectProbe<kLateType>>>, nullptr,
      ZEB_DICTIONARY_REVISION);
}

}  // namespace quorvane::testing
