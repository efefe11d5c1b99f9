// Authorization ACIs through PLMIPosCoreAuthACI on the loaded library: the public flag, members,
// authorizations, and deletions through the client core's current transaction.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PLMIPosCoreACL.h"
#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosCoreAuthorization.h"
#include "tests/aci/AuthorizationCast.h"
#include "tests/support/SecurityWorld.h"

namespace {

using quorvane::testing::Cast;
using quorvane::testing::Role;
using quorvane::testing::SecurityWorld;
using ::testing::UnorderedElementsAreArray;
using zeb::standin::EntityId;
using zeb::standin::EntityKind;
using zeb::standin::EntityRole;

// Checks how an authorization ACI keeps its public flag, its member projects and organizations,
// and its authorizations, comparing what the interface answers with what the session holds.
// Members are instances under the ACI, authorizations are connections under it. The fixtures build
// on one another: this one holds a single ACI, MemberTest adds a cast of entities with one-letter
// names, and AuthorizationsTest adds a maker of authorizations. Deletions are followed through the
// session's journal, which gains one entry per call, so its length tells one joint deletion from
// several single ones.
class AuthACITest : public SecurityWorld {
 protected:
  // Counts deletion calls, not deleted entities: removing two instances in one call raises it by
  // one. How many entities a call took is the size of its entry's "given".
  std::size_t Calls() const { return session_.DeletionJournal().size(); }

  // Must stay declared before authACI_, whose initializer casts it, because members are
  // initialized in the order of their declaration.
  ZEBBaseUnknown_var aci_ = Make("PLMPosAuthACIRef", "ACI-1");
  PLMIPosCoreAuthACI_var authACI_ = As<PLMIPosCoreAuthACI>(aci_);
};

// The flag is stored as text, and the two setters write "Y" and "N". An ACI whose flag was never
// written answers S_FALSE just like one set to "N", so the result doesn't tell these two states
// apart.
TEST_F(AuthACITest, IsPublicOnlyWhenTheFlagIsY) {
  EXPECT_EQ(authACI_->IsPublic(), S_FALSE);  // unset
  EXPECT_EQ(authACI_->SetPublic(), S_OK);
  EXPECT_EQ(Text(aci_, "V_is_public"), "Y");
  EXPECT_EQ(authACI_->IsPublic(), S_OK);
  EXPECT_EQ(authACI_->SetNotPublic(), S_OK);
  EXPECT_EQ(Text(aci_, "V_is_public"), "N");
  EXPECT_EQ(authACI_->IsPublic(), S_FALSE);
  // Near misses of "Y": the other letter case, a trailing space, a longer word and the empty text.
  // All read as not public, so the comparison must neither trim nor fold case.
  for (const char* stored : {"y", "Y ", "YES", ""}) {
    SCOPED_TRACE(stored);
    session_.Write(aci_, "V_is_public", std::string(stored));
    EXPECT_EQ(authACI_->IsPublic(), S_FALSE);
  }
}

// ---- members ----

// O: an organization "O1"; o: another organization "O1"; R: an organization "O2"; S: an
// organization "O3"; P: a project "P1"; x, y: projects without identifiers; -: an entity that
// does not answer PLMIPosCoreObject.
class MemberTest : public AuthACITest {
 protected:
  // O and o share an identifier but are separate entities, which lets a test tell a match by
  // identifier from a match by entity. x and y have no identifier, so they can match only as
  // themselves.
  MemberTest() {
    const Role roles[] = {
        {'O', "PLMPosOrganizationRef", "O1"}, {'o', "PLMPosOrganizationRef", "O1"},
        {'R', "PLMPosOrganizationRef", "O2"}, {'S', "PLMPosOrganizationRef", "O3"},
        {'P', "PLMPosProjectRef", "P1"},      {'x', "PLMPosProjectRef", nullptr},
        {'y', "PLMPosProjectRef", nullptr},   {'-', "PLMCoreReference", nullptr}};
    for (const Role& role : roles) cast_.Add(role.letter, Make(role.type, role.id));
  }
  // A new authorization ACI with the members added in that order, projects as projects and
  // organizations as organizations.
  PLMIPosCoreAuthACI_var WithMembers(const std::string& letters) {
    // A fresh ACI per call keeps the rows of a table from seeing each other's members, while the
    // member entities in cast_ are shared between the rows.
    auto authACI = As<PLMIPosCoreAuthACI>(Make("PLMPosAuthACIRef", "ACI"));
    for (char letter : letters) {
      const ZEBBaseUnknown_var member = cast_[letter];
      // The cast to PLMIPosProject picks the operation: "PO" calls AddProject for P and
      // AddOrganization for O. The check is an EXPECT because ASSERT can't be used in a function
      // that returns a value.
      EXPECT_EQ(ZEBCast<PLMIPosProject>(member) ? authACI->AddProject(member)
                                                : authACI->AddOrganization(member),
                S_OK);
    }
    return authACI;
  }
  // The members by their instances under the ACI, in the client core's order.
  std::string Members(const PLMIPosCoreAuthACI_var& authACI) const {
    // An instance is only the link under the ACI, and InstanceOf leads from it to the member. A
    // member added twice therefore appears twice, as in "OOR".
    std::vector<ZEBBaseUnknown_var> references;
    for (const auto& instance : session_.Instances(ZEBBaseUnknown_var(Base(authACI)))) {
      references.push_back(session_.InstanceOf(instance));
    }
    return cast_.Letters(references);
  }

  Cast cast_;
};

TEST_F(MemberTest, ListsMembersByKindAndAllOfThemAsItems) {
  // The members go in as P, O, R and the listings give the latest first, hence "RO" for the
  // organizations and "ROP" for all items. One list serves all the calls, so each must also drop
  // what the call before left in it.
  auto authACI = WithMembers("POR");
  ZEBListValZEBBaseUnknown_var list;
  EXPECT_EQ(authACI->ListProjects(list), S_OK);
  EXPECT_EQ(cast_.Letters(list), "P");
  EXPECT_EQ(authACI->ListOrganizations(list), S_OK);
  EXPECT_EQ(cast_.Letters(list), "RO");
  EXPECT_EQ(
      As<PLMIPosCoreACL>(ZEBBaseUnknown_var(Base(authACI)))->ListItems(IID_PLMIPosCoreObject, list),
      S_OK);
  EXPECT_EQ(cast_.Letters(list), "ROP");
  // The session gives instances in the order they were made, the reverse of the listings, so the
  // first is P's. Its name is the member's identifier "P1" followed by "_Instance".
  const auto instances = session_.Instances(ZEBBaseUnknown_var(Base(authACI)));
  ASSERT_EQ(instances.size(), 3u);
  EXPECT_EQ(Text(instances[0], "PLM_ExternalID"), "P1_Instance");
}

// The listings go by what a member is, not by the operation that added it: P added as an
// organization is still listed as a project, and O added as a project as an organization.
TEST_F(MemberTest, TheAddOperationsDoNotLookAtTheKindOfMember) {
  EXPECT_EQ(authACI_->AddOrganization(cast_['P']), S_OK);
  EXPECT_EQ(authACI_->AddProject(cast_['O']), S_OK);
  ZEBListValZEBBaseUnknown_var list;
  authACI_->ListProjects(list);
  EXPECT_EQ(cast_.Letters(list), "P");
  authACI_->ListOrganizations(list);
  EXPECT_EQ(cast_.Letters(list), "O");
}

// A removal matches by identifier, or by the entity itself where there is none, and takes only
// members of the kind it is named for. Without a match it still returns S_OK and makes no deletion
// call, so the result code doesn't tell whether anything was removed.
TEST_F(MemberTest, RemovalsTakeEveryInstanceOfTheMembersIdentityInOneCall) {
  struct Row {
    const char* members;
    bool asProject;
    char given;
    const char* left;
  };
  const Row rows[] = {
      {"OOR", false, 'O', "R"},  // a member added twice goes in one call
      {"OoR", false, 'O', "R"},  // another member of the identifier goes too
      {"PO", true, 'P', "O"},
      {"xy", true, 'x', "y"},    // without identifiers, only the member itself
      {"OR", false, 'S', "OR"},  // not a member
      {"P", false, 'P', "P"},    // a project removed as an organization
      {"O", true, 'O', "O"},     // an organization removed as a project
      {"OR", false, '0', "OR"},  // a null handle
      {"OR", false, '-', "OR"},  // not an object
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.members) + (row.asProject ? " - project " : " - organization ") +
                 row.given);
    auto authACI = WithMembers(row.members);
    const std::size_t before = Calls();
    EXPECT_EQ(row.asProject ? authACI->RemoveProject(cast_[row.given])
                            : authACI->RemoveOrganization(cast_[row.given]),
              S_OK);
    EXPECT_EQ(Members(authACI), row.left);
    // One letter stands for one instance, so the difference in length is the number deleted: "OOR"
    // to "R" gives 2, expected as a single journal entry with two ids.
    const std::size_t removed = std::string(row.members).size() - std::string(row.left).size();
    // An ASSERT, because the next step reads the last journal entry, which would belong to an
    // earlier row, or not exist, had no call been made.
    ASSERT_EQ(Calls(), before + (removed ? 1 : 0));
    if (removed) {
      EXPECT_EQ(session_.DeletionJournal().back().given.size(), removed);
    }
  }
  EXPECT_FALSE(session_.IsDeleted(cast_['O']));  // members themselves are never deleted
}

// ---- authorizations ----

TEST_F(AuthACITest, CreateAuthorizationMakesANewAuthorizationEachTime) {
  // The ACI doesn't reuse an authorization that is still blank: the second call makes a second
  // connection.
  PLMIPosCoreAuthorization_var first, second;
  EXPECT_EQ(authACI_->CreateAuthorization(first), S_OK);
  EXPECT_EQ(authACI_->CreateAuthorization(second), S_OK);
  const auto made = session_.Connections(aci_);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(Base(first), made[0].Get());
  EXPECT_EQ(Base(second), made[1].Get());
  for (const auto& authorization : made) {
    // The new authorization is named after the ACI's identifier while its own "V_id" stays unset.
    // The shared name "ACI-1" doesn't make the two one identity for RemoveAuthorization, which
    // goes by "V_id".
    EXPECT_EQ(Text(authorization, "PLM_ExternalID"), "ACI-1");
    EXPECT_EQ(Text(authorization, "V_id"), "<unset>");
  }
  ZEBListValZEBBaseUnknown_var list;
  EXPECT_EQ(authACI_->ListAuthorizations(list, -1), S_OK);
  ASSERT_EQ(list.Size(), 2);
  // List positions start at 1 and the latest authorization comes first, so position 1 holds
  // made[1].
  EXPECT_EQ(Base(list[1]), made[1].Get());
  EXPECT_EQ(Base(list[2]), made[0].Get());

  PLMIPosCoreAuthACI_var owner;
  EXPECT_EQ(first->GetAuthACI(owner), S_OK);
  EXPECT_EQ(Base(owner), aci_.Get());
}

TEST_F(AuthACITest, CreateAuthorizationFailsAndLeavesTheHandleWhenNothingCanBeMade) {
  PLMIPosCoreAuthorization_var held;
  ASSERT_EQ(authACI_->CreateAuthorization(held), S_OK);
  // Without its connection type no authorization can be made. The handle passed in already holds
  // an earlier one, so a failing call that cleared or replaced it would be noticed.
  session_.WithdrawKnowledgeType("PLMPosAuthorizationCnx");
  PLMIPosCoreAuthorization_var handle = held;
  EXPECT_EQ(authACI_->CreateAuthorization(handle), E_FAIL);
  EXPECT_EQ(handle, held);
  EXPECT_EQ(session_.Connections(aci_).size(), 1u);
  // Restored here so that the next failure comes from the ACI not being a reference, not from the
  // withdrawn type.
  session_.RestoreKnowledgeType("PLMPosAuthorizationCnx");

  // An authorization ACI extension of an entity that is not a reference.
  session_.DeclareType({"PLMPosAuthACICnx",
                        "PLMPosAuthACI",
                        "PCCMemPLMPosAuthACIRef",
                        EntityKind::Connection,
                        EntityRole::Plain,
                        "PLMCoreConnection",
                        {},
                        "",
                        {}});
  auto notReference = As<PLMIPosCoreAuthACI>(session_.CreateConnection(
      aci_, "PLMPosAuthACICnx", {{"V_id", std::string("NOT-A-REFERENCE")}}));
  const std::size_t entities = session_.EntityCount();
  EXPECT_EQ(notReference->CreateAuthorization(handle), E_FAIL);
  EXPECT_EQ(handle, held);
  // On this ACI listing succeeds but still has to empty the list, which holds an authorization on
  // entry.
  ZEBListValZEBBaseUnknown_var list = ListOf({held});
  EXPECT_EQ(notReference->ListAuthorizations(list, -1), S_OK);
  EXPECT_EQ(list.Size(), 0);
  // AddProject reports S_OK although it adds no instance: Make accounts for the single entity by
  // which the count rises.
  EXPECT_EQ(notReference->AddProject(Make("PLMPosProjectRef", "P1")), S_OK);
  EXPECT_EQ(session_.EntityCount(), entities + 1);  // the project alone
}

class AuthorizationsTest : public AuthACITest {
 protected:
  // A new authorization under the ACI with its "V_id" (none when null) and privilege (none when
  // -1).
  PLMIPosCoreAuthorization_var Authorization(const char* id, int privilege) {
    // Both optional steps are skipped rather than given a default, since SetPrivilege(-1) would
    // store "Undefined", which is not the same state as a privilege never set.
    PLMIPosCoreAuthorization_var authorization;
    EXPECT_EQ(authACI_->CreateAuthorization(authorization), S_OK);
    if (id) session_.Write(ZEBBaseUnknown_var(Base(authorization)), "V_id", std::string(id));
    if (privilege != -1) authorization->SetPrivilege(privilege);
    return authorization;
  }
};

TEST_F(AuthorizationsTest, ListAuthorizationsKeepsThoseOfThePrivilegeInOrder) {
  Cast cast;
  cast.Add('r', Authorization(nullptr, 0));
  cast.Add('g', Authorization(nullptr, 1));
  cast.Add('u', Authorization(nullptr, -1));  // never set
  cast.Add('h', Authorization(nullptr, 1));
  cast.Add('d', Authorization(nullptr, 3));  // written as "Undefined"
  // The filter -1 lists everything, including u and d, which have no readable privilege. Filter 3
  // finds nothing even though d was given 3, because the stored "Undefined" belongs to no code.
  const std::pair<int, const char*> rows[] = {{-1, "dhugr"}, {0, "r"}, {1, "hg"},
                                              {2, ""},       {3, ""},  {7, ""}};
  for (const auto& [filter, listed] : rows) {
    SCOPED_TRACE(filter);
    // The ACI put in beforehand is not in the cast, so if the call left it there it would read as
    // '?'.
    ZEBListValZEBBaseUnknown_var list = ListOf({aci_});
    EXPECT_EQ(authACI_->ListAuthorizations(list, filter), S_OK);
    EXPECT_EQ(cast.Letters(list), listed);
  }
}

// Another authorization goes along only if it has the same "V_id" and the same privilege as the
// given one. The given one goes in each row, even when it has neither.
TEST_F(AuthorizationsTest, RemoveAuthorizationTakesThoseOfTheGivenIdentityAndPrivilege) {
  struct Row {
    const char* firstId;
    int firstPrivilege;
    const char* secondId;
    int secondPrivilege;
    bool bothGo;
  };
  const Row rows[] = {
      {nullptr, 1, nullptr, 1, false},  // without identifiers each is only itself
      {nullptr, -1, nullptr, -1, false},
      {"AUTH", 1, "AUTH", 1, true},   // one identifier and privilege: both go
      {"AUTH", 1, "AUTH", 0, false},  // the privileges differ
      {"AUTH", 1, "OTHER", 1, false},
      {"AUTH", 1, "auth", 1, false},  // identifiers match exactly
      {"AUTH", 1, nullptr, 1, false},
      {nullptr, 1, "AUTH", 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << (row.firstId ? row.firstId : "<unset>") << "/" << row.firstPrivilege << " "
                 << (row.secondId ? row.secondId : "<unset>") << "/" << row.secondPrivilege);
    auto first = Authorization(row.firstId, row.firstPrivilege);
    auto second = Authorization(row.secondId, row.secondPrivilege);
    // Read anew for each row, since the removal of the survivor at the end of a row adds a call of
    // its own.
    const std::size_t before = Calls();
    EXPECT_EQ(authACI_->RemoveAuthorization(first), S_OK);
    ASSERT_EQ(Calls(), before + 1);
    std::vector<EntityId> gone = {session_.IdOf(ZEBBaseUnknown_var(Base(first)))};
    if (row.bothGo) gone.push_back(session_.IdOf(ZEBBaseUnknown_var(Base(second))));
    EXPECT_THAT(session_.DeletionJournal().back().given, UnorderedElementsAreArray(gone));
    EXPECT_EQ(session_.IsDeleted(ZEBBaseUnknown_var(Base(second))), row.bothGo);
    // The survivor, if any, is removed for the next row.
    authACI_->RemoveAuthorization(second);
    // The rows share one ACI, so an authorization left behind could match the "AUTH" of a later
    // row and be deleted with it.
    EXPECT_TRUE(session_.Connections(aci_).empty());
  }
}

// A null handle is an error here, whereas RemoveProject and RemoveOrganization accept one with
// S_OK and do nothing.
TEST_F(AuthorizationsTest, RemoveAuthorizationRefusesANullHandle) {
  Authorization(nullptr, 1);
  EXPECT_EQ(authACI_->RemoveAuthorization(PLMIPosCoreAuthorization_var()), E_INVALIDARG);
  EXPECT_EQ(Calls(), 0u);
  EXPECT_EQ(session_.Connections(aci_).size(), 1u);
}

// ---- deletions ----

TEST_F(AuthorizationsTest, RemovedAuthorizationsLeaveHeldHandlesFailingCleanly) {
  auto removed = Authorization("AUTH", 1);
  auto person = Make("PLMPosPersonRef", "A");
  ASSERT_EQ(removed->AddGrantee(person), S_OK);
  ASSERT_EQ(authACI_->RemoveAuthorization(removed), S_OK);
  ASSERT_TRUE(session_.IsDeleted(ZEBBaseUnknown_var(Base(removed))));

  // The outputs start with values other than the expected ones, so one left untouched would show.
  // Of the readers below only GetPrivilege fails; identifier, expiration and grantees come back
  // with S_OK as null, 0 and an empty list.
  int privilege = 5;
  EXPECT_EQ(removed->GetPrivilege(privilege), E_FAIL);
  EXPECT_EQ(privilege, -1);
  ZEBUnicodeString id("kept");
  EXPECT_EQ(removed->GetID(id), S_OK);
  EXPECT_TRUE(id.IsNull());
  ZEBTime expiration(7);
  EXPECT_EQ(removed->GetExpiration(expiration), S_OK);
  EXPECT_EQ(expiration.Gettime_t(), 0);
  // Changing a deleted authorization also answers S_OK, so a caller can't learn of the deletion
  // from this result.
  EXPECT_EQ(removed->SetExpiration(ZEBTime(9)), S_OK);
  ZEBListValZEBBaseUnknown_var grantees = ListOf({person});
  EXPECT_EQ(removed->ListGrantees(grantees), S_OK);
  EXPECT_EQ(grantees.Size(), 0);
  EXPECT_EQ(removed->AddGrantee(Make("PLMPosPersonRef", "B")), S_OK);
  EXPECT_EQ(removed->RemoveGrantee(person), S_OK);
  PLMIPosCoreAuthACI_var owner = authACI_;
  EXPECT_EQ(removed->GetAuthACI(owner), S_OK);
  EXPECT_EQ(owner, authACI_);  // no owner: the handle as passed

  const std::size_t calls = Calls();
  EXPECT_EQ(authACI_->RemoveAuthorization(removed), S_OK);
  EXPECT_EQ(Calls(), calls);  // nothing left to delete
  EXPECT_FALSE(session_.IsDeleted(person));
}

TEST_F(AuthorizationsTest, WithoutACurrentTransactionNothingIsDeleted) {
  auto authorization = Authorization("AUTH", 1);
  auto project = Make("PLMPosProjectRef", "P1");
  auto organization = Make("PLMPosOrganizationRef", "O1");
  authACI_->AddProject(project);
  authACI_->AddOrganization(organization);
  // Taken away only after the ACI is filled, so that each removal has something to match. All
  // three still return S_OK, and the one authorization and the two members stay in place.
  session_.RemoveCurrentTransaction();
  EXPECT_EQ(authACI_->RemoveAuthorization(authorization), S_OK);
  EXPECT_EQ(authACI_->RemoveProject(project), S_OK);
  EXPECT_EQ(authACI_->RemoveOrganization(organization), S_OK);
  EXPECT_EQ(Calls(), 0u);
  EXPECT_EQ(session_.Connections(aci_).size(), 1u);
  EXPECT_EQ(session_.Instances(aci_).size(), 2u);
}

}  // namespace
