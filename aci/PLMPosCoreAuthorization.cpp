#include "aci/PLMPosCoreAuthorization.h"

#include <cstdint>
#include <utility>

#include "aci/Grantees.h"
#include "core/CodeTable.h"
#include "core/OutOfMemory.h"
#include "core/QuorvaneCodes.h"
#include "core/QuorvaneKey.h"
#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosPeopleOrganization.h"

using quorvane::GranteeIdentities;
using quorvane::GranteeIdentity;

namespace {

constexpr quorvane::CodeTable kPrivilegeCodes(quorvane::kPrivilegeNames);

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
  GranteeIdentities seen;
  if (seen.AddLinked(*this, static_cast<std::size_t>(iGrantees.Size())) == E_OUTOFMEMORY) {
    return E_OUTOFMEMORY;
  }
  ZEBListValZEBBaseUnknown_var fresh;
  fresh.Reserve(iGrantees.Size());
  for (int position = iGrantees.Size(); position >= 1; --position) {
    const auto grantee = ZEBCast<PLMIPosObject>(iGrantees[position]);
    if (!grantee) continue;
    // What is seen grows with the walk, so a grantee given twice is linked once.
    const HRESULT added = seen.Add(*grantee.Get());
    if (added == E_OUTOFMEMORY) return E_OUTOFMEMORY;  // nothing linked yet
    if (added == S_OK) fresh.Append(grantee);
  }
  // Both walks go backwards: the new grantees are linked in the order of the given list.
  return quorvane::LinkGrantees(*this, fresh);
}

HRESULT PLMPosCoreAuthorization::AddGrantee(const ZEBBaseUnknown_var& iGrantee) {
  const auto grantee = ZEBCast<PLMIPosObject>(iGrantee);
  if (!grantee) return E_INVALIDARG;
  GranteeIdentities linked;
  if (linked.AddLinked(*this, 1) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  const HRESULT added = linked.Add(*grantee.Get());
  if (added != S_OK) return added;  // S_FALSE: one of its identity is linked
  ZEBListValZEBBaseUnknown_var one;
  one.Append(iGrantee);
  return quorvane::LinkGrantees(*this, one);
}

HRESULT PLMPosCoreAuthorization::RemoveGrantee(const ZEBBaseUnknown_var& iGrantee) {
  const auto grantee = ZEBCast<PLMIPosObject>(iGrantee);
  if (!grantee) return S_OK;
  ZEBUnicodeString givenText;
  GranteeIdentity given;
  if (given.Read(*grantee.Get(), givenText) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  const auto connection = ZEBVar<ZEBIPLMClientCoreConnection>::Attach(GetConnectionFacet());
  if (!connection) return S_OK;
  const ZEBUnicodeString collection(quorvane::kGranteesCollection);
  int count = 0;
  if (FAILED(connection->CountTargets(collection, Quorvane_Key, count))) return S_OK;
  // The collection removes one position at a time; from the last position, the positions still
  // to be visited stay valid, and the client core's collection moves each target at most once.
  ZEBUnicodeString text;  // each target's identifier, read into one text
  for (int position = count; position >= 1; --position) {
    ZEBVar<ZEBILinkableObject> target;
    connection->GetTarget(collection, position, Quorvane_Key, target.Put());
    const auto linked = GranteeOf(target.Get());
    if (!linked) continue;
    GranteeIdentity identity;
    if (identity.Read(*linked.Get(), text) == E_OUTOFMEMORY)
      return E_OUTOFMEMORY;  // those removed stay removed
    if (identity == given) connection->RemoveTarget(collection, position, Quorvane_Key);
  }
  return S_OK;
}
