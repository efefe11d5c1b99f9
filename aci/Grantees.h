// The grantees of an authorization: the targets of its link collection "V_grantees", listed and
// linked through the client core under the library's key. Only authorizations have grantees;
// PLMPosCoreAuthorization matches them by identity and unlinks them through the collection.
#pragma once

#include "core/PLMPosCoreObject.h"
#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBLists.h"

namespace quorvane {

// The link collection of an authorization that holds its grantees.
inline constexpr const char* kGranteesCollection = "V_grantees";

// The grantees as iid, in the collection's order; those that do not answer are left out. The
// list is emptied first. S_OK; E_OUTOFMEMORY, the list empty, when memory ran short for the walk.
HRESULT ListGranteesAs(PLMPosCoreObject& iAuthorization, const IID& iid,
                       ZEBListValZEBBaseUnknown_var& oList);
// Links the grantees of the list from the last to the first, so in the reverse of its order; a
// handle that is null or not a linkable client-core entity is skipped. Nothing for an entity
// that is not a connection. S_OK; E_OUTOFMEMORY when memory ran short for a link, which ends
// the walk.
HRESULT LinkGrantees(PLMPosCoreObject& iAuthorization,
                     const ZEBListValZEBBaseUnknown_var& iGrantees);

}  // namespace quorvane
