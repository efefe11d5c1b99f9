#include "aci/PLMPosCoreAuthorization.h"

#include <cstdint>
#include <utility>

#include "aci/Grantees.h"
#include "core/CodeTable.h"
#include "core/EntityIdentity.h"
#include "core/OutOfMemory.h"
#include "core/QuorvaneCodes.h"
#include "core/QuorvaneKey.h"
#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosPeopleOrganization.h"

using quorvane::EntityIdentities;
using quorvane::EntityIdentity;

namespace {

constexpr quorvane::CodeTable kPrivilegeCodes(quorvane::kPrivilegeNames);

EntityIdentity IdentityOf(const ZEBVar<PLMIPosObject>& grantee) {
  return EntityIdentity::Of(grantee, &PLMIPosObject::GetIdentifier);
}

// The identities of the grantees linked now; E_OUTOFMEMORY when memory ran short for them.
HRESULT LinkedIdentities(PLMPosCoreObject& authorization, EntityIdentities& oIdentities) {
  ZEBListValZEBBaseUnknown_var linked;
  if (quorvane::ListGranteesAs(authorization, IID_PLMIPosGrantee, linked) == E_OUTOFMEMORY) {
    return E_OUTOFMEMORY;
  }
  oIdentities.reserve(static_cast<std::size_t>(linked.Size()));
  for (int position = linked.Size(); position >= 1; --position) {
    if (const auto grantee = ZEBCast<PLMIPosObject>(linked[position])) {
      EntityIdentity identity = IdentityOf(grantee);
      if (identity.OutOfMemory()) return E_OUTOFMEMORY;
      oIdentities.insert(std::move(identity));
    }
  }
  return S_OK;
}

// The grantee a link collection's target is, as PLMIPosObject, or null.
ZEBVar<PLMIPosObject> GranteeOf(ZEBILinkableObject* target) {
  if (!target) return nullptr;
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> entity;
  target->GetLinkedEntity(entity.Put());
  return ZEBCast<PLMIPosObject>(entity);
}

}  // namespace

HRESULT PLMPosCoreAuthorization::GetAuthACI(PLMIPosCoreAuthACI_var& oAuthACI) {
  // A connection is made under exactly one reference; only without it is there nothing to say.
  if (const ZEBBaseUnknown_var owner = GetOwnerReference()) oAuthACI.CastTo(owner);
  return S_OK;
}

HRESULT PLMPosCoreAuthorization::GetPrivilege(int& oPrivilege) {
  return ReadCode("V_privilege", kPrivilegeCodes, oPrivilege);
}

HRESULT PLMPosCoreAuthorization::GetExpiration(ZEBTime& oExpiration) {
  ZEBUnicodeString text;
  const HRESULT read = GetAttributeString("V_expiration", text);  // empty when unset or unreadable
  std::int64_t seconds = 0;  // no number reads as the count 0: no expiration
  text.ConvertToNum(&seconds, "%I64d");
  oExpiration.Settime_t(seconds);
  return quorvane::OnlyOutOfMemory(read);
}

HRESULT PLMPosCoreAuthorization::SetPrivilege(const int& iPrivilege) {
  return WriteCode("V_privilege", kPrivilegeCodes, iPrivilege);
}

HRESULT PLMPosCoreAuthorization::SetExpiration(const ZEBTime& iExpiration) {
  ZEBUnicodeString text;
  if (text.BuildFromNum(iExpiration.Gettime_t(), "%I64d") == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  return quorvane::OnlyOutOfMemory(SetAttributeString("V_expiration", text));
}

HRESULT PLMPosCoreAuthorization::ListGrantees(ZEBListValZEBBaseUnknown_var& oGrantees) {
  return quorvane::ListGranteesAs(*this, IID_PLMIPosGrantee, oGrantees);
}

HRESULT PLMPosCoreAuthorization::AddGrantees(const ZEBListValZEBBaseUnknown_var& iGrantees) {
  EntityIdentities seen;
  if (LinkedIdentities(*this, seen) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  ZEBListValZEBBaseUnknown_var fresh;
  for (int position = iGrantees.Size(); position >= 1; --position) {
    const auto grantee = ZEBCast<PLMIPosObject>(iGrantees[position]);
    if (!grantee) continue;
    EntityIdentity identity = IdentityOf(grantee);
    if (identity.OutOfMemory()) return E_OUTOFMEMORY;  // nothing linked yet
    // What is seen grows with the walk, so a grantee given twice is linked once.
    if (seen.insert(std::move(identity)).second) fresh.Append(grantee);
  }
  // Both walks go backwards: the new grantees are linked in the order of the given list.
  return quorvane::LinkGrantees(*this, fresh);
}

HRESULT PLMPosCoreAuthorization::AddGrantee(const ZEBBaseUnknown_var& iGrantee) {
  const auto grantee = ZEBCast<PLMIPosObject>(iGrantee);
  if (!grantee) return E_INVALIDARG;
  EntityIdentities linked;
  const EntityIdentity identity = IdentityOf(grantee);
  if (identity.OutOfMemory() || LinkedIdentities(*this, linked) == E_OUTOFMEMORY) {
    return E_OUTOFMEMORY;
  }
  if (linked.count(identity) != 0) return S_FALSE;
  ZEBListValZEBBaseUnknown_var one;
  one.Append(iGrantee);
  return quorvane::LinkGrantees(*this, one);
}

HRESULT PLMPosCoreAuthorization::RemoveGrantee(const ZEBBaseUnknown_var& iGrantee) {
  const auto grantee = ZEBCast<PLMIPosObject>(iGrantee);
  if (!grantee) return S_OK;
  const EntityIdentity given = IdentityOf(grantee);
  if (given.OutOfMemory()) return E_OUTOFMEMORY;
  const auto connection = ZEBVar<ZEBIPLMClientCoreConnection>::Attach(GetConnectionFacet());
  if (!connection) return S_OK;
  const ZEBUnicodeString collection(quorvane::kGranteesCollection);
  int count = 0;
  if (FAILED(connection->CountTargets(collection, Quorvane_Key, count))) return S_OK;
  // The collection removes one position at a time; from the last position, the positions still
  // to be visited stay valid.
  for (int position = count; position >= 1; --position) {
    ZEBVar<ZEBILinkableObject> target;
    connection->GetTarget(collection, position, Quorvane_Key, target.Put());
    const auto linked = GranteeOf(target.Get());
    if (!linked) continue;
    const EntityIdentity identity = IdentityOf(linked);
    if (identity.OutOfMemory()) return E_OUTOFMEMORY;  // those removed stay removed
    if (identity == given) connection->RemoveTarget(collection, position, Quorvane_Key);
  }
  return S_OK;
}
