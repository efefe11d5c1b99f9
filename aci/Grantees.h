// The grantees of an authorization: the targets of its link collection "V_grantees", listed and
// linked through the client core under the library's key. Only authorizations have grantees;
// PLMPosCoreAuthorization matches them by identity and unlinks them through the collection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/PLMPosCoreObject.h"
#include "platform/PLMIPosPeopleOrganization.h"
#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBLists.h"
#include "platform/ZEBString.h"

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

// A grantee's identity, what grantees are matched by as core/EntityIdentity.h matches objects
// (EntityBesideIdentifier): its identifier text, or for an empty one its entity. It refers to the
// text it was read into and to the grantee, which must outlive it.
struct GranteeIdentity {
  std::string_view identifier;
  const void* entity = nullptr;  // null unless the identifier is empty

  // Reads the grantee's identity into the text, which a walk passes from one grantee to the next
  // so that reading allocates nothing per grantee. S_OK; E_OUTOFMEMORY when memory ran short for
  // the identifier, the identity then telling nothing.
  HRESULT Read(PLMIPosObject& grantee, ZEBUnicodeString& text);

  friend bool operator==(const GranteeIdentity&, const GranteeIdentity&) = default;
};

// The identities of the grantees one call has seen, in a few blocks whatever their number: their
// texts side by side, one entry each and an open-addressed table of the entries.
class GranteeIdentities {
 public:
  // Room for count identities more, so that adding them allocates nothing (unless their texts
  // are long); throws std::bad_alloc.
  void Reserve(std::size_t count);
  // Reads the grantee's identity and adds it: S_OK when it was not among them, S_FALSE when it
  // was; E_OUTOFMEMORY, nothing added, when memory ran short for reading it. Throws
  // std::bad_alloc when memory ran short for keeping it.
  HRESULT Add(PLMIPosObject& grantee);
  // Adds the identities of the grantees linked to the authorization now, as ListGranteesAs
  // walks them as PLMIPosGrantee, with room made for as many others. S_OK; E_OUTOFMEMORY when
  // memory ran short for them; throws std::bad_alloc when memory ran short for keeping them.
  HRESULT AddLinked(PLMPosCoreObject& iAuthorization, std::size_t others);

 private:
  struct Entry {
    std::size_t hash;
    std::size_t offset;  // of the identifier among the texts
    std::size_t length;
    const void* entity;
  };
  GranteeIdentity IdentityOf(const Entry& entry) const noexcept {
    return {std::string_view(texts_).substr(entry.offset, entry.length), entry.entity};
  }
  // Keeps the identity, its text copied, without indexing it; gives its hash. Throws
  // std::bad_alloc.
  std::size_t Keep(const GranteeIdentity& identity);
  // A table for the entries given, at most half as full, that indexes those kept; throws
  // std::bad_alloc.
  void Rehash(std::size_t entries);
  // Indexes the entries from the one given on, unequal or not; the table has room for them.
  void Index(std::size_t from) noexcept;

  std::string texts_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // an entry's index plus one, 0 when empty; a power of two
  ZEBUnicodeString read_;             // the text each identity is read into
};

}  // namespace quorvane
