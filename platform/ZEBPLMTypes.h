// PLM types, knowledge types and the creation services of the client core.
#pragma once

#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBPLMClientCore.h"
#include "platform/ZEBString.h"

ZEB_PLATFORM_API extern const IID IID_ZEBIAdpType;
ZEB_PLATFORM_API extern const IID IID_ZEBIType;
ZEB_PLATFORM_API extern const IID IID_ZEBPLMType;
ZEB_PLATFORM_API extern const IID IID_ZEBPLMAttribute;

// The type codes of attributes; a data model may hold other codes, which typed access refuses.
enum AttrTypes : int {
  ZEBAttrString = 0,
  ZEBAttrInteger = 1,
  ZEBAttrBinary = 2,
  ZEBAttrReal = 3,
  ZEBAttrDate = 4,
  ZEBAttrBoolean = 5,
};

// Lookup options of ZEBPLMType::GetAttribute: the type's own attributes, or those it inherits
// too.
inline constexpr int ZEBAttributeLookupOwn = 0;
inline constexpr int ZEBAttributeLookupInherited = 64;

// The type of an entity, as the entity gives it.
class ZEB_PLATFORM_API ZEBIAdpType : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ZEBIAdpType)
 public:
  virtual HRESULT GetTypeName(ZEBString& oName) = 0;
};

class ZEB_PLATFORM_API ZEBPLMAttribute : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ZEBPLMAttribute)
 public:
  // S_OK for a multi-valued attribute, S_FALSE for a single-valued one.
  virtual HRESULT IsMultiValuated() = 0;
  virtual HRESULT GetAttributeType(AttrTypes& oType) = 0;
};

// A PLM type: its attributes.
class ZEB_PLATFORM_API ZEBPLMType : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ZEBPLMType)
 public:
  // The PLM type of an entity's type; E_INVALIDARG with null for a null type.
  static HRESULT GetPLMTypeFromAdpType(ZEBIAdpType* iType, ZEBPLMType*& oPLMType);
  // S_OK with the attribute when the type declares it (iOption: see above); E_FAIL with null
  // otherwise.
  virtual HRESULT GetAttribute(int iOption, const ZEBString& iName,
                               ZEBPLMAttribute*& oAttribute) = 0;
  virtual HRESULT GetTypeName(ZEBString& oName) = 0;
};

// A knowledge type: what the creation services make entities from.
class ZEB_PLATFORM_API ZEBIType : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ZEBIType)
 public:
  virtual HRESULT GetTypeName(ZEBString& oName) = 0;
};
using ZEBIType_var = ZEBVar<ZEBIType>;

class ZEB_PLATFORM_API ZEBCkePLMNavPublicServices {
 public:
  // The knowledge type of that name in the current session; E_FAIL and a null handle when
  // there is none.
  static HRESULT RetrieveKnowledgeType(const ZEBString& iTypeName, ZEBIType_var& oType);
};

// Creation environments and extra creation parameters: opaque here. A creation given either is
// refused with E_INVALIDARG.
class ZEBPLMCreationEnvironment;
class ZEBPLMCreationParameters;

// Creation services. Each checks the key against the package of the new entity's type (and of
// the parent it changes) and gives E_ACCESSDENIED with no entity made when it is not
// registered; a null or deleted parent, a parent that is not one of this client core's
// references, or a type of the wrong kind give E_INVALIDARG. The new entity belongs to the
// current session; a transaction given must be the current one.
class ZEB_PLATFORM_API ZEBCkePLMCoreServices {
 public:
  static HRESULT CreateReferenceFromType(ZEBIType* iType, ZEBPLMCreationEnvironment* iEnvironment,
                                         const ZEBUnicodeString& iKey,
                                         ZEBIPLMClientCoreSpecializedEntity*& oReference,
                                         ZEBIPLMClientCoreTransaction* iTransaction, int iFlags);
  static HRESULT CreateConnectionFromType(ZEBIType* iType, ZEBPLMCreationEnvironment* iEnvironment,
                                          const ZEBUnicodeString& iKey,
                                          ZEBIPLMClientCoreReference* iParent,
                                          ZEBIPLMClientCoreSpecializedEntity*& oConnection,
                                          ZEBIPLMClientCoreTransaction* iTransaction);
  // An instance of iReference under iParent. Its type is iInstanceType, or, when that handle is
  // empty, the instance type that the reference's type names.
  static HRESULT CreateInstanceFromType(
      ZEBPLMCreationEnvironment* iEnvironment, const ZEBUnicodeString& iKey,
      ZEBIPLMClientCoreReference* iParent, ZEBIPLMClientCoreSpecializedEntity* iReference,
      ZEBIPLMClientCoreSpecializedEntity*& oInstance, ZEBIPLMClientCoreTransaction* iTransaction,
      const ZEBIType_var& iInstanceType, ZEBPLMCreationParameters* iParameters, int iFlags,
      int iMoreFlags, int* oFlags);
};
