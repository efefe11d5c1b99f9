// The base classes of the library's data extensions.
//
// An extension object is an extension of one client-core entity and holds nothing: every
// operation reaches its entity anew through the component runtime (its specialized-entity
// view, then the core entity under Quorvane_Key), reads or writes what it needs, and releases
// all it obtained before it returns.
//
// PLMPosCoreObject serves references and connections, PLMPosCoreInstanceObject instances. Both
// give their extensions:
// * attribute access as text: single-valued attributes of any type (GetAttributeString,
//   SetAttributeString), authorized values (ReadAuthorizedValue, WriteAuthorizedValue) and
//   yes/no flags ("Y" for 1, "N" for 0, unset otherwise: FlagToYN, YNToFlag);
// * the three operations of PLMIPosCoreObject (GetID, GetDescription, SetDescription);
// * the creation and navigation helpers that the security interfaces are built from.
#pragma once

#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBLists.h"
#include "platform/ZEBPLMClientCore.h"
#include "platform/ZEBString.h"

class PLMPosCoreRootObject : public ZEBBaseUnknown {
 public:
  PLMPosCoreRootObject() = default;
  ~PLMPosCoreRootObject() override;
};

class PLMPosCoreObject : public PLMPosCoreRootObject {
 public:
  PLMPosCoreObject() = default;
  ~PLMPosCoreObject() override;

  // PLMIPosCoreObject: "V_id" and "V_description". They return S_OK whatever the read or write
  // gave; a failed read shows as an empty text.
  HRESULT GetID(ZEBUnicodeString& oID);
  HRESULT GetDescription(ZEBUnicodeString& oText);
  HRESULT SetDescription(const ZEBUnicodeString& iText);

  // The value of a single-valued attribute as text. The text is emptied first; E_FAIL for an
  // entity that cannot be reached, an attribute its type does not declare, a multi-valued
  // attribute or one that holds no value; a failing type lookup's own result.
  HRESULT GetAttributeString(const ZEBString& iName, ZEBUnicodeString& oText);
  // Sets a single-valued attribute from text; an empty text clears it, without any type check.
  HRESULT SetAttributeString(const ZEBString& iName, const ZEBUnicodeString& iText);
  // The authorized value of an attribute as text; E_FAIL, text untouched, when the attribute
  // gives none. S_OK, text untouched, for an extension without an entity.
  HRESULT ReadAuthorizedValue(const ZEBString& iName, ZEBUnicodeString& oText);
  HRESULT WriteAuthorizedValue(const ZEBString& iName, const ZEBUnicodeString& iText);

  // This entity's client-core views by kind: a counted pointer the caller releases, or null
  // when the entity cannot be reached or is not of that kind.
  ZEBIPLMClientCoreReference* GetReferenceFacet();
  ZEBIPLMClientCoreInstance* GetInstanceFacet();
  ZEBIPLMClientCoreConnection* GetConnectionFacet();

  // 1 gives "Y", 0 gives "N", any other value an empty text.
  static ZEBUnicodeString FlagToYN(int iFlag);
  // "Y" gives 1, "N" gives 0 (letter case counts), any other text -1.
  static int YNToFlag(const ZEBUnicodeString& iText);

 protected:
  // This entity's specialized-entity view (counted), or null.
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> SpecializedEntity();
};

class PLMPosCoreInstanceObject : public PLMPosCoreObject {
 public:
  PLMPosCoreInstanceObject() = default;
  ~PLMPosCoreInstanceObject() override;
};
