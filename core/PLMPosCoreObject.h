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
// * the creation and navigation helpers that the security interfaces are built from
//   (core/PLMPosCoreNavigation.cpp, which builds on the rest and is not used by it).
// What one family alone uses lives with that family (the grantees of an authorization in
// aci/Grantees.h, for one).
#pragma once

#include <vector>

#include "core/CreationAttributes.h"
#include "core/EntityList.h"
#include "core/ListFilter.h"
#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBLists.h"
#include "platform/ZEBPLMClientCore.h"
#include "platform/ZEBString.h"

namespace quorvane {
class CodeTable;
}  // namespace quorvane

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
  // gave, unless memory ran short for it (E_OUTOFMEMORY); a failed read shows as an empty text.
  HRESULT GetID(ZEBUnicodeString& oID);
  HRESULT GetDescription(ZEBUnicodeString& oText);
  HRESULT SetDescription(const ZEBUnicodeString& iText);

  // The value of a single-valued attribute as text. The text is emptied first; E_FAIL for an
  // entity that cannot be reached, an attribute its type does not declare, a multi-valued
  // attribute or one that holds no value; a failing type lookup's own result; E_OUTOFMEMORY when
  // memory ran short for any step.
  HRESULT GetAttributeString(const ZEBString& iName, ZEBUnicodeString& oText);
  // Sets a single-valued attribute from text; an empty text clears it, without any type check.
  HRESULT SetAttributeString(const ZEBString& iName, const ZEBUnicodeString& iText);
  // The authorized value of an attribute as text; E_FAIL, text untouched, when the attribute
  // gives none, E_OUTOFMEMORY when memory ran short for it. S_OK, text untouched, for an
  // extension without an entity.
  HRESULT ReadAuthorizedValue(const ZEBString& iName, ZEBUnicodeString& oText);
  HRESULT WriteAuthorizedValue(const ZEBString& iName, const ZEBUnicodeString& iText);

  // A code held as an authorized value (core/CodeTable.h). ReadCode always writes the code: S_OK
  // for a name of the table, E_FAIL with -1 for anything else (unset included). WriteCode writes
  // the code's name, "Undefined" outside the table; S_OK whatever the write gave. Both answer
  // E_OUTOFMEMORY when memory ran short for the read or the write.
  HRESULT ReadCode(const ZEBString& iName, const quorvane::CodeTable& iTable, int& oCode);
  HRESULT WriteCode(const ZEBString& iName, const quorvane::CodeTable& iTable, int iCode);
  // A yes/no flag held as "Y" or "N": ReadFlag always writes 1, 0 or -1 (anything else, unset
  // included); WriteFlag writes FlagToYN of the flag, so a flag other than 1 or 0 clears the
  // attribute. Both return S_OK whatever the client core gave, unless memory ran short
  // (E_OUTOFMEMORY).
  HRESULT ReadFlag(const ZEBString& iName, int& oFlag);
  HRESULT WriteFlag(const ZEBString& iName, int iFlag);

  // This entity's specialized-entity view (counted), or null.
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> SpecializedEntity();
  // This entity's client-core views by kind: a counted pointer the caller releases, or null
  // when the entity cannot be reached or is not of that kind.
  ZEBIPLMClientCoreReference* GetReferenceFacet();
  ZEBIPLMClientCoreInstance* GetInstanceFacet();
  ZEBIPLMClientCoreConnection* GetConnectionFacet();

  // ---- creation and navigation ----
  // Every walk below runs from the last element of the client core's list to the first, so
  // lists come out in the reverse of the client core's order. Entities are handed back as the
  // requested interface (iid); one that does not answer it counts as not found.

  // Makes, under this reference, an instance of each item that answers PLMIPosCoreObject and is
  // a client-core entity, named after the item's identifier ("V_id", read under the library's
  // key) with "_Instance" appended, from the last item to the first; oInstances receives each
  // new instance (its base interface). E_FAIL, nothing made, when this entity is not a
  // reference; E_OUTOFMEMORY when memory ran short for naming an instance it made (the instance
  // stays, in oInstances) or for reading an item's identifier (the walk stops there).
  HRESULT AggregateItems(const ZEBListValZEBBaseUnknown_var& iItems,
                         ZEBListValZEBBaseUnknown_var& oInstances);
  // Deletes, through the current transaction, every instance under this reference whose view
  // under iid is held in iInstances. Without a current transaction nothing is deleted. S_OK;
  // E_OUTOFMEMORY, nothing deleted, when memory ran short for the walk or the deletion.
  HRESULT RemoveAggregatedItems(const IID& iid, const ZEBListValZEBBaseUnknown_var& iInstances);
  // The instances under this reference, its connections, and the instances of it wherever they
  // are aggregated, as iid, from the last to the first; those the filter keeps. The list is
  // emptied first. S_OK; E_OUTOFMEMORY, the list empty, when memory ran short for the walk.
  HRESULT ListInstancesAs(const IID& iid, ZEBListValZEBBaseUnknown_var& oList,
                          quorvane::ViewFilter iFilter = {});
  HRESULT ListConnectionsAs(const IID& iid, ZEBListValZEBBaseUnknown_var& oList,
                            quorvane::ViewFilter iFilter = {});
  HRESULT ListUsingInstancesAs(const IID& iid, ZEBListValZEBBaseUnknown_var& oList,
                               quorvane::ViewFilter iFilter = {});
  // For each instance under this reference, the reference it instantiates, as iid (a reference
  // placed twice is listed twice). S_OK; E_OUTOFMEMORY, the list empty, as above.
  HRESULT ListAggregatedReferencesAs(const IID& iid, ZEBListValZEBBaseUnknown_var& oList);
  // The reference this instance instantiates, as iid: S_OK, or E_FAIL with a null handle.
  HRESULT GetInstanceOfAs(const IID& iid, ZEBBaseUnknown_var& oHandle);
  // The reference this instance is aggregated under, or this connection is made under (its
  // base view); null for a reference, a deleted entity or one that cannot be reached.
  ZEBBaseUnknown_var GetOwnerReference();
  // The instances under this reference in the client core's order, each with the reference it
  // instantiates (null where it gives none); empty for an entity that is not a reference.
  // E_OUTOFMEMORY when memory ran short for the walk.
  HRESULT ListAggregatedInstances(std::vector<quorvane::AggregatedInstance>& oInstances);
  // A new connection of the PLM type under this reference, with the attribute values applied,
  // as iid: S_OK when one was made and answers iid, else E_FAIL; E_OUTOFMEMORY, the handle set,
  // when memory ran short for applying the values, and, nothing made, for making it. When nothing
  // is made the handle keeps what the caller put in it.
  HRESULT CreateConnectionUnder(const ZEBString& iType, const ZEBListValZEBString& iNames,
                                const ZEBListValZEBUnicodeString& iValues, const IID& iid,
                                ZEBBaseUnknown_var& oHandle);
  // A new reference of the PLM type, with the attribute values applied and, under it, an
  // instance of this entity named after the new reference's "PLM_ExternalID" with "_Instance"
  // appended; returned as iid like CreateConnectionUnder (E_OUTOFMEMORY also when memory ran
  // short for placing that instance). Names without "PLM_ExternalID", or an
  // entity that is not a live reference (an instance, a connection, a deleted entity), give
  // E_FAIL and nothing is made.
  HRESULT CreateParentReference(const ZEBString& iType, const ZEBListValZEBString& iNames,
                                const ZEBListValZEBUnicodeString& iValues, const IID& iid,
                                ZEBBaseUnknown_var& oHandle);
  // The children of this reference with the listing option (ZEBListInstances,
  // ZEBListConnections), appended after the list is emptied; each holds a reference that the
  // caller releases. Nothing for an entity that is not a reference. S_OK; E_OUTOFMEMORY, nothing
  // appended, when memory ran short for the list.
  HRESULT ListChildEntities(ZEBListPtrZEBIPLMClientCoreSpecializedEntity& oEntities,
                            const int& iOption);

  // A new reference of the PLM type with the attribute values applied, as iid: S_OK, or E_FAIL
  // with a null handle (no such type, nothing made, or it does not answer iid); E_OUTOFMEMORY, the
  // handle set, when memory ran short for applying the values, and, null, for making it.
  static HRESULT CreateReferenceOfType(const ZEBString& iType, const ZEBListValZEBString& iNames,
                                       const ZEBListValZEBUnicodeString& iValues, const IID& iid,
                                       ZEBBaseUnknown_var& oHandle);
  // The same with the values of a braced list, none copied.
  static HRESULT CreateReferenceOfType(const ZEBString& iType,
                                       quorvane::CreationAttributeList iAttributes, const IID& iid,
                                       ZEBBaseUnknown_var& oHandle);
  // names[i] = values[i] on a new entity: empty values reset, other values are written by the
  // attribute's type, undeclared names are skipped. S_OK; E_INVALIDARG, nothing written, for a
  // null entity or fewer values than names; E_OUTOFMEMORY, nothing written, when memory ran short
  // for reaching the entity.
  static HRESULT ApplyCreationAttributes(ZEBIPLMClientCoreSpecializedEntity* iEntity,
                                         const ZEBListValZEBString& iNames,
                                         const ZEBListValZEBUnicodeString& iValues);

  // Deletes the entities through the current transaction, in one call; without a current
  // transaction, or with nothing to delete, nothing happens. S_OK; E_OUTOFMEMORY when memory ran
  // short for the deletion, which then deleted nothing.
  static HRESULT DeleteInCurrentTransaction(const quorvane::OwnedEntities& iEntities);

  // 1 gives "Y", 0 gives "N", any other value an empty text.
  static ZEBUnicodeString FlagToYN(int iFlag);
  // "Y" gives 1, "N" gives 0 (letter case counts), any other text -1.
  static int YNToFlag(const ZEBUnicodeString& iText);
};

class PLMPosCoreInstanceObject : public PLMPosCoreObject {
 public:
  PLMPosCoreInstanceObject() = default;
  ~PLMPosCoreInstanceObject() override;
};
