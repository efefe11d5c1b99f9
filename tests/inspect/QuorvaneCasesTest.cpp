// Model tests: each kind of assertion passes on the golden model when it says what the model
// holds and fails, saying what was expected and what the model gives, when it does not; a cases
// file that is not right is refused with every error at its place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect/QuorvaneCases.h"
#include "tests/inspect/PrintableText.h"
#include "tests/inspect/ReviewModels.h"

namespace {

namespace inspect = quorvane::inspect;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The cases file of one case.
std::string CasesOf(const std::string& oneCase) {
  // The text goes into the array as it is, so an argument of two objects with a comma between them
  // makes a file of two cases, at /cases/0 and /cases/1.
  return R"({"format": "quorvane-model-cases", "version": 1, "cases": [)" + oneCase + "]}";
}

// The result line of one case on the golden model ("" when the file does not read).
std::string Outcome(const std::string& oneCase) {
  // A row that does not read fails the test once for each error and then again in the comparison
  // with "", so the reader's reasons are in the log beside the mismatch.
  std::vector<inspect::LoadError> errors;
  const auto cases = inspect::ReadCases(CasesOf(oneCase), errors);
  for (const auto& error : errors) ADD_FAILURE() << inspect::Describe(error);
  // Returning here keeps the dereference of cases below from reaching an empty result.
  if (!cases) return "";
  const inspect::Model model = quorvane::testing::ModelOf(quorvane::testing::GoldenDocument());
  // Only the first line is taken: the line of counts that ends the results is left out, and so
  // would be the result of a second case.
  return quorvane::testing::Lines(inspect::RenderCaseResults(inspect::RunCases(*cases, model)))[0];
}

// One assertion and the exact line it must give. The rows hold string literals only, so the
// pointers stay valid for the whole run.
struct CaseRow {
  const char* name;
  // Codes may be given by name or number, and times as text or seconds: privilege 1 matches Grant,
  // and 1893456000 matches 2030-01-01 00:00:00 UTC. Without "nth" the first entity of an
  // identifier is meant, so the authorization that expires in 2030 answers, and "nth": 2 gives the
  // one of 2024.
  const char* oneCase;
  // "ok" is followed by three spaces and "FAIL" by one, so names begin in the same column. Of
  // several expected values only those that differ are told: a wrong expiration is named and a
  // matching privilege is not.
  const char* outcome;
};

// GoogleTest finds this by the argument's type and prints the row's name in place of the struct's
// bytes.
void PrintTo(const CaseRow& row, std::ostream* out) {
  *out << row.name;
}

class Assertions : public ::testing::TestWithParam<CaseRow> {};

// The state of a grant depends on the case's "at": at 2023-12-31T23:59:59Z, one second before
// ACI-2's grant ends, the model gives active, so a row that expects expired must fail. An entity
// that is not in the model fails even where the expected list is empty, so a misspelt identifier
// cannot pass as one without members.
TEST_P(Assertions, PassOrSayWhatTheModelGives) {
  EXPECT_EQ(Outcome(GetParam().oneCase), GetParam().outcome);
}

// The golden model: ACI-1 (Read, public, members ACME and P-1) grants jdoe until 2030; ACI-2
// grants jdoe and asmith until 2024; group G holds Part::Promote (Write, cond_required Y), which
// applies WorkingHours as a Mask.
const CaseRow kCaseRows[] = {
    {"GrantsActiveAndExpired",
     R"({"name": "jdoe", "grants": {"grantee": {"kind": "person", "id": "jdoe"}, "at": "2026-01-01",
         "expect": [{"aci": "ACI-2", "privilege": "Grant", "expires": "2024-01-01", "state": "expired"},
                    {"aci": "ACI-1", "privilege": 1, "expires": 1893456000, "state": "active"}]}})",
     "ok   jdoe"},
    {"GrantsAtAnotherTime",
     R"({"name": "asmith", "grants": {"grantee": {"kind": "person", "id": "asmith"}, "at": "2023-12-31T23:59:59Z",
         "expect": [{"aci": "ACI-2", "privilege": "Grant", "expires": "2024-01-01", "state": "expired"}]}})",
     R"(FAIL asmith: what is granted to person "asmith": expected [auth-aci "ACI-2": Grant, expires 2024-01-01 00:00:00 UTC, expired], the model gives [auth-aci "ACI-2": Grant, expires 2024-01-01 00:00:00 UTC, active])"},
    {"GrantsToAMember",
     R"({"name": "ACME", "grants": {"grantee": {"kind": "organization", "id": "ACME"}, "at": 0, "expect": []}})",
     "ok   ACME"},
    {"ValuesOfEachType",
     R"({"name": "v", "values": {"entity": {"kind": "auth-aci", "id": "ACI-1"},
         "expect": {"access": "Read", "public": true, "description": "Engineering"}}})",
     "ok   v"},
    {"ValuesByNumberAndFlags",
     R"({"name": "v", "values": {"entity": {"kind": "function-aci", "id": "Part::Promote"},
         "expect": {"access": 2, "cond_required": "Y", "is_mask": -1, "function_name": "Promote"}}})",
     "ok   v"},
    {"ValuesThatDiffer",
     R"({"name": "v", "values": {"entity": {"kind": "authorization", "id": ""},
         "expect": {"expiration": "2031-01-01", "privilege": "Grant"}}})",
     R"(FAIL v: authorization "": expiration: expected 2031-01-01 00:00:00 UTC, the model gives 2030-01-01 00:00:00 UTC)"},
    {"ValuesOfTheSecondOfAnIdentifier",
     R"({"name": "v", "values": {"entity": {"kind": "authorization", "id": "", "nth": 2},
         "expect": {"expiration": "2024-01-01"}}})",
     "ok   v"},
    {"MembersInAnyOrder",
     R"({"name": "m", "members": {"of": {"kind": "auth-aci", "id": "ACI-1"},
         "expect": [{"kind": "project", "id": "P-1"}, {"kind": "organization", "id": "ACME"}]}})",
     "ok   m"},
    {"MembersMissing",
     R"({"name": "m", "members": {"of": {"kind": "auth-aci", "id": "ACI-2"},
         "expect": [{"kind": "organization", "id": "ACME"}]}})",
     R"(FAIL m: members of auth-aci "ACI-2": expected [organization "ACME"], the model gives [])"},
    {"WhatAGroupHolds",
     R"({"name": "h", "holds": {"group": {"kind": "function-aci-group", "id": "G"},
         "expect": [{"kind": "function-aci", "id": "Part::Promote"}]}})",
     "ok   h"},
    {"ConditionsAndTheirTypes",
     R"({"name": "c", "conditions": {"of": {"kind": "function-aci", "id": "Part::Promote"},
         "expect": [{"condition": "WorkingHours", "type": "Privilege"}]}})",
     R"(FAIL c: conditions of function-aci "Part::Promote": expected [condition "WorkingHours" as Privilege], the model gives [condition "WorkingHours" as Mask])"},
    {"Absent", R"({"name": "a", "absent": {"kind": "condition", "id": "Weekend"}})", "ok   a"},
    {"NotAbsent", R"({"name": "a", "absent": {"kind": "person", "id": "jdoe"}})",
     R"(FAIL a: expected no person "jdoe", the model has person-1)"},
    {"NamesNothing",
     R"({"name": "n", "members": {"of": {"kind": "auth-aci", "id": "ACI-3"}, "expect": []}})",
     R"(FAIL n: names nothing in the model: auth-aci "ACI-3")"},
    {"NamesATwinThatIsNot",
     R"({"name": "n", "values": {"entity": {"kind": "condition", "id": "WorkingHours", "nth": 2},
         "expect": {"predicate": ""}}})",
     R"(FAIL n: names nothing in the model: condition "WorkingHours" #2)"},
};
// The row's name becomes part of the test's name, so it must be unique among the rows and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Assertions, ::testing::ValuesIn(kCaseRows),
                         [](const auto& info) { return info.param.name; });

// The text is a std::string because rows build theirs with CasesOf, whose result is a temporary
// that a pointer would outlive.
struct BadFile {
  const char* name;
  std::string text;
  // In the order the reader reports them, which is not the order of the text: an unknown key and a
  // missing one come before a wrong value of "format", though "format" stands first in the file.
  std::vector<std::string> errors;  // Describe(error), each
};

void PrintTo(const BadFile& row, std::ostream* out) {
  *out << row.name;
}

class BadCasesFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadCasesFiles, AreRefusedWithEveryErrorAtItsPlace) {
  std::vector<inspect::LoadError> errors;
  // A file with an error must give no cases at all, so that no caller runs part of it.
  EXPECT_FALSE(inspect::ReadCases(GetParam().text, errors));
  std::vector<std::string> described;
  for (const auto& error : errors) described.push_back(inspect::Describe(error));
  // Compares count, order and whole text, so a reader that stops at its first error fails the rows
  // that list more than one.
  EXPECT_THAT(described, ElementsAreArray(GetParam().errors));
  // Applies to each message whatever its row expects: text quoted from the file must not carry a
  // control character to the terminal.
  for (const std::string& line : described) EXPECT_TRUE(quorvane::testing::Printable(line)) << line;
}

const BadFile kBadFiles[] = {
    {"TheDocument",
     R"({"format": "cases", "version": 2, "more": 1})",
     {R"(/more: unknown key)", R"(/cases: missing)",
      R"(/format: expected "quorvane-model-cases", found "cases")",
      R"(/version: expected 1, the version this reader knows, found 2)"}},
    {"ACaseOfNoAssertionOrTwo",
     CasesOf(R"({"name": "a"}, {"name": "b", "absent": {"kind": "person", "id": "x"},
                 "values": {"entity": {"kind": "person", "id": "x"}, "expect": {}}})"),
     {R"(/cases/0: no assertion: give one of "grants", "values", "members", "holds", "conditions" or "absent")",
      R"(/cases/1/values: a case makes one assertion, and this one makes "absent" already)"}},
    {"AnEntityOfAKindTheAssertionCannotName",
     CasesOf(
         R"({"name": "a", "holds": {"group": {"kind": "auth-aci", "id": "x", "nth": 0}, "expect": []}})"),
     {R"(/cases/0/holds/group/kind: expected the kind function-aci-group, found "auth-aci")",
      R"(/cases/0/holds/group/nth: expected 1 or more: which of the entities of that identifier, found 0)"}},
    {"ValuesTheKindDoesNotHave",
     CasesOf(R"({"name": "a", "values": {"entity": {"kind": "condition", "id": "x"},
                 "expect": {"access": "Read", "pre_defined": "yes", "predicate": 1}}})"),
     {R"(/cases/0/values/expect/access: unknown value: a condition has "predicate", "pre_defined", "description")",
      R"(/cases/0/values/expect/pre_defined: expected a flag: "Y", "N" or "unset" (1, 0 or -1), found "yes")",
      R"(/cases/0/values/expect/predicate: expected a text, found 1)"}},
    {"HostileTextsAreEscaped",
     CasesOf(
         "{\"name\": \"a\", \"absent\": {\"kind\": \"person\", \"id\": \"x\", \"\\u001b[2J\": 1}}"),
     {R"(/cases/0/absent/\u001b[2J: unknown key)"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, BadCasesFiles, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return info.param.name; });

// Both names hold control characters once parsed. Were the line feed of the second printed as it
// is, Lines would split that result in two and the list below would have four lines instead of
// three.
TEST(CaseResults, EndWithTheCountsAndPrintNamesAsTextOnly) {
  std::vector<inspect::LoadError> errors;
  const auto cases = inspect::ReadCases(
      CasesOf(R"({"name": "ok\u001b[1m", "absent": {"kind": "person", "id": "nobody"}},
                 {"name": "fails\n", "absent": {"kind": "person", "id": "jdoe"}})"),
      errors);
  // Ends the test here on failure, since cases is dereferenced below.
  ASSERT_TRUE(cases);
  const inspect::Model model = quorvane::testing::ModelOf(quorvane::testing::GoldenDocument());
  // Results keep the order of the file. Nobody has the identifier "nobody", so the first case
  // passes; jdoe is in the model, so the second fails, which makes the counts 1 and 1.
  EXPECT_THAT(
      quorvane::testing::Lines(inspect::RenderCaseResults(inspect::RunCases(*cases, model))),
      ElementsAre(R"(ok   ok\u001b[1m)",
                  R"(FAIL fails\n: expected no person "jdoe", the model has person-1)",
                  "1 passed, 1 failed"));
}

// The text is 11 characters long and ends inside the array, so the parser meets the end of input
// at column 12.
TEST(CaseResults, NotJsonSaysWhereTheParserStopped) {
  std::vector<inspect::LoadError> errors;
  EXPECT_FALSE(inspect::ReadCases("{\"cases\": [", errors));
  // Exactly one error: text that does not parse brings no further complaints about missing keys.
  // The check must also hold before errors[0] is read.
  ASSERT_EQ(errors.size(), 1u);
  // Matches a part only, leaving open whatever words follow the position.
  EXPECT_THAT(errors[0].message, HasSubstr("not JSON: parse error at line 1, column 12"));
}

}  // namespace
