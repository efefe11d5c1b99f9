// The PLM client core's entities, as the library sees them.
//
// An entity of the client core is two components:
// * its specialized entity, of the entity's late type ("PCCMemPLMPosAuthACIRef", ...): the
//   object callers hold. Its own interfaces are ZEBIPLMClientCoreSpecializedEntity and
//   ZEBILinkableObject; the interface dictionary adds the extensions of its late type.
// * its core entity, reached only through GetCoreEntity under a modeler key: the
//   ZEBIPLMClientCoreEntity view and, by the entity's kind, exactly one of
//   ZEBIPLMClientCoreReference, ZEBIPLMClientCoreInstance or ZEBIPLMClientCoreConnection.
//   The entity has one core entity per key registration that opened one (ZEBPLMClientCoreKeys.h),
//   made on the first request and kept for the entity's life: asking again gives the same one.
//   A core entity is an identity of its own but is counted with its entity (a reference on it
//   holds the entity) and goes with it. Once its registration is gone, every call of it fails
//   with E_ACCESSDENIED.
// Every pointer handed out holds a reference that the receiver releases; lists of entities hold
// one reference per element.
//
// An entity deleted through the transaction leaves every list of the client core at once (its
// parent's children, its reference's instances, every link collection). A deleted reference takes
// the instances and connections under it and its instances elsewhere with it. Its objects live
// until their last reference goes; their operations then fail with E_ZEB_ENTITY_DELETED.
//
// The client core's entities and services are used from one thread at a time (the component
// runtime's counting and queries may come from any thread).
#pragma once

#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBLists.h"
#include "platform/ZEBString.h"

class ZEBIPLMClientCoreEntity;
class ZEBIPLMClientCoreSpecializedEntity;
class ZEBILinkableObject;
class ZEBIAdpType;
class ZEBPLMClientCoreAuthorizedValue;

using ZEBListPtrZEBIPLMClientCoreSpecializedEntity = ZEBListPtr<ZEBIPLMClientCoreSpecializedEntity>;

ZEB_PLATFORM_API extern const IID IID_ZEBIPLMClientCoreSpecializedEntity;
ZEB_PLATFORM_API extern const IID IID_ZEBIPLMClientCoreEntity;
ZEB_PLATFORM_API extern const IID IID_ZEBIPLMClientCoreReference;
ZEB_PLATFORM_API extern const IID IID_ZEBIPLMClientCoreInstance;
ZEB_PLATFORM_API extern const IID IID_ZEBIPLMClientCoreConnection;
ZEB_PLATFORM_API extern const IID IID_ZEBILinkableObject;
ZEB_PLATFORM_API extern const IID IID_ZEBIPLMClientCoreTransaction;

class ZEB_PLATFORM_API ZEBIPLMClientCoreSpecializedEntity : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ZEBIPLMClientCoreSpecializedEntity)
 public:
  // The core entity opened through the oldest live registration of the key for the entity's
  // package; E_ACCESSDENIED with null for a key not registered for it.
  virtual HRESULT GetCoreEntity(const ZEBUnicodeString& iKey, ZEBIPLMClientCoreEntity*& oCore) = 0;
  // The entity's view under an interface; E_NOINTERFACE with null when it has none.
  virtual HRESULT GetView(const IID& iid, void** oView) = 0;
};

// Listing selectors of ZEBIPLMClientCoreReference::ListAggregated.
inline constexpr int ZEBListDirectChildren = 1;  // depth: the reference's own children
inline constexpr int ZEBListInstances = 1;       // kinds: the instances under the reference
inline constexpr int ZEBListConnections = 4;     // kinds: the connections under the reference
inline constexpr int ZEBListNoFilter = 0;

class ZEB_PLATFORM_API ZEBIPLMClientCoreEntity : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ZEBIPLMClientCoreEntity)
 public:
  virtual HRESULT GetEntityType(ZEBIAdpType*& oType) = 0;
  // Changes the entity's usage ("V_usage") and nature ("V_nature", an authorized value); the
  // context text is for the client core's journal and may be empty. Usage cannot be written
  // through an attribute manager.
  virtual HRESULT SetUsage(const ZEBUnicodeString& iContext, const ZEBUnicodeString& iUsage,
                           const ZEBPLMClientCoreAuthorizedValue& iNature) = 0;
  virtual HRESULT GetSpecializedEntity(ZEBIPLMClientCoreSpecializedEntity*& oEntity) = 0;
};

class ZEB_PLATFORM_API ZEBIPLMClientCoreReference : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ZEBIPLMClientCoreReference)
 public:
  // Appends the reference's children in the order they were made: iDepth must be
  // ZEBListDirectChildren, iKinds a mask of ZEBListInstances and ZEBListConnections, iFilter
  // ZEBListNoFilter (E_INVALIDARG otherwise, nothing appended).
  virtual HRESULT ListAggregated(ZEBListPtrZEBIPLMClientCoreSpecializedEntity& oEntities,
                                 const int& iDepth, const int& iKinds, const int& iFilter) = 0;
  // Appends the instances of this reference, wherever they are aggregated, in the order they
  // were made.
  virtual HRESULT ListUsingInstances(ZEBListPtrZEBIPLMClientCoreSpecializedEntity& oInstances) = 0;
};

class ZEB_PLATFORM_API ZEBIPLMClientCoreInstance : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ZEBIPLMClientCoreInstance)
 public:
  // The reference this instance instantiates.
  virtual HRESULT GetInstanceOf(ZEBIPLMClientCoreSpecializedEntity*& oReference) = 0;
  // The reference this instance is aggregated under; E_ZEB_ENTITY_DELETED with null when the
  // instance or that reference is deleted.
  virtual HRESULT GetAggregatingReference(ZEBIPLMClientCoreSpecializedEntity*& oReference) = 0;
};

// The named link collections of a connection ("V_grantees"): ordered, duplicates allowed,
// positions from 1. The collection must be one that the connection's type declares, and the key
// given one registered for the connection's package (as the view's own key is while it is open).
class ZEB_PLATFORM_API ZEBIPLMClientCoreConnection : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ZEBIPLMClientCoreConnection)
 public:
  virtual HRESULT CountTargets(const ZEBUnicodeString& iCollection, const ZEBUnicodeString& iKey,
                               int& oCount) = 0;
  virtual HRESULT GetTarget(const ZEBUnicodeString& iCollection, int iPosition,
                            const ZEBUnicodeString& iKey, ZEBILinkableObject*& oTarget) = 0;
  virtual HRESULT RemoveTarget(const ZEBUnicodeString& iCollection, int iPosition,
                               const ZEBUnicodeString& iKey) = 0;
  // Inserts the target at iPosition (1 to count + 1); 0 appends it.
  virtual HRESULT AddTarget(const ZEBUnicodeString& iCollection, ZEBILinkableObject* iTarget,
                            int iPosition, const ZEBUnicodeString& iKey) = 0;
  // The reference this connection is made under; E_ZEB_ENTITY_DELETED with null when the
  // connection or that reference is deleted.
  virtual HRESULT GetOwnerReference(ZEBIPLMClientCoreSpecializedEntity*& oReference) = 0;
};

// What a link collection can hold: an entity of the client core.
class ZEB_PLATFORM_API ZEBILinkableObject : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ZEBILinkableObject)
 public:
  virtual HRESULT GetLinkedEntity(ZEBIPLMClientCoreSpecializedEntity*& oEntity) = 0;
};

class ZEB_PLATFORM_API ZEBIPLMClientCoreTransaction : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ZEBIPLMClientCoreTransaction)
 public:
  // Deletes the entities in one step (see above). Entities deleted already, or listed twice,
  // count once; E_INVALIDARG, nothing deleted, when one is not an entity of this session.
  virtual HRESULT DeleteEntities(const ZEBListPtrZEBIPLMClientCoreSpecializedEntity& iEntities) = 0;
};

class ZEB_PLATFORM_API ZEBPLMClientCore {
 public:
  // The current transaction, or E_FAIL and null when there is none.
  static HRESULT GetCurrent(ZEBIPLMClientCoreTransaction*& oTransaction);
};
