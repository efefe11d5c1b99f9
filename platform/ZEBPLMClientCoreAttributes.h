// Attribute access on client-core entities: the attribute manager, authorized values and the
// walker over a connection's link collection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ZEBBinary.h"
#include "platform/ZEBPLMClientCore.h"
#include "platform/ZEBString.h"

// The client core's own record of an entity, and its record of an entity opened under one key
// registration: defined by the client core, opaque to its callers.
struct ZEBPLMClientCoreEntityData;
class ZEBPLMClientCoreOpenedEntity;

// A value of an attribute that has a fixed set of authorized values ("V_access" and the like).
class ZEB_PLATFORM_API ZEBPLMClientCoreAuthorizedValue {
 public:
  // Holds a reference on the owner while it lives.
  ZEBPLMClientCoreAuthorizedValue(ZEBIPLMClientCoreSpecializedEntity* iOwner,
                                  const ZEBUnicodeString& iAttributeName,
                                  const ZEBUnicodeString& iValue);
  ZEBPLMClientCoreAuthorizedValue(const ZEBPLMClientCoreAuthorizedValue& other);
  ZEBPLMClientCoreAuthorizedValue& operator=(const ZEBPLMClientCoreAuthorizedValue&) = delete;
  virtual ~ZEBPLMClientCoreAuthorizedValue();

  // Its allocator gives null (and nothing is constructed) when memory cannot be had.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;

  HRESULT GetValue(ZEBUnicodeString& oValue) const;
  const ZEBUnicodeString& AttributeName() const noexcept { return attribute_; }
  ZEBIPLMClientCoreSpecializedEntity* Owner() const noexcept { return owner_; }

 private:
  ZEBIPLMClientCoreSpecializedEntity* owner_;
  ZEBUnicodeString attribute_;
  ZEBUnicodeString value_;
};

// Typed access to the single-valued attributes of one entity under a modeler key. A manager is
// opened when it is made, through the registration that opens the entity's package for the key
// then (ZEBPLMClientCoreKeys.h). Every operation refuses a deleted entity (E_ZEB_ENTITY_DELETED)
// and, when the key was not registered for the package or that registration is gone since,
// reads and writes nothing with E_ACCESSDENIED. An attribute the type
// does not declare gives E_INVALIDARG; a typed access to an attribute of another type, a
// multi-valued attribute, or a value outside the attribute's authorized values gives E_FAIL and
// keeps the old value. A Get of an attribute that holds no value gives E_FAIL with the output
// untouched.
class ZEB_PLATFORM_API ZEBPLMClientCoreAttrMgr {
 public:
  // Both hold a reference on the entity while the manager lives.
  ZEBPLMClientCoreAttrMgr(ZEBIPLMClientCoreEntity* iEntity, const ZEBUnicodeString& iKey);
  ZEBPLMClientCoreAttrMgr(ZEBIPLMClientCoreSpecializedEntity* iEntity,
                          const ZEBUnicodeString& iKey);
  ZEBPLMClientCoreAttrMgr(const ZEBPLMClientCoreAttrMgr&) = delete;
  ZEBPLMClientCoreAttrMgr& operator=(const ZEBPLMClientCoreAttrMgr&) = delete;
  ~ZEBPLMClientCoreAttrMgr();

  HRESULT GetString(const ZEBString& iName, ZEBUnicodeString& oValue);
  HRESULT SetString(const ZEBString& iName, const ZEBUnicodeString& iValue);
  HRESULT GetInteger(const ZEBString& iName, int& oValue);
  HRESULT SetInteger(const ZEBString& iName, int iValue);
  HRESULT GetDouble(const ZEBString& iName, double& oValue);
  HRESULT SetDouble(const ZEBString& iName, double iValue);
  HRESULT GetBoolean(const ZEBString& iName, ZEBBoolean& oValue);
  HRESULT SetBoolean(const ZEBString& iName, ZEBBoolean iValue);
  HRESULT GetBinary(const ZEBString& iName, ZEBBinary& oValue);
  HRESULT SetBinary(const ZEBString& iName, const ZEBBinary& iValue);
  HRESULT GetDate(const ZEBString& iName, ZEBTime& oValue);
  HRESULT SetDate(const ZEBString& iName, const ZEBTime& iValue);

  // Clears the attribute, whatever its type or count of values.
  HRESULT Reset(const ZEBString& iName);
  // S_OK when the attribute holds a value, S_FALSE when it holds none.
  HRESULT IsValuated(const ZEBString& iName);
  // The attribute's value as an authorized value that the caller deletes; E_FAIL with null when
  // the attribute has no authorized values or holds no value.
  HRESULT GetAuthorizedValue(const ZEBString& iName, ZEBPLMClientCoreAuthorizedValue*& oValue);
  // The value must be for this attribute and this entity, and among the authorized values.
  HRESULT SetAuthorizedValue(const ZEBString& iName, const ZEBPLMClientCoreAuthorizedValue& iValue);

 private:
  void Open(const ZEBUnicodeString& iKey) noexcept;

  // What the manager resolved when it was made: its entity (counted), the client core's data of
  // it (null for an entity of no client core), and the entity as the registration it was opened
  // through opened it (null when none was, opening_ telling why).
  ZEBIPLMClientCoreSpecializedEntity* entity_ = nullptr;
  ZEBPLMClientCoreEntityData* node_ = nullptr;
  ZEBPLMClientCoreOpenedEntity* opened_ = nullptr;
  HRESULT opening_ = S_OK;
};

// Walks the targets of one link collection of a connection, as they were when it was made. It is
// opened when it is made, as an attribute manager is, and closes with that registration.
class ZEB_PLATFORM_API ZEBPLMClientCoreCnxCollectionMgr {
 public:
  ZEBPLMClientCoreCnxCollectionMgr(ZEBIPLMClientCoreSpecializedEntity* iConnection,
                                   const ZEBString& iCollection, const ZEBUnicodeString& iKey);
  ZEBPLMClientCoreCnxCollectionMgr(const ZEBPLMClientCoreCnxCollectionMgr&) = delete;
  ZEBPLMClientCoreCnxCollectionMgr& operator=(const ZEBPLMClientCoreCnxCollectionMgr&) = delete;
  ~ZEBPLMClientCoreCnxCollectionMgr();

  // The next target's view under iid: S_OK with the view, S_FALSE with null when the target has
  // no such view, E_FAIL when there is no next target. A refused key, a deleted connection, an
  // entity that is not a connection or an undeclared collection give their error at once; a
  // registration gone since gives E_ACCESSDENIED.
  HRESULT NextTarget(const IID& iid, void** oTarget);

 private:
  ZEBListPtr<ZEBBaseUnknown> targets_;
  int next_ = 1;
  HRESULT error_ = S_OK;
  // The entity as the registration it was opened through opened it.
  ZEBPLMClientCoreOpenedEntity* opened_ = nullptr;
};
