// Authorizations through PLMIPosCoreAuthorization on the loaded library: the privilege code (with
// the access code of authorization ACIs, its twin), expirations, the grantees and the
// authorization ACI an authorization belongs to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosCoreAuthorization.h"
#include "tests/aci/AuthorizationCast.h"
#include "tests/support/SecurityWorld.h"

namespace {

using quorvane::testing::Cast;
using quorvane::testing::Role;
using quorvane::testing::SecurityWorld;
using zeb::standin::EntityKind;
using zeb::standin::EntityRole;
using zeb::standin::RawValue;
using zeb::standin::Seconds;

// ---- the access and privilege codes: one shape, two tables ----

struct CodedAttribute {
  const char* label;
  const char* attribute;
  std::vector<std::string> names;
};

class CodeTest : public SecurityWorld, public ::testing::WithParamInterface<CodedAttribute> {
 protected:
  bool OnACI() const { return std::string(GetParam().attribute) == "V_access"; }
  const ZEBBaseUnknown_var& Subject() const { return OnACI() ? aci_ : authorization_; }
  HRESULT Read(int& code) {
    return OnACI() ? As<PLMIPosCoreAuthACI>(aci_)->GetAccess(code)
                   : As<PLMIPosCoreAuthorization>(authorization_)->GetPrivilege(code);
  }
  HRESULT Write(int code) {
    return OnACI() ? As<PLMIPosCoreAuthACI>(aci_)->SetAccess(code)
                   : As<PLMIPosCoreAuthorization>(authorization_)->SetPrivilege(code);
  }

  ZEBBaseUnknown_var aci_ = Make("PLMPosAuthACIRef", "ACI-1");
  ZEBBaseUnknown_var authorization_ = session_.CreateConnection(aci_, "PLMPosAuthorizationCnx");
};

TEST_P(CodeTest, WritesEachCodeAsItsNameAndEveryOtherAsUndefined) {
  const std::vector<std::string>& names = GetParam().names;
  for (int code : {0, 1, 2, 3, 4, -1, 7, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(code);
    const bool named = code >= 0 && code < static_cast<int>(names.size());
    EXPECT_EQ(Write(code), S_OK);
    EXPECT_EQ(Text(Subject(), GetParam().attribute),
              named ? names[static_cast<std::size_t>(code)] : "Undefined");
    int read = 99;
    EXPECT_EQ(Read(read), named ? S_OK : E_FAIL);
    EXPECT_EQ(read, named ? code : -1);
  }
}

TEST_P(CodeTest, ReadsExactlyTheNames) {
  const std::vector<std::string>& names = GetParam().names;
  std::vector<std::pair<std::optional<std::string>, int>> rows;
  for (std::size_t code = 0; code < names.size(); ++code) {
    rows.emplace_back(names[code], static_cast<int>(code));
  }
  std::string lower = names[1];
  for (char& letter : lower) letter = static_cast<char>(std::tolower(letter));
  for (const std::optional<std::string>& other : std::vector<std::optional<std::string>>{
           "Undefined", lower, names[1] + " ", "", std::nullopt}) {
    rows.emplace_back(other, -1);
  }
  for (const auto& [stored, code] : rows) {
    SCOPED_TRACE(stored.value_or("<unset>"));
    if (stored) {
      session_.Write(Subject(), GetParam().attribute, *stored);
    } else {
      session_.Clear(Subject(), GetParam().attribute);
    }
    int read = 99;
    EXPECT_EQ(Read(read), code == -1 ? E_FAIL : S_OK);
    EXPECT_EQ(read, code);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CodeTest,
    ::testing::Values(CodedAttribute{"Access", "V_access", {"Neutral", "Read", "Write", "Delete"}},
                      CodedAttribute{"Privilege", "V_privilege", {"Revoke", "Grant", "Public"}}),
    [](const ::testing::TestParamInfo<CodedAttribute>& info) { return info.param.label; });

// ---- expirations ----

class AuthorizationTest : public SecurityWorld {
 protected:
  // An authorization of a type whose client core holds "V_expiration" as text.
  ZEBBaseUnknown_var TextExpirationAuthorization() {
    session_.DeclareType({"PLMPosTextExpirationCnx",
                          "PLMPosAuthACI",
                          "PCCMemPLMPosAuthorizationCnx",
                          EntityKind::Connection,
                          EntityRole::Plain,
                          "PLMCoreConnection",
                          {{"V_expiration", ZEBAttrString, false, {}}},
                          "",
                          {"V_grantees"}});
    return session_.CreateConnection(aci_, "PLMPosTextExpirationCnx");
  }

  ZEBBaseUnknown_var aci_ = Make("PLMPosAuthACIRef", "ACI-1");
  ZEBBaseUnknown_var entity_ = session_.CreateConnection(aci_, "PLMPosAuthorizationCnx");
  PLMIPosCoreAuthorization_var authorization_ = As<PLMIPosCoreAuthorization>(entity_);
};

// 0, before 1970, the last second a 32-bit count holds and the seconds past it, 2100, the ends.
const std::int64_t kCounts[] = {0,
                                -1,
                                -86400,
                                2147483647,
                                2147483648,
                                4102444800,
                                std::numeric_limits<std::int64_t>::max(),
                                std::numeric_limits<std::int64_t>::min()};

TEST_F(AuthorizationTest, ExpirationsRoundTripAsCountsOfSeconds) {
  for (std::int64_t count : kCounts) {
    SCOPED_TRACE(count);
    EXPECT_EQ(authorization_->SetExpiration(ZEBTime(count)), S_OK);
    EXPECT_EQ(session_.Read(entity_, "V_expiration"), std::optional<RawValue>(Seconds{count}));
    ZEBTime read(12345);
    EXPECT_EQ(authorization_->GetExpiration(read), S_OK);
    EXPECT_EQ(read.Gettime_t(), count);
  }
}

TEST_F(AuthorizationTest, AnExpirationHeldAsTextIsItsDecimalDigits) {
  auto entity = TextExpirationAuthorization();
  auto authorization = As<PLMIPosCoreAuthorization>(entity);
  for (std::int64_t count : kCounts) {
    SCOPED_TRACE(count);
    EXPECT_EQ(authorization->SetExpiration(ZEBTime(count)), S_OK);
    EXPECT_EQ(Text(entity, "V_expiration"), std::to_string(count));
    ZEBTime read(12345);
    EXPECT_EQ(authorization->GetExpiration(read), S_OK);
    EXPECT_EQ(read.Gettime_t(), count);
  }
}

TEST_F(AuthorizationTest, AnUnsetOrNonNumericExpirationReadsAsTheCountZero) {
  ZEBTime read(12345);
  EXPECT_EQ(authorization_->GetExpiration(read), S_OK);
  EXPECT_EQ(read.Gettime_t(), 0);

  auto entity = TextExpirationAuthorization();
  auto authorization = As<PLMIPosCoreAuthorization>(entity);
  for (const char* stored : {"", "soon", "-", "99999999999999999999"}) {
    SCOPED_TRACE(stored);
    session_.Write(entity, "V_expiration", std::string(stored));
    read = ZEBTime(12345);
    EXPECT_EQ(authorization->GetExpiration(read), S_OK);
    EXPECT_EQ(read.Gettime_t(), 0);
  }
}

// ---- grantees ----

// A: a person "A"; a: another person "A"; B: an organization "B"; C: a person "C"; x, y: a person
// and an organization without identifiers; P: a project (answers PLMIPosObject, not
// PLMIPosGrantee); -: an entity that is no people-organization object.
class GranteeTest : public AuthorizationTest {
 protected:
  GranteeTest() {
    const Role roles[] = {
        {'A', "PLMPosPersonRef", "A"},       {'a', "PLMPosPersonRef", "A"},
        {'B', "PLMPosOrganizationRef", "B"}, {'C', "PLMPosPersonRef", "C"},
        {'x', "PLMPosPersonRef", nullptr},   {'y', "PLMPosOrganizationRef", nullptr},
        {'P', "PLMPosProjectRef", "P"},      {'-', "PLMPosACIGroupRef", "-"}};
    for (const Role& role : roles) cast_.Add(role.letter, Make(role.type, role.id));
  }
  // A new authorization with the grantees linked through the host, in that order.
  ZEBBaseUnknown_var Linking(const std::string& letters) {
    auto entity = session_.CreateConnection(aci_, "PLMPosAuthorizationCnx");
    for (char letter : letters) session_.Link(entity, "V_grantees", cast_[letter]);
    return entity;
  }
  std::string Linked(const ZEBBaseUnknown_var& entity) const {
    return cast_.Letters(session_.LinkTargets(entity, "V_grantees"));
  }

  Cast cast_;
};

TEST_F(GranteeTest, AddGranteesLinksEachNewIdentityOnceInTheOrderGiven) {
  struct Row {
    const char* linked;
    const char* given;
    const char* after;
  };
  const Row rows[] = {
      {"A", "AB", "AB"},   // only B is new
      {"", "BC", "BC"},    // in the order of the list
      {"", "AA", "A"},     // a grantee given twice is linked once
      {"", "ABA", "BA"},   // of two entries of one identity the later is linked
      {"A", "a", "A"},     // another entity of a linked identifier
      {"", "xy", "xy"},    // two grantees without identifiers are two
      {"x", "xyx", "xy"},  // and each is only itself
      {"", "-0B", "B"},    // a non-object and a null handle are skipped
      {"AB", "", "AB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.linked) + " + " + row.given);
    auto entity = Linking(row.linked);
    EXPECT_EQ(As<PLMIPosCoreAuthorization>(entity)->AddGrantees(cast_.List(row.given)), S_OK);
    EXPECT_EQ(Linked(entity), row.after);
  }
}

// Many grantees of long identifiers, their texts longer than the room kept for them: those
// linked and those given twice are told apart from the new ones all the same.
TEST_F(GranteeTest, AddGranteesTellsManyLongIdentifiersApart) {
  constexpr int kPeople = 60;
  std::vector<ZEBBaseUnknown_var> people;
  for (int i = 0; i < kPeople; ++i) {
    const std::string id =
        "a person whose identifier is longer than most, number " + std::to_string(i);
    people.push_back(Make("PLMPosPersonRef", id.c_str()));
  }
  auto entity = session_.CreateConnection(aci_, "PLMPosAuthorizationCnx");
  for (int i = 0; i < kPeople; i += 2) session_.Link(entity, "V_grantees", people[i]);
  ZEBListValZEBBaseUnknown_var given;  // every person, the odd ones twice
  for (int i = 0; i < kPeople; ++i) given.Append(people[i]);
  for (int i = 1; i < kPeople; i += 2) given.Append(people[i]);
  EXPECT_EQ(As<PLMIPosCoreAuthorization>(entity)->AddGrantees(given), S_OK);
  std::vector<ZEBBaseUnknown_var> expected;
  for (int i = 0; i < kPeople; i += 2) expected.push_back(people[i]);
  for (int i = 1; i < kPeople; i += 2) expected.push_back(people[i]);  // the later entries
  EXPECT_EQ(session_.LinkTargets(entity, "V_grantees"), expected);
  EXPECT_EQ(As<PLMIPosCoreAuthorization>(entity)->AddGrantee(people[kPeople - 1]), S_FALSE);
}

TEST_F(GranteeTest, AddGranteeLinksAGranteeUnlessItsIdentityIsLinked) {
  struct Row {
    const char* linked;
    char given;
    HRESULT result;
    const char* after;
  };
  const Row rows[] = {
      {"", 'A', S_OK, "A"},        {"B", 'A', S_OK, "BA"},      {"A", 'A', S_FALSE, "A"},
      {"A", 'a', S_FALSE, "A"},    {"x", 'x', S_FALSE, "x"},    {"x", 'y', S_OK, "xy"},
      {"", '-', E_INVALIDARG, ""}, {"", '0', E_INVALIDARG, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.linked) + " + " + row.given);
    auto entity = Linking(row.linked);
    EXPECT_EQ(As<PLMIPosCoreAuthorization>(entity)->AddGrantee(cast_[row.given]), row.result);
    EXPECT_EQ(Linked(entity), row.after);
  }
}

TEST_F(GranteeTest, AddGranteeTwiceLinksOnce) {
  EXPECT_EQ(authorization_->AddGrantee(cast_['A']), S_OK);
  EXPECT_EQ(authorization_->AddGrantee(cast_['A']), S_FALSE);
  ZEBListValZEBBaseUnknown_var grantees;
  EXPECT_EQ(authorization_->ListGrantees(grantees), S_OK);
  EXPECT_EQ(cast_.Letters(grantees), "A");
}

TEST_F(GranteeTest, RemoveGranteeUnlinksEveryTargetOfItsIdentity) {
  struct Row {
    const char* linked;
    char given;
    const char* after;
  };
  const Row rows[] = {
      {"ABA", 'A', "B"},  // linked twice: both go
      {"AaB", 'A', "B"},  // another entity of the identifier goes too
      {"xyx", 'x', "y"},  // without an identifier, only the entity itself
      {"AB", 'C', "AB"},  // not linked
      {"AB", '0', "AB"},  // a null handle
      {"AB", '-', "AB"},  // not a people-organization object
      {"", 'A', ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.linked) + " - " + row.given);
    auto entity = Linking(row.linked);
    EXPECT_EQ(As<PLMIPosCoreAuthorization>(entity)->RemoveGrantee(cast_[row.given]), S_OK);
    EXPECT_EQ(Linked(entity), row.after);
    EXPECT_FALSE(session_.IsDeleted(cast_['A']));
  }
}

TEST_F(GranteeTest, ListGranteesGivesTheLinkedGranteesInTheCollectionsOrder) {
  ZEBListValZEBBaseUnknown_var grantees = ListOf({cast_['A']});
  EXPECT_EQ(authorization_->ListGrantees(grantees), S_OK);
  EXPECT_EQ(grantees.Size(), 0);

  auto entity = Linking("BPAB");
  EXPECT_EQ(As<PLMIPosCoreAuthorization>(entity)->ListGrantees(grantees), S_OK);
  EXPECT_EQ(cast_.Letters(grantees), "BAB");  // the project is no grantee
  for (int position = 1; position <= grantees.Size(); ++position) {
    EXPECT_TRUE(ZEBCast<PLMIPosGrantee>(grantees[position]));
  }
}

// ---- the authorization ACI ----

TEST_F(AuthorizationTest, GetAuthACIGivesTheReferenceItIsMadeUnder) {
  PLMIPosCoreAuthACI_var owner;
  EXPECT_EQ(authorization_->GetAuthACI(owner), S_OK);
  EXPECT_EQ(Base(owner), aci_.Get());
}

TEST_F(AuthorizationTest, GetAuthACIUnderAnotherKindOfReferenceGivesNull) {
  auto group = Make("PLMPosACIGroupRef", "G");
  auto authorization =
      As<PLMIPosCoreAuthorization>(session_.CreateConnection(group, "PLMPosAuthorizationCnx"));
  auto owner = As<PLMIPosCoreAuthACI>(aci_);
  EXPECT_EQ(authorization->GetAuthACI(owner), S_OK);
  EXPECT_FALSE(owner);
}

}  // namespace
