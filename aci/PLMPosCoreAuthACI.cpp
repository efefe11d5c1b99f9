/*
 * Keeps two sorts of children under an authorization ACI: members are references aggregated under
 * it, authorizations are connections made under it. Members go in through the ACL's AddItem
 * whatever their kind; the interface asked for, project or organization, sorts them only when they
 * are listed or removed. Removing members or authorizations first walks them all, collecting the
 * matches by identity, and then deletes these in one call, so memory running short during the walk
 * leaves everything in place.
 */
#include "aci/PLMPosCoreAuthACI.h"

#include "core/CreationAttributes.h"
#include "core/EntityAttributes.h"
#include "core/EntityIdentity.h"
#include "core/ListFilter.h"
#include "core/OutOfMemory.h"
#include "platform/PLMIPosCoreAuthorization.h"
#include "platform/PLMIPosCoreObject.h"
#include "platform/PLMIPosPeopleOrganization.h"

using quorvane::EntityIdentity;

namespace {

// Deletes, through the current transaction in one call, every instance under the ACI of a
// member reference that answers I and has the given member's identity (core/EntityIdentity.h):
// its identifier through I (GetIdentifier) against the given one's GetID. E_INVALIDARG, nothing
// done, when the given member does not answer PLMIPosCoreObject; E_OUTOFMEMORY, nothing deleted,
// when memory ran short for a step; S_OK otherwise.
template <class I>
HRESULT RemoveMembersAs(PLMPosCoreObject& self, const ZEBBaseUnknown_var& iMember) {
  const auto member = ZEBCast<PLMIPosCoreObject>(iMember);
  if (!member) return E_INVALIDARG;
  // Matching goes by identity, unlike the ACL's RemoveItem, which compares the entity itself:
  // another entity with the same non-empty identifier is removed too.
  const auto wanted = EntityIdentity::Of(member, &PLMIPosCoreObject::GetID);
  std::vector<quorvane::AggregatedInstance> instances;
  if (wanted.OutOfMemory() || self.ListAggregatedInstances(instances) == E_OUTOFMEMORY) {
    return E_OUTOFMEMORY;
  }
  quorvane::OwnedEntities doomed;
  for (auto entry = instances.rbegin(); entry != instances.rend(); ++entry) {
    if (!entry->reference) continue;
    // Removing a project passes over a reference that answers only PLMIPosOrganization, even when
    // its identifier equals the wanted one.
    const ZEBVar<I> view = ZEBCast<I>(entry->reference);
    if (!view) continue;
    const auto identity = EntityIdentity::Of(view, &I::GetIdentifier);
    if (identity.OutOfMemory()) return E_OUTOFMEMORY;
    if (identity == wanted) doomed.Add(entry->instance.Get());
  }
  return PLMPosCoreObject::DeleteInCurrentTransaction(doomed);
}

}  // namespace

HRESULT PLMPosCoreAuthACI::ListAuthorizations(ZEBListValZEBBaseUnknown_var& oAuthorizations,
                                              const int& iPrivilege) {
  const quorvane::CodeFilter privilegeIs(iPrivilege, &PLMIPosCoreAuthorization::GetPrivilege);
  return quorvane::OnlyOutOfMemory(
      ListConnectionsAs(IID_PLMIPosCoreAuthorization, oAuthorizations, privilegeIs));
}

HRESULT PLMPosCoreAuthACI::CreateAuthorization(PLMIPosCoreAuthorization_var& oAuthorization) {
  ZEBUnicodeString id;
  if (GetID(id) == E_OUTOFMEMORY) return E_OUTOFMEMORY;  // nothing made
  const quorvane::CreationAttributes attributes = {{quorvane::kExternalIdAttribute, id}};
  ZEBBaseUnknown_var made;
  // The result and the handle are judged apart: a connection can exist although memory ran short
  // for its identifier. So whether one was made decides if the caller's handle is set, and the
  // result is passed on beside it.
  const HRESULT created =
      CreateConnectionUnder("PLMPosAuthorizationCnx", attributes.Names(), attributes.Values(),
                            IID_PLMIPosCoreAuthorization, made);
  // The handle keeps what the caller put in it.
  if (!made) return quorvane::OutOfMemoryOr(created, E_FAIL);
  oAuthorization.CastTo(made);
  return created;  // E_OUTOFMEMORY for one made without its identifier
}

HRESULT PLMPosCoreAuthACI::RemoveAuthorization(const PLMIPosCoreAuthorization_var& iAuthorization) {
  if (!iAuthorization) return E_INVALIDARG;
  const auto given = EntityIdentity::Of(iAuthorization, &PLMIPosCoreAuthorization::GetID);
  // Identity alone would match too much, since CreateAuthorization gives each authorization the
  // identifier of the ACI. The privilege tells them apart: with codes 1, 2 and 2 under one
  // identifier, giving an authorization of code 2 deletes both of that code and leaves the first.
  int privilege = -1;  // -1 when unreadable, which matches only -1
  if (given.OutOfMemory() || iAuthorization->GetPrivilege(privilege) == E_OUTOFMEMORY) {
    return E_OUTOFMEMORY;
  }
  quorvane::OwnedEntities connections;
  if (ListChildEntities(connections.Fill(), ZEBListConnections) == E_OUTOFMEMORY) {
    return E_OUTOFMEMORY;
  }
  quorvane::OwnedEntities doomed;
  for (int position = connections.Size(); position >= 1; --position) {
    const auto authorization = ZEBCast<PLMIPosCoreAuthorization>(connections[position]);
    if (!authorization) continue;
    // Set anew for each connection, so that a code read from the previous one cannot stand in for
    // one that is unreadable.
    int code = -1;
    if (authorization->GetPrivilege(code) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
    if (code != privilege) continue;
    const auto identity = EntityIdentity::Of(authorization, &PLMIPosCoreAuthorization::GetID);
    if (identity.OutOfMemory()) return E_OUTOFMEMORY;
    if (identity == given) doomed.Add(connections[position]);
  }
  return quorvane::OnlyOutOfMemory(DeleteInCurrentTransaction(doomed));
}

HRESULT PLMPosCoreAuthACI::IsPublic() {
  int flag = -1;
  if (ReadFlag("V_is_public", flag) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
  // Both 0 and the -1 of an unset flag give S_FALSE, which SUCCEEDED accepts as well: callers must
  // compare with S_OK.
  return flag == 1 ? S_OK : S_FALSE;
}

HRESULT PLMPosCoreAuthACI::SetPublic() {
  return WriteFlag("V_is_public", 1);
}

HRESULT PLMPosCoreAuthACI::SetNotPublic() {
  return WriteFlag("V_is_public", 0);
}

HRESULT PLMPosCoreAuthACI::AddProject(const ZEBBaseUnknown_var& iMember) {
  return AddItem(iMember);
}

HRESULT PLMPosCoreAuthACI::AddOrganization(const ZEBBaseUnknown_var& iMember) {
  return AddItem(iMember);
}

HRESULT PLMPosCoreAuthACI::RemoveProject(const ZEBBaseUnknown_var& iMember) {
  // A non-object removes nothing.
  return quorvane::OnlyOutOfMemory(RemoveMembersAs<PLMIPosProject>(*this, iMember));
}

HRESULT PLMPosCoreAuthACI::RemoveOrganization(const ZEBBaseUnknown_var& iMember) {
  // The E_INVALIDARG for a member that is not a PLMIPosCoreObject becomes S_OK here; only a memory
  // shortage reaches the caller.
  return quorvane::OnlyOutOfMemory(RemoveMembersAs<PLMIPosOrganization>(*this, iMember));
}

HRESULT PLMPosCoreAuthACI::ListProjects(ZEBListValZEBBaseUnknown_var& oProjects) {
  return ListAggregatedReferencesAs(IID_PLMIPosProject, oProjects);
}

HRESULT PLMPosCoreAuthACI::ListOrganizations(ZEBListValZEBBaseUnknown_var& oOrganizations) {
  // Draws on the same aggregated references as ListProjects and the ACL's ListItems, so a
  // reference that answers both member interfaces appears in both lists.
  return ListAggregatedReferencesAs(IID_PLMIPosOrganization, oOrganizations);
}
