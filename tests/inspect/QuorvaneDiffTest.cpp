// The semantic diff: one change of each kind to the golden model gives its lines and no other;
// keys and order do not count, identifiers and owners do; what the diff prints is text only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "inspect/QuorvaneDiff.h"
#include "inspect/QuorvaneLoader.h"
#include "tests/inspect/PrintableText.h"
#include "tests/inspect/ReviewModels.h"

namespace {

namespace inspect = quorvane::inspect;
using quorvane::testing::Document;
using quorvane::testing::ModelOf;
using quorvane::testing::NodeOf;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// One edit and its full expected output: change alters a copy of the golden document, and lines
// must equal the whole text rendered for the diff between original and copy.
struct DiffCase {
  const char* name;
  std::function<void(Document&)> change;
  // An empty string stands for the blank line before the "access changes:" section; a row whose
  // change leaves the grants alone has neither.
  std::vector<std::string> lines;  // what RenderDiffText prints, line by line
};

// GoogleTest finds this overload by argument-dependent lookup and shows the row's name; without it
// a failing row would be printed as raw bytes.
void PrintTo(const DiffCase& row, std::ostream* out) {
  *out << row.name;
}

class DiffKinds : public ::testing::TestWithParam<DiffCase> {};

// Each row edits its own copy of the golden document, and both documents are loaded into models
// before they are compared. ElementsAreArray wants the same lines in the same order, so an extra,
// missing or misplaced line fails the row.
TEST_P(DiffKinds, PrintsWhatChangedAndNothingElse) {
  const Document before = quorvane::testing::GoldenDocument();
  Document after = before;
  GetParam().change(after);
  const inspect::ModelDiff diff = inspect::Diff(ModelOf(before), ModelOf(after));
  EXPECT_THAT(quorvane::testing::Lines(inspect::RenderDiffText(diff)),
              ElementsAreArray(GetParam().lines));
  EXPECT_FALSE(diff.Same());
  // The other way round, what was added is removed and what changed changes back.
  const inspect::ModelDiff back = inspect::Diff(ModelOf(after), ModelOf(before));
  // Only the counts are compared in reverse: a gain becomes a loss, for example, so access keeps
  // its size while its wording differs.
  EXPECT_EQ(back.added.size(), diff.removed.size());
  EXPECT_EQ(back.removed.size(), diff.added.size());
  EXPECT_EQ(back.changed.size(), diff.changed.size());
  EXPECT_EQ(back.access.size(), diff.access.size());
}

// Rows that name "Part::Promote (night)" use the R"-( form of raw string, because the text itself
// contains a parenthesis followed by a quote, which would end a plain R"( string early.
const DiffCase kDiffCases[] = {
    {"AValue",
     [](Document& d) { NodeOf(d, "auth-aci-1")["access"] = 2; },
     {R"(changed auth-aci "ACI-1" (auth-aci-1): access Read -> Write)"}},
    {"AFlagAndADescription",
     [](Document& d) {
       // Two fields of one node change, and both are expected on a single line, parted by a comma.
       NodeOf(d, "function-aci-1")["flags"]["is_mask"] = 1;
       NodeOf(d, "function-aci-1")["description"] = "promote";
     },
     {R"(changed function-aci "Part::Promote" (function-aci-1): is_mask unset -> Y, description "" -> "promote")"}},
    {"AnExpirationMoved",
     [](Document& d) { NodeOf(d, "authorization-2")["expiration"] = 1924992000; },
     {R"(changed authorization #1 under auth-aci "ACI-2" (authorization-2): expires 2024-01-01 00:00:00 UTC -> 2031-01-01 00:00:00 UTC)",
      "", "access changes:",
      R"(  person "jdoe" keeps authorization #1 under auth-aci "ACI-2" (authorization-2), expires 2024-01-01 00:00:00 UTC -> 2031-01-01 00:00:00 UTC)",
      R"(  person "asmith" keeps authorization #1 under auth-aci "ACI-2" (authorization-2), expires 2024-01-01 00:00:00 UTC -> 2031-01-01 00:00:00 UTC)"}},
    {"AGranteeAdded",
     [](Document& d) { NodeOf(d, "authorization-1")["grantees"].push_back("person-2"); },
     {R"(changed authorization #1 under auth-aci "ACI-1" (authorization-1): granted to [person "jdoe"] -> [person "jdoe", person "asmith"])",
      "", "access changes:",
      R"(  person "asmith" gains authorization #1 under auth-aci "ACI-1" (authorization-1): privilege Grant, expires 2030-01-01 00:00:00 UTC)"}},
    {"APrivilegeTurned",
     [](Document& d) { NodeOf(d, "authorization-1")["privilege"] = 0; },
     {R"(changed authorization #1 under auth-aci "ACI-1" (authorization-1): privilege Grant -> Revoke)",
      "", "access changes:",
      R"(  person "jdoe" keeps authorization #1 under auth-aci "ACI-1" (authorization-1), privilege Grant -> Revoke)"}},
    {"AnAuthorizationAdded",
     [](Document& d) {
       // Appended behind authorization-1, the new authorization is second in its owner's list,
       // hence the "#2" in its label; the key appears only in parentheses.
       NodeOf(d, "auth-aci-1")["authorizations"].push_back("authorization-3");
       // The node's key must equal the reference just added to auth-aci-1. Privilege 0 prints as
       // Revoke and expiration 0 as "never".
       d["nodes"].push_back({{"key", "authorization-3"},
                             {"kind", "authorization"},
                             {"id", ""},
                             {"description", ""},
                             {"privilege", 0},
                             {"expiration", 0},
                             {"grantees", {"person-2"}}});
     },
     {R"(added authorization #2 under auth-aci "ACI-1" (authorization-3))", "", "access changes:",
      R"(  person "asmith" gains authorization #2 under auth-aci "ACI-1" (authorization-3): privilege Revoke, expires never)"}},
    {"AnAuthorizationRemoved",
     [](Document& d) {
       // The owner's reference goes together with the node, so that no link is left to a key the
       // document no longer has.
       NodeOf(d, "auth-aci-2")["authorizations"] = Document::array();
       quorvane::testing::RemoveNode(d, "authorization-2");
     },
     {R"(removed authorization #1 under auth-aci "ACI-2" (authorization-2))", "", "access changes:",
      R"(  person "jdoe" loses authorization #1 under auth-aci "ACI-2" (authorization-2): privilege Grant, expires 2024-01-01 00:00:00 UTC)",
      R"(  person "asmith" loses authorization #1 under auth-aci "ACI-2" (authorization-2): privilege Grant, expires 2024-01-01 00:00:00 UTC)"}},
    {"AMemberRemovedAndAnItemAdded",
     [](Document& d) {
       // The list is replaced, not extended: leaving out project-1 is what removes P-1 as a
       // member. The output puts the added item first, although the members are edited first.
       NodeOf(d, "auth-aci-1")["members"] = {"organization-1"};
       NodeOf(d, "function-aci-1")["items"] = {"project-1"};
     },
     {R"(added item project "P-1" of function-aci "Part::Promote")",
      R"(removed member project "P-1" of auth-aci "ACI-1")"}},
    {"AConditionInstanceRetyped",
     [](Document& d) { NodeOf(d, "condition-instance-1")["type"] = 0; },
     {R"(changed condition-instance of condition "WorkingHours" under function-aci "Part::Promote" (condition-instance-1): type Mask -> Privilege)"}},
    {"AFunctionACIClonedIntoTheGroup",
     [](Document& d) { quorvane::testing::AddSecondFunctionACI(d, "Part::Promote (night)"); },
     {R"-(added function-aci-instance of function-aci "Part::Promote (night)" in function-aci-group "G" (function-aci-instance-2))-",
      R"-(added function-aci "Part::Promote (night)" (function-aci-2))-"}},
    {"AnACIGroupMovedToAnotherGroup",
     [](Document& d) {
       // The link changes by key, but the expected line names both groups by kind and identifier.
       NodeOf(d, "aci-group-1")["group"] = "function-aci-group-2";
       // The old group stays in the document, now listed as an entity of its own, so a line for
       // the new group is expected but none for a removal of G.
       d["entities"].push_back("function-aci-group-1");
       d["nodes"].push_back({{"key", "function-aci-group-2"},
                             {"kind", "function-aci-group"},
                             {"id", "G2"},
                             {"description", ""},
                             {"cond_required", -1},
                             {"instances", Document::array()}});
     },
     {R"(changed aci-group "AG" (aci-group-1): group function-aci-group "G" -> function-aci-group "G2")",
      R"(added function-aci-group "G2" (function-aci-group-2))"}},
    {"AnIdentifierChanged",
     [](Document& d) { NodeOf(d, "condition-1")["id"] = "OfficeHours"; },
     {R"(added condition-instance of condition "OfficeHours" under function-aci "Part::Promote" (condition-instance-1))",
      R"(added condition "OfficeHours" (condition-1))",
      R"(removed condition-instance of condition "WorkingHours" under function-aci "Part::Promote" (condition-instance-1))",
      R"(removed condition "WorkingHours" (condition-1))"}},
};
// The row's name becomes the end of the test's name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Diff, DiffKinds, ::testing::ValuesIn(kDiffCases),
                         [](const auto& info) { return info.param.name; });

TEST(Diff, MatchesByIdentityNotByKeyOrPlace) {
  const Document before = quorvane::testing::GoldenDocument();
  const Document after = quorvane::testing::Rewritten(before, "renamed ");
  const inspect::ModelDiff diff = inspect::Diff(ModelOf(before), ModelOf(after));
  // Three views of the same result: no difference, no text and no access change. The rendered text
  // is shown on failure, to tell which nodes did not match.
  EXPECT_TRUE(diff.Same()) << inspect::RenderDiffText(diff);
  EXPECT_EQ(inspect::RenderDiffText(diff), "");
  EXPECT_THAT(diff.access, IsEmpty());
}

TEST(Diff, TellsRepeatedIdentifiersApartByTheirOrder) {
  // Two function ACIs of one identifier (a clone under its source's name): the first of one model
  // is the first of the other, so values swapped between them are changes of both.
  Document before = quorvane::testing::GoldenDocument();
  // The golden function ACI has access 2 (Write); the second gets 3 (Delete), so the two differ in
  // value though they share an identifier.
  quorvane::testing::AddSecondFunctionACI(before, "Part::Promote")["access"] = 3;
  // Copied after the second ACI is added, so both documents hold the pair and nothing counts as
  // added or removed.
  Document after = before;
  // Access goes from 2, 3 to 3, 2. Matching by value would find no change; matching by order finds
  // two, and the second ACI is labelled "#2".
  NodeOf(after, "function-aci-1")["access"] = 3;
  NodeOf(after, "function-aci-2")["access"] = 2;
  EXPECT_THAT(
      quorvane::testing::Lines(
          inspect::RenderDiffText(inspect::Diff(ModelOf(before), ModelOf(after)))),
      ElementsAreArray(
          {R"(changed function-aci "Part::Promote" (function-aci-1): access Write -> Delete)",
           R"(changed function-aci "Part::Promote" #2 (function-aci-2): access Delete -> Write)"}));
}

// A model of many conditions, a tenth of them under one identifier, the others each under its own.
inspect::Model Conditions(std::size_t count) {
  inspect::Model model;
  // All nodes exist before the loop, so the index doubles as the node's place and as its entry in
  // entities.
  model.nodes.resize(count);
  for (std::size_t at = 0; at < count; ++at) {
    model.entities.push_back(at);
    inspect::Node& node = model.nodes[at];
    node.kind = inspect::Kind::Condition;
    // Indexes 0, 10, 20 and so on are "Shared", which makes 2000 of 20000; index 7 is "C7".
    node.id = at % 10 == 0 ? std::string("Shared") : "C" + std::to_string(at);
    // The index at the end keeps keys unique even where the identifier repeats, as in "condition
    // Shared 10".
    node.key = "condition " + node.id + " " + std::to_string(at);
    // Even indexes get 0 and odd ones 1. Every "Shared" node sits at an even index, so it starts
    // with 0.
    node.preDefined = static_cast<int>(at % 2);
  }
  return model;
}

// At this size, comparing each node with every node of the other model would take 400 million
// comparisons.
TEST(Diff, ComparesAHugeModelWithAnEmptyOneAndWithItself) {
  constexpr std::size_t kCount = 20000;
  const inspect::Model huge = Conditions(kCount);
  EXPECT_EQ(inspect::Diff(inspect::Model(), huge).added.size(), kCount);
  EXPECT_EQ(inspect::Diff(huge, inspect::Model()).removed.size(), kCount);
  EXPECT_TRUE(inspect::Diff(huge, huge).Same());
  // One of the shared identifier's repeats changed: only it, by its order among them.
  inspect::Model changed = huge;
  // Index 10000 is even and a multiple of ten: a "Shared" node whose value is 0, so setting 1 is a
  // real change.
  changed.nodes[kCount / 2].preDefined = 1;
  const inspect::ModelDiff diff = inspect::Diff(huge, changed);
  // An assertion that stops the test, since the next check reads the first element.
  ASSERT_EQ(diff.changed.size(), 1u);
  // Shared nodes come every ten places, so index 10000 has 1000 before it and is number 1001,
  // which is 20000 / 20 + 1.
  EXPECT_EQ(diff.changed[0].entity.label,
            "condition \"Shared\" #" + std::to_string(kCount / 20 + 1));
}

TEST(Diff, PrintsEveryTextOfEitherModelAsTextOnly) {
  Document before = quorvane::testing::GoldenDocument();
  Document after = before;
  // Both documents get the same identifier, so person-2 still matches itself and its text is
  // printed as part of another node's change.
  for (Document* document : {&before, &after}) {
    NodeOf(*document, "person-2")["id"] = "\x1b[31mRED\x1b[0m\nfake: line\x7f\xc2\x9b";
  }
  // Dropping the other grantee puts the label of person-2 into the diff's lines.
  NodeOf(after, "authorization-2")["grantees"] = {"person-2"};
  NodeOf(after, "condition-1")["predicate"] = "\"\\\n\x1b";
  const inspect::ModelDiff diff = inspect::Diff(ModelOf(before), ModelOf(after));
  const std::string text = inspect::RenderDiffText(diff);
  // Proves that the hostile text reached the output, its escape byte spelled as six plain
  // characters. Without this, the loop below could pass on text that does not contain it.
  ASSERT_NE(text.find("\\u001b[31mRED"), std::string::npos) << text;
  // The two names handed to the JSON rendering carry control characters as well, so they are
  // tested along with the model's texts.
  for (const std::string& rendered :
       {text, inspect::RenderDiffJson(diff, "old\n", "new\x1b"),
        inspect::RenderDiffDot(diff, ModelOf(before), ModelOf(after))}) {
    for (const std::string& line : quorvane::testing::Lines(rendered)) {
      EXPECT_TRUE(quorvane::testing::Printable(line)) << line;
    }
  }
}

TEST(DiffDrawing, MarksWhatWasAddedChangedAndRemoved) {
  const Document before = quorvane::testing::GoldenDocument();
  Document after = before;
  NodeOf(after, "auth-aci-1")["access"] = 2;
  NodeOf(after, "auth-aci-2")["authorizations"] = Document::array();
  quorvane::testing::RemoveNode(after, "authorization-2");
  NodeOf(after, "auth-aci-1")["members"] = {"organization-1"};
  const inspect::Model older = ModelOf(before), newer = ModelOf(after);
  const std::string dot = inspect::RenderDiffDot(inspect::Diff(older, newer), older, newer);
  // Gives the whole statement that begins with start, or an empty string if there is none. The
  // newline and two spaces tie the match to the beginning of a statement, so a key inside another
  // line is not found.
  const auto lineOf = [&](const std::string& start) {
    const std::size_t at = dot.find("\n  " + start);
    return at == std::string::npos ? "" : dot.substr(at + 1, dot.find('\n', at + 1) - at - 1);
  };
  // The "[shape" part picks the node's own statement, not an edge that starts at the same key.
  EXPECT_THAT(lineOf("\"auth-aci-1\" [shape"), ::testing::HasSubstr("#e65100"));
  // A removed node is drawn under its key with " (removed)" appended, and the edge from its
  // surviving owner must use that same name.
  EXPECT_THAT(lineOf("\"authorization-2 (removed)\" [shape"), ::testing::HasSubstr("dashed"));
  EXPECT_THAT(lineOf("\"auth-aci-2\" -> \"authorization-2 (removed)\""),
              ::testing::HasSubstr("dashed"));
  // Only the membership is gone. The project's node is still in the newer document, so the edge is
  // dashed but its end keeps the plain key.
  EXPECT_THAT(lineOf("\"auth-aci-1\" -> \"project-1\""), ::testing::HasSubstr("dashed"));
  // An unchanged link carries no colour attribute.
  EXPECT_THAT(lineOf("\"auth-aci-1\" -> \"organization-1\""),
              ::testing::Not(::testing::HasSubstr("color")));
}

}  // namespace
