// The linter: each rule finds what it is for, at the place it names, and leaves alone what
// looks like it and is not; the renderings print text only and place SARIF results in the file;
// docs/LINT.md documents each rule of the table once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/QuorvaneLint.h"
#include "tests/inspect/PrintableText.h"
#include "tests/inspect/ReviewModels.h"

namespace {

namespace inspect = quorvane::inspect;
using quorvane::testing::Document;
using quorvane::testing::NodeOf;
using ::testing::ElementsAreArray;

// This instant lies between the golden model's two expirations, 2024 for authorization-2 and 2030
// for authorization-1, so exactly one has passed. That is why QL001 /nodes/6/expiration recurs in
// the expected findings.
constexpr std::int64_t k2026 = 1767225600;  // 2026-01-01 00:00:00 UTC

// Gives the rules a fixed time to compare expirations with, so a result does not depend on the day
// the tests run. The other options keep their defaults.
inspect::LintOptions At(std::int64_t at) {
  inspect::LintOptions options;
  options.at = at;
  return options;
}

// Counts all the nodes as the file's own, so this must be called after the last change to the
// document: a node appended before the call is counted, one appended later is not in the model at
// all.
inspect::FileModel FileOf(const Document& document) {
  inspect::FileModel file;
  file.model = quorvane::testing::ModelOf(document);
  file.fileNodes = file.model.nodes.size();
  return file;
}

// "QL001 /nodes/6/expiration" for each finding.
std::vector<std::string> Found(const Document& document, const inspect::LintOptions& options) {
  // The file must live through the loop, because NodePointer needs it again for each finding.
  const inspect::FileModel file = FileOf(document);
  std::vector<std::string> found;
  // The findings stay in the order Lint gives them, and the tests compare in that order. The rows
  // below expect them by node, then by code within one node: "QL006 /nodes/11/..." comes before
  // "QL005 /nodes/12".
  for (const inspect::Finding& finding : inspect::Lint(file.model, options)) {
    found.push_back(std::string(finding.rule->code) + " " +
                    inspect::NodePointer(file, finding.node, finding.place));
  }
  return found;
}

// Holds the four keys shared by the kinds built here. The callers add the keys of their kind.
Document Node(const std::string& key, const std::string& kind, const std::string& id) {
  return {{"key", key}, {"kind", kind}, {"id", id}, {"description", ""}};
}

// A node added at the end (/nodes/14 of the golden model), among the entities.
void Add(Document& document, Document node) {
  // The key is read before the node is moved from; with the two lines swapped, the key would be
  // looked up in an emptied node. Being an entity, the node needs no link from another one.
  document["entities"].push_back(node["key"]);
  document["nodes"].push_back(std::move(node));
}

// Hangs a new authorization under an existing ACI instead of listing it among the entities, and it
// too lands at /nodes/14. The key is fixed, so a document can take one such call. Privilege 0 is
// Revoke, and expiration 0 means none.
void AddAuthorization(Document& document, const std::string& aci, int privilege,
                      std::int64_t expiration, const std::string& grantee) {
  NodeOf(document, aci)["authorizations"].push_back("authorization-3");
  Document node = Node("authorization-3", "authorization", "");
  node["privilege"] = privilege;
  node["expiration"] = expiration;
  // The braces make a list of one key, which is why the conflict is expected at /grantees/0.
  node["grantees"] = {grantee};
  document["nodes"].push_back(std::move(node));
}

// The function name is fixed, so the entity decides the case: "Part" repeats the golden model's
// Part::Promote whatever the identifier and raises QL008, while "Doc" names another function and
// does not.
Document FunctionACI(const std::string& id, const std::string& entity) {
  Document node = Node("function-aci-2", "function-aci", id);
  node["entity_name"] = entity;
  node["function_name"] = "Promote";
  node["access"] = 2;
  node["flags"] = Document::object();
  // Each flag is left unset (-1), cond_required too, so the empty condition list below does not
  // raise QL006 and blur the case.
  for (const char* flag : {"is_global", "is_object", "is_query", "is_expand", "is_mask",
                           "cond_required", "user_function"}) {
    node["flags"][flag] = -1;
  }
  node["conditions"] = node["items"] = Document::array();
  return node;
}

// Nothing refers to this condition, so it is reported as unused wherever it is added. The
// identifier decides whether QL010 joins in.
Document Condition(const std::string& id) {
  Document node = Node("condition-2", "condition", id);
  node["predicate"] = "";
  node["pre_defined"] = -1;
  return node;
}

// One row: a change to the golden document and the complete list of findings it must lead to. A
// finding that is missing, extra or out of order fails the row.
struct LintCase {
  const char* name;
  std::function<void(Document&)> change;
  std::vector<std::string> found;
  // Stands last so that a row can leave it out. 1704067200 is authorization-2's own expiration and
  // counts as expired, while 1704067199 does not; 1700000000 is earlier still and keeps QL001 out
  // of the rows about conflicts.
  std::int64_t at = k2026;
};

// GoogleTest finds this through the argument's type and prints the row's name in a failure instead
// of its bytes.
void PrintTo(const LintCase& row, std::ostream* out) {
  *out << row.name;
}

class LintRules : public ::testing::TestWithParam<LintCase> {};

TEST_P(LintRules, FindWhatTheyAreForWhereItIs) {
  // Each row changes a document of its own, so no row sees another's change.
  Document document = quorvane::testing::GoldenDocument();
  GetParam().change(document);
  EXPECT_THAT(Found(document, At(GetParam().at)), ElementsAreArray(GetParam().found));
}

// The golden model's nodes: 0 auth-aci-1 "ACI-1" (authorization-1), 1 auth-aci-2 "ACI-2"
// (authorization-2), 5 authorization-1 (Grant to jdoe until 2030), 6 authorization-2 (Grant to
// jdoe and asmith until 2024), 8 person-1 "jdoe", 9 person-2 "asmith", 11 function-aci-1
// "Part::Promote" (cond_required Y, in group G), 12 its condition instance, 13 condition-1.
const LintCase kLintCases[] = {
    {"TheGoldenModel", [](Document&) {}, {"QL001 /nodes/6/expiration"}},
    {"ExpiredAtTheVerySecond", [](Document&) {}, {"QL001 /nodes/6/expiration"}, 1704067200},
    {"NothingExpiredBefore", [](Document&) {}, {}, 1704067199},
    {"NoExpirationNeverExpires",
     [](Document& d) { NodeOf(d, "authorization-2")["expiration"] = 0; },
     {}},
    {"AnAuthorizationWithoutGrantee",
     [](Document& d) { NodeOf(d, "authorization-1")["grantees"] = Document::array(); },
     {"QL002 /nodes/5/grantees", "QL001 /nodes/6/expiration"}},
    {"AnACIWithoutAuthorization",
     [](Document& d) {
       // Access and visibility get ordinary values, so the empty list of authorizations is the one
       // thing to report on this node.
       Document aci = Node("auth-aci-3", "auth-aci", "ACI-3");
       aci["access"] = 1;
       aci["public"] = true;
       aci["members"] = aci["authorizations"] = Document::array();
       Add(d, aci);
     },
     {"QL001 /nodes/6/expiration", "QL003 /nodes/14/authorizations"}},
    {"AGrantAndARevokeUnderOneACI",
     [](Document& d) { AddAuthorization(d, "auth-aci-1", 0, 0, "person-1"); },
     {"QL001 /nodes/6/expiration", "QL004 /nodes/14/grantees/0"}},
    {"ARevokeThatExpiredConflictsWithNothing",
     [](Document& d) { AddAuthorization(d, "auth-aci-1", 0, 86400, "person-1"); },
     {"QL001 /nodes/6/expiration", "QL001 /nodes/14/expiration"}},
    {"AGrantAndARevokeUnderTwoACIs",
     [](Document& d) { AddAuthorization(d, "auth-aci-1", 0, 0, "person-2"); },
     {},
     1700000000},
    {"AGrantAndARevokeOfTheSameGranteeUnderTheOtherACI",
     [](Document& d) { AddAuthorization(d, "auth-aci-2", 0, 0, "person-2"); },
     {"QL004 /nodes/14/grantees/0"},
     1700000000},
    {"AnUnusedCondition",
     [](Document& d) { Add(d, Condition("Weekend")); },
     {"QL001 /nodes/6/expiration", "QL005 /nodes/14"}},
    {"AConditionRequiredAndNone",
     [](Document& d) {
       // Taking out the instance at index 12 moves condition-1 from 13 to 12, hence QL005 at
       // /nodes/12. The condition becomes an entity because the instance that led to it is gone.
       NodeOf(d, "function-aci-1")["conditions"] = Document::array();
       quorvane::testing::RemoveNode(d, "condition-instance-1");
       d["entities"].push_back("condition-1");
     },
     {"QL001 /nodes/6/expiration", "QL006 /nodes/11/flags/cond_required", "QL005 /nodes/12"}},
    {"NoConditionRequiredAndNone",
     [](Document& d) {
       // The same change as in the row before, but with cond_required at 0 (N), so QL006 stays
       // silent and the unused condition remains.
       NodeOf(d, "function-aci-1")["conditions"] = Document::array();
       NodeOf(d, "function-aci-1")["flags"]["cond_required"] = 0;
       quorvane::testing::RemoveNode(d, "condition-instance-1");
       d["entities"].push_back("condition-1");
     },
     {"QL001 /nodes/6/expiration", "QL005 /nodes/12"}},
    {"AFunctionACIInNoGroup",
     [](Document& d) { Add(d, FunctionACI("Doc::Promote", "Doc")); },
     {"QL001 /nodes/6/expiration", "QL007 /nodes/14"}},
    {"TwoFunctionACIsOfOneFunction",
     [](Document& d) { Add(d, FunctionACI("Copy", "Part")); },
     {"QL001 /nodes/6/expiration", "QL007 /nodes/14", "QL008 /nodes/14"}},
    {"UndefinedCodes",
     [](Document& d) {
       // Three kinds of code are set to -1, on nodes 0, 5 and 12. QL001 on node 6 falls between
       // them because the findings follow the nodes.
       NodeOf(d, "auth-aci-1")["access"] = -1;
       NodeOf(d, "authorization-1")["privilege"] = -1;
       NodeOf(d, "condition-instance-1")["type"] = -1;
     },
     {"QL009 /nodes/0/access", "QL009 /nodes/5/privilege", "QL001 /nodes/6/expiration",
      "QL009 /nodes/12/type"}},
    {"AnIdentifierTwiceInOneKind",
     [](Document& d) { Add(d, Condition("WorkingHours")); },
     {"QL001 /nodes/6/expiration", "QL005 /nodes/14", "QL010 /nodes/14/id"}},
    {"AnIdentifierOnceInEachOfTwoKinds",
     [](Document& d) { NodeOf(d, "organization-1")["id"] = "jdoe"; },
     {"QL001 /nodes/6/expiration"}},
    {"EmptyIdentifiersNameOnlyTheirOwn",
     [](Document& d) {
       // Two conditions now share the identifier "", and QL010 must not take that for a duplicate.
       // The added one is still unused.
       NodeOf(d, "condition-1")["id"] = "";
       Add(d, Condition(""));
     },
     {"QL001 /nodes/6/expiration", "QL005 /nodes/14"}},
};
// The row names become parts of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Lint, LintRules, ::testing::ValuesIn(kLintCases),
                         [](const auto& info) { return info.param.name; });

TEST(Lint, LeavesOutTheRulesTurnedOff) {
  Document document = quorvane::testing::GoldenDocument();
  Add(document, Condition("WorkingHours"));
  inspect::LintOptions options = At(k2026);
  // One rule is looked up by code and the other by name, since either must do. Without this line
  // the document would give QL001, QL005 and QL010; QL010 alone is left.
  options.disabled = {inspect::FindLintRule("QL001"), inspect::FindLintRule("unused-condition")};
  EXPECT_THAT(Found(document, options), ElementsAreArray({"QL010 /nodes/14/id"}));
}

TEST(Lint, KnowsEachRuleByItsCodeAndItsName) {
  // An insertion into a set reports whether the value was new, which is how a repeated code or
  // name shows up.
  std::set<std::string> codes, names;
  for (const inspect::LintRule& rule : inspect::LintRules()) {
    EXPECT_TRUE(std::regex_match(rule.code, std::regex("QL[0-9]{3}"))) << rule.code;
    EXPECT_TRUE(codes.insert(rule.code).second) << rule.code << " twice";
    EXPECT_TRUE(names.insert(rule.name).second) << rule.name << " twice";
    // Compares addresses, not contents: a lookup must return the entry of the table itself,
    // because findings and options refer to rules by pointer.
    EXPECT_EQ(inspect::FindLintRule(rule.code), &rule);
    EXPECT_EQ(inspect::FindLintRule(rule.name), &rule);
  }
  EXPECT_EQ(inspect::FindLintRule("QL999"), nullptr);
}

TEST(LintRendering, PrintsOneLineAFindingAndEveryTextAsTextOnly) {
  Document document = quorvane::testing::GoldenDocument();
  // The key carries an escape sequence and a line break, so printed raw it would steer a terminal
  // and split the finding over two lines.
  NodeOf(document, "authorization-2")["key"] = "auth\x1b[2J\n";
  // The ACI's link has to follow the new key, or it would name a node that no longer exists.
  NodeOf(document, "auth-aci-2")["authorizations"] = {"auth\x1b[2J\n"};
  NodeOf(document, "auth-aci-1")["id"] = "\"\\\x7f";
  // Gives node 0 a finding, so that its identifier with the quote, the backslash and the DEL byte
  // gets printed.
  NodeOf(document, "auth-aci-1")["access"] = -1;
  const inspect::FileModel file = FileOf(document);
  const auto findings = inspect::Lint(file.model, At(k2026));
  const std::string text = inspect::RenderLintText(file, findings, "my\nfile.json");
  EXPECT_THAT(
      quorvane::testing::Lines(text),
      ElementsAreArray(
          {R"(my\nfile.json:/nodes/0/access: QL009 error auth-aci-1 "\"\\\u007f": access reads back undefined (-1): not an access code the library knows)",
           R"(my\nfile.json:/nodes/6/expiration: QL001 warning auth\u001b[2J\n "": expired on 2024-01-01 00:00:00 UTC, not after 2026-01-01 00:00:00 UTC: it no longer applies to its grantees)"}));
  // JSON and SARIF have line breaks of their own, so the text is split first and each line is then
  // checked for characters that do not print.
  for (const std::string& rendered :
       {inspect::RenderLintJson(file, findings, "my\nfile.json", {}),
        inspect::RenderLintSarif(file, findings, "my\nfile.json", document.dump(2))}) {
    for (const std::string& line : quorvane::testing::Lines(rendered)) {
      EXPECT_TRUE(quorvane::testing::Printable(line)) << line;
    }
  }
}

TEST(LintRendering, PlacesEachSarifResultOnItsKeyInTheFile) {
  Document document = quorvane::testing::GoldenDocument();
  // With the expired authorization this gives three findings in node order: the empty grantees of
  // node 5, the expiration of node 6 and the unused condition at node 14.
  NodeOf(document, "authorization-1")["grantees"] = Document::array();
  Add(document, Condition("Weekend"));
  // The renderer and the check below must use this same text, since the regions are lines and
  // columns counted in it.
  const std::string text = document.dump(2);
  const inspect::FileModel file = FileOf(document);
  const auto findings = inspect::Lint(file.model, At(k2026));
  const auto log =
      nlohmann::json::parse(inspect::RenderLintSarif(file, findings, "a b.json", text));
  const std::vector<std::string> lines = quorvane::testing::Lines(text);
  const auto& run = log["runs"][0];
  EXPECT_EQ(run["artifacts"][0]["location"]["uri"], "a%20b.json");
  // Stops here on another count, as the loop below indexes three results.
  ASSERT_EQ(run["results"].size(), 3u);
  // A finding about one key must point at that key; a finding about a whole node points at its
  // opening brace.
  const char* starts[] = {"\"grantees\"", "\"expiration\"", "{"};
  for (std::size_t at = 0; at < 3; ++at) {
    const auto& result = run["results"][at];
    const auto& region = result["locations"][0]["physicalLocation"]["region"];
    // SARIF counts lines and columns from 1, the vector and the string from 0. at() throws on a
    // line past the end instead of reading beyond it.
    const std::string line = lines.at(region["startLine"].get<std::size_t>() - 1);
    EXPECT_EQ(line.substr(region["startColumn"].get<std::size_t>() - 1).rfind(starts[at], 0), 0u)
        << result["ruleId"] << ": " << line;
    // A result names its rule twice, by identifier and by index into the driver's table, and the
    // two must agree.
    const auto& rule = run["tool"]["driver"]["rules"][result["ruleIndex"].get<std::size_t>()];
    EXPECT_EQ(rule["id"], result["ruleId"]);
  }
  EXPECT_EQ(run["results"][2]["locations"][0]["logicalLocations"][0]["fullyQualifiedName"],
            "/nodes/14");
}

TEST(LintDocumentation, DocumentsEachRuleOnceUnderItsCodeAndName) {
  std::ifstream file(QUORVANE_LINT_DOC);
  ASSERT_TRUE(file) << QUORVANE_LINT_DOC;
  // A multiset keeps repeats, so a rule documented twice differs from the table, as does one left
  // out or a heading for a rule that does not exist.
  std::multiset<std::string> headings;
  for (std::string line; std::getline(file, line);) {
    // "### " does not match, as its third character is no space, so sections may have subheadings.
    // A heading reads like "## QL005 unused-condition".
    if (line.starts_with("## ")) headings.insert(line.substr(3));
  }
  std::multiset<std::string> rules;
  for (const inspect::LintRule& rule : inspect::LintRules()) {
    rules.insert(std::string(rule.code) + " " + rule.name);
  }
  EXPECT_EQ(headings, rules);
}

}  // namespace
