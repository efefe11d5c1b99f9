// The inspector on a small model built through the loaded library: its three renderings against
// reviewed golden files (tests/inspect/golden/), the JSON's key order and references, nodes by
// identity, and the audit of a grantee. To rewrite the golden files after a deliberate change,
// run the test with QUORVANE_UPDATE_GOLDEN=1 and review the diff.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/QuorvaneInspect.h"
#include "platform/PLMIPosCoreACI.h"
#include "platform/PLMIPosCoreACIGroup.h"
#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosCoreAuthorization.h"
#include "platform/PLMIPosCoreCondition.h"
#include "platform/PLMIPosCoreConditionInstance.h"
#include "platform/PLMIPosCoreFunctionACI.h"
#include "platform/PLMIPosCoreFunctionACIGroup.h"
#include "platform/PLMIPosCoreGroup.h"
#include "platform/PLMIPosCoreGroupItemInstance.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "tests/inspect/PrintableText.h"
#include "tests/support/LiveObjectCheck.h"
#include "tests/support/SecurityWorld.h"

namespace {

namespace inspect = quorvane::inspect;
using ::testing::ElementsAre;

constexpr std::int64_t k2024 = 1704067200;  // 2024-01-01 00:00:00 UTC
// 2026-01-01 00:00:00 UTC, 731 days after k2024. As the time of an audit it lies between the two
// expirations, so one grant has expired and the other is active.
constexpr std::int64_t k2026 = 1767225600;
// 2030-01-01 00:00:00 UTC, 1461 days after k2026.
constexpr std::int64_t k2030 = 1893456000;

// Holds a session's security manager, its admin interface and four references that the tests use
// as members and grantees. The base class and the members below are initialized first, then the
// constructor's body runs, so the dictionary is in place before a test creates its first function
// ACI.
class InspectWorld : public quorvane::testing::SecurityWorld {
 protected:
  InspectWorld() {
    zeb::standin::DictionarySpec dictionary;
    // The dictionary has the entity and the function that the tests name when they call
    // CreateFunctionACI.
    dictionary.entities["Part"] = {0x0A, 0x1B};
    dictionary.functions[{"Part", "Promote"}] = {0x0C};
    session_.SetDictionary(dictionary);
  }

  // Makes a reference of whatever type is given, organizations and projects included. Each call
  // creates another object, even for an identifier used before; the audit test relies on that.
  ZEBBaseUnknown_var Person(const char* type, const char* id) {
    return session_.CreateReference(type, {{"V_id", std::string(id)}});
  }

  // An authorization of the ACI: Grant until the time, to the grantees.
  PLMIPosCoreAuthorization_var Grant(const PLMIPosCoreAuthACI_var& aci, std::int64_t until,
                                     std::initializer_list<ZEBBaseUnknown_var> grantees) {
    PLMIPosCoreAuthorization_var authorization;
    EXPECT_EQ(aci->CreateAuthorization(authorization), S_OK);
    // EXPECT_EQ records a failure but goes on, so a null result must leave here before it is
    // dereferenced.
    if (!authorization) return authorization;
    authorization->SetPrivilege(1);
    // Zero means that no expiration is set at all, which gives an authorization that does not
    // expire.
    if (until != 0) authorization->SetExpiration(ZEBTime(until));
    authorization->AddGrantees(ListOf(grantees));
    return authorization;
  }

  // ACI-1 (Read, public): members ACME and P-1, one authorization (Grant until 2030) to jdoe.
  // ACI-2 (Write): one authorization (Grant until 2024) to jdoe and asmith.
  // The ACI group AG holds the group G, which holds Part::Promote, whose mask is WorkingHours.
  ZEBListValZEBBaseUnknown_var BuildModel() {
    PLMIPosCoreAuthACI_var first, second;
    EXPECT_EQ(admin_->CreateAuthACI("ACI-1", 1, first, "Engineering"), S_OK);
    EXPECT_EQ(admin_->CreateAuthACI("ACI-2", 2, second, ""), S_OK);
    // Later steps call methods on both ACIs. If either is missing the list comes back empty, and
    // the failures above tell why.
    if (!first || !second) return {};
    first->SetPublic();
    first->AddOrganization(acme_);
    first->AddProject(p1_);
    Grant(first, k2030, {jdoe_});
    Grant(second, k2024, {jdoe_, asmith_});

    PLMIPosCoreFunctionACI_var promote;
    // The numbers are access 2 (Write), a condition required (1) and not a user function (0).
    EXPECT_EQ(admin_->CreateFunctionACI("Part", "Promote", 2, 1, 0, promote), S_OK);
    PLMIPosCoreCondition_var hours;
    EXPECT_EQ(admin_->CreateCondition("WorkingHours", "hour >= 8", 0, hours), S_OK);
    PLMIPosCoreConditionInstance_var mask;
    // Conditions are added through the general ACI interface, so the function ACI is cast first;
    // the step is left out if the cast gives null.
    if (auto aci = ZEBCast<PLMIPosCoreACI>(promote)) aci->AddCondition(hours, 1, mask);
    PLMIPosCoreFunctionACIGroup_var functions;
    // The description has quotes of its own, so each rendering has to escape them.
    EXPECT_EQ(admin_->CreateFunctionACIGroup("G", functions, "Group \"G\""), S_OK);
    // Adding items and creating the ACI group belong to the general group interface, reached by a
    // cast from the function ACI group.
    auto group = ZEBCast<PLMIPosCoreGroup>(functions);
    PLMIPosCoreGroupItemInstance_var instance;
    PLMIPosCoreACIGroup_var aciGroup;
    if (group) {
      group->AddItem(promote, instance);
      group->CreateACIGroup("AG", aciGroup);
    }
    // Only three entities are handed over. The function group, the function ACI, its condition,
    // the members and the grantees are left for the inspector to reach through links.
    return ListOf({first, second, aciGroup});
  }

  // Order matters here: members are initialized as declared, admin_ is taken from manager_, and
  // all of them need session_ from the base class.
  ZEBBaseUnknown_var manager_ = session_.CreateSecurityManager();
  PLMIPosCoreSecurityAdmin_var admin_ = As<PLMIPosCoreSecurityAdmin>(manager_);
  ZEBBaseUnknown_var acme_ = Person("PLMPosOrganizationRef", "ACME");
  ZEBBaseUnknown_var p1_ = Person("PLMPosProjectRef", "P-1");
  ZEBBaseUnknown_var jdoe_ = Person("PLMPosPersonRef", "jdoe");
  ZEBBaseUnknown_var asmith_ = Person("PLMPosPersonRef", "asmith");
};

// ---- the renderings ----

std::string Golden(const std::string& name) {
  // Binary mode keeps line ends as they are on every platform, so the comparison is byte for byte.
  // A file that cannot be opened gives an empty string, and the comparison then fails against the
  // rendered text.
  std::ifstream file(std::string(QUORVANE_INSPECT_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Pairs a rendering function with the golden file it must reproduce; the label names the test.
struct Rendering {
  const char* label;
  std::string (*render)(const inspect::Model&);
  const char* golden;
};

// Shows the label in GoogleTest's messages instead of the bytes of the struct.
void PrintTo(const Rendering& rendering, std::ostream* out) {
  *out << rendering.label;
}

// The fixture already derives from the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class Renderings : public InspectWorld, public ::testing::WithParamInterface<Rendering> {};

TEST_P(Renderings, AreTheReviewedGoldenFile) {
  const std::string rendered = GetParam().render(inspect::Inspect(BuildModel()));
  // Any value of the variable counts, even an empty one or "0". The temporary stream is closed at
  // the end of its statement, so the file is written before the test is reported as skipped, not
  // passed.
  if (std::getenv("QUORVANE_UPDATE_GOLDEN")) {
    std::ofstream(std::string(QUORVANE_INSPECT_GOLDEN_DIR) + "/" + GetParam().golden,
                  std::ios::binary)
        << rendered;
    GTEST_SKIP() << "rewrote " << GetParam().golden;
  }
  EXPECT_EQ(rendered, Golden(GetParam().golden));
}

// The functions share one signature, model in and string out, so one test body serves the three
// formats.
INSTANTIATE_TEST_SUITE_P(ThreeWays, Renderings,
                         ::testing::Values(Rendering{"Text", &inspect::RenderText, "model.txt"},
                                           Rendering{"Json", &inspect::RenderJson, "model.json"},
                                           Rendering{"Dot", &inspect::RenderDot, "model.dot"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(InspectWorld, JsonParsesKeepsItsKeyOrderAndReferencesOnlyItsNodes) {
  const std::string json = inspect::RenderJson(inspect::Inspect(BuildModel()));
  // The ordered variant keeps keys as they stand in the text. Plain nlohmann::json sorts them, and
  // both the comparison below and the key order checks would lose their meaning.
  const auto document = nlohmann::ordered_json::parse(json);
  // dump ends without a newline while the rendering has one, hence the addition.
  EXPECT_EQ(document.dump(2) + "\n", json) << "parsed and written again, the text is the same";

  std::vector<std::string> top;
  for (const auto& [key, value] : document.items()) top.push_back(key);
  EXPECT_THAT(top, ElementsAre("format", "version", "entities", "nodes"));
  std::set<std::string> keys;
  for (const auto& node : document["nodes"]) {
    std::vector<std::string> first;
    for (const auto& [key, value] : node.items()) first.push_back(key);
    // Cuts the list to the four leading keys, as the later ones depend on the kind of node. A node
    // with fewer would be padded with empty strings and fail the match.
    first.resize(4);
    EXPECT_THAT(first, ElementsAre("key", "kind", "id", "description"));
    // insert reports false for a key already in the set, so a duplicate fails here while the set
    // is being filled.
    EXPECT_TRUE(keys.insert(node["key"].get<std::string>()).second) << "one node per key";
  }
  // A reference may be null; otherwise it must be a key collected above. The loop over all nodes
  // has to finish first, because a node may refer to one that comes later.
  const auto known = [&](const nlohmann::ordered_json& reference) {
    return reference.is_null() || keys.count(reference.get<std::string>()) == 1;
  };
  for (const auto& given : document["entities"]) EXPECT_TRUE(known(given)) << given;
  for (const auto& node : document["nodes"]) {
    for (const char* link : {"members", "authorizations", "grantees", "conditions", "items",
                             "instances", "instance_of", "group"}) {
      // Kinds differ in the links they have. The check must come before the lookup, since
      // operator[] on a constant JSON object requires the key to exist.
      if (!node.contains(link)) continue;
      const auto& references = node[link];
      // Links such as group hold a single reference, others a list; both forms go through the same
      // check.
      if (!references.is_array()) {
        EXPECT_TRUE(known(references)) << node["key"] << " " << link;
        continue;
      }
      for (const auto& reference : references) {
        EXPECT_TRUE(known(reference)) << node["key"] << " " << link;
      }
    }
  }
}

// Without entities the text is empty, while JSON and DOT still give a complete document with its
// fixed header.
TEST(Inspector, RendersAnEmptyModel) {
  const inspect::Model model = inspect::Inspect({});
  EXPECT_EQ(inspect::RenderText(model), "");
  EXPECT_EQ(inspect::RenderJson(model),
            "{\n  \"format\": \"quorvane-model\",\n  \"version\": 1,\n  \"entities\": [],\n"
            "  \"nodes\": []\n}\n");
  EXPECT_EQ(inspect::RenderDot(model),
            "digraph quorvane {\n  rankdir=LR;\n"
            "  node [fontname=\"Helvetica\", fontsize=10, style=filled];\n"
            "  edge [fontname=\"Helvetica\", fontsize=9];\n}\n");
}

// ---- texts from anyone ----

// Texts that would act on a terminal or end a string if printed as they are.
const char* const kHostileTexts[] = {
    "\x1b[31mRED\x1b[0m\nfake.json: a model file that loads",
    "quote \" backslash \\ and one at the end \\",
    "tab\t del\x7f c1\xc2\x9b bell\a",
    "bad \xff\xfe utf-8 \xc3",
};

// A model of plain values whose every text, keys included, is hostile.
inspect::Model HostileModel() {
  inspect::Model model;
  for (const char* text : kHostileTexts) {
    inspect::Node condition;
    condition.kind = inspect::Kind::Condition;
    condition.key = std::string("condition \"") + text;
    condition.id = text;
    condition.description = text;
    condition.predicate = text;
    inspect::Node aci;
    aci.kind = inspect::Kind::FunctionACI;
    aci.key = text;
    aci.id = text;
    aci.entityName = text;
    aci.functionName = text;
    // The size is read before the condition is appended, so it is the index the condition is about
    // to take. In the first round the condition becomes node 0, the ACI node 1, and the edge leads
    // to 0.
    aci.edges.push_back({inspect::Link::Item, model.nodes.size()});
    model.nodes.push_back(std::move(condition));
    // With the condition appended, the size is now the ACI's own index. The entities are therefore
    // 1, 3, 5 and 7, and conditions are reached only through their ACI.
    model.entities.push_back(model.nodes.size());
    model.nodes.push_back(std::move(aci));
  }
  return model;
}

TEST(InspectorTexts, TheTreeAndTheJsonPrintEveryTextAsTextOnly) {
  const inspect::Model model = HostileModel();
  for (const auto render : {&inspect::RenderText, &inspect::RenderJson}) {
    for (const std::string& line : quorvane::testing::Lines(render(model))) {
      EXPECT_TRUE(quorvane::testing::Printable(line)) << line;
    }
  }
  const auto document = nlohmann::json::parse(inspect::RenderJson(model));
  // Node 1 is the ACI of the first text: parsing turns the escapes back into the original bytes.
  EXPECT_EQ(document["nodes"][1]["id"], kHostileTexts[0]) << "valid texts come back as they were";
  // Node 7 is the ACI of the fourth text. Its three invalid bytes, ff, fe and the unfinished c3,
  // each come back as the replacement character U+FFFD.
  EXPECT_EQ(document["nodes"][7]["id"], "bad \xEF\xBF\xBD\xEF\xBF\xBD utf-8 \xEF\xBF\xBD");
}

TEST(InspectorTexts, NoLabelOrIdentifierEndsItsDotString) {
  // A DOT string: a quote, then ordinary characters or a backslash with the character it escapes,
  // then the closing quote. A bare quote inside would end it early, and a single backslash at the
  // end of a text would swallow the closing quote; either way the statement no longer matches.
  const std::string string = R"("(?:[^"\\\n]|\\.)*")";
  const std::regex node("  " + string + R"( \[shape=\w+, fillcolor="#[0-9a-f]{6}", label=)" +
                        string + R"(\];)");
  const std::regex edge("  " + string + " -> " + string + R"( \[label="[a-z ]+", style=\w+\];)");
  const std::vector<std::string> lines =
      quorvane::testing::Lines(inspect::RenderDot(HostileModel()));
  // Four header lines, eight nodes, four edges and the closing brace make 17. A raw newline in a
  // text would raise the count.
  ASSERT_EQ(lines.size(), 4 + 8 + 4 + 1u) << "one line per statement";
  for (std::size_t at = 4; at + 1 < lines.size(); ++at) {
    EXPECT_TRUE(quorvane::testing::Printable(lines[at])) << lines[at];
    EXPECT_TRUE(std::regex_match(lines[at], at < 12 ? node : edge)) << lines[at];
  }
}

// A chain of authorization ACIs, each a member of the one before.
inspect::Model Chain(std::size_t length) {
  inspect::Model model;
  for (std::size_t at = 0; at < length; ++at) {
    inspect::Node aci;
    aci.kind = inspect::Kind::AuthACI;
    aci.key = "auth-aci-" + std::to_string(at + 1);
    aci.id = "ACI-" + std::to_string(at + 1);
    // Links are indexes, so this one may name a node that is appended in the next round; the last
    // node has none. A length of 3 gives 0 to 1 to 2.
    if (at + 1 < length) aci.edges.push_back({inspect::Link::Member, at + 1});
    model.nodes.push_back(std::move(aci));
  }
  // Only the head is an entity, so the others are found by following the chain.
  model.entities.push_back(0);
  return model;
}

TEST(InspectorTree, CutsADeepChainAndPrintsEachEntityOnceInFull) {
  constexpr std::size_t kLength = 3000;
  const std::string text = inspect::RenderText(Chain(kLength));
  // A line is at most 32 levels deep: the tree grows with the chain, not with its square.
  EXPECT_LT(text.size(), kLength * 100);
  std::map<std::string, int> full;
  std::size_t deepest = 0;
  for (const std::string& line : quorvane::testing::Lines(text)) {
    const std::size_t indent = line.find_first_not_of(' ');
    // Each level is indented by two spaces, so half the indent is the depth.
    deepest = std::max(deepest, indent / 2);
    std::string rest = line.substr(indent);
    if (rest.starts_with("member ")) rest.erase(0, 7);
    const std::string key = rest.substr(0, rest.find(' '));
    // A full line has the quoted identifier right after the key, whereas a line that only points
    // onward has "(continued below)" there and is not counted.
    if (rest.compare(key.size(), 2, " \"") == 0) ++full[key];
  }
  EXPECT_LE(deepest, 32u);
  ASSERT_EQ(full.size(), kLength) << "nothing is left out";
  for (const auto& [key, times] : full) EXPECT_EQ(times, 1) << key;
  // The head is at depth 0, so auth-aci-33 is at depth 32, which is 64 spaces.
  EXPECT_NE(text.find("\n" + std::string(64, ' ') + "member auth-aci-33 (continued below)\n"),
            std::string::npos)
      << "the cut names the entity by its key";
  EXPECT_NE(text.find("\nauth-aci-33 \"ACI-33\": access undefined, public no\n"), std::string::npos)
      << "and the entity is printed from there at the top level";
}

// ---- the walk ----

TEST_F(InspectWorld, KeysNodesByEntityNotByIdentifier) {
  PLMIPosCoreFunctionACI_var first, second;
  ASSERT_EQ(admin_->CreateFunctionACI("Part", "Promote", 1, 1, 0, first), S_OK);
  ASSERT_EQ(admin_->CreateFunctionACI("Part", "Promote", 1, 1, 0, second), S_OK);
  // The list also holds a null and, after the next line, the first ACI again; neither adds a node
  // or an entry in entities, as the checks for two of each show.
  ZEBListValZEBBaseUnknown_var entities = ListOf({first, second, nullptr});
  entities.Append(ZEBCast<PLMIPosCoreACI>(first));  // the same entity through another interface
  const inspect::Model model = inspect::Inspect(entities);
  ASSERT_EQ(model.nodes.size(), 2u);
  EXPECT_EQ(model.nodes[0].key, "function-aci-1");
  EXPECT_EQ(model.nodes[1].key, "function-aci-2");
  // Equal identifiers stay apart because the number in the key goes by object.
  EXPECT_EQ(model.nodes[0].id, model.nodes[1].id);
  EXPECT_THAT(model.entities, ElementsAre(0u, 1u));
  EXPECT_EQ(inspect::RenderText(model),
            "function-aci-1 \"Part::Promote\": entity \"Part\", function \"Promote\", access Read, "
            "cond_required Y, user_function N\n"
            "function-aci-2 \"Part::Promote\": entity \"Part\", function \"Promote\", access Read, "
            "cond_required Y, user_function N\n");
}

TEST_F(InspectWorld, NamesANodeMetAgainWithoutRepeatingItsChildren) {
  PLMIPosCoreFunctionACIGroup_var one, two;
  ASSERT_EQ(admin_->CreateFunctionACIGroup("One", one, ""), S_OK);
  ASSERT_EQ(admin_->CreateFunctionACIGroup("Two", two, ""), S_OK);
  PLMIPosCoreFunctionACI_var promote;
  // With -1 both flags are unset, and the function ACI's line leaves them out; a group's line
  // prints "cond_required unset" instead.
  ASSERT_EQ(admin_->CreateFunctionACI("Part", "Promote", 1, -1, -1, promote), S_OK);
  PLMIPosCoreCondition_var hours;
  ASSERT_EQ(admin_->CreateCondition("H", "h", 1, hours), S_OK);
  PLMIPosCoreConditionInstance_var instance;
  ZEBCast<PLMIPosCoreACI>(promote)->AddCondition(hours, 3, instance);
  // Each group gets an instance of its own for the one function ACI, so the output has two
  // instance keys but a single function-aci-1.
  PLMIPosCoreGroupItemInstance_var inOne, inTwo;
  ZEBCast<PLMIPosCoreGroup>(one)->AddItem(promote, inOne);
  ZEBCast<PLMIPosCoreGroup>(two)->AddItem(promote, inTwo);
  // At the second meeting the ACI's own line is repeated with "(see above)", but the condition
  // beneath it is not.
  EXPECT_EQ(inspect::RenderText(inspect::Inspect(ListOf({one, two}))),
            "function-aci-group-1 \"One\": cond_required unset\n"
            "  holds function-aci-instance-1 \"\"\n"
            "    instance of function-aci-1 \"Part::Promote\": entity \"Part\", function "
            "\"Promote\", access Read\n"
            "      condition condition-instance-1 \"\": type PostFilter\n"
            "        instance of condition-1 \"H\": predicate \"h\", pre_defined Y\n"
            "function-aci-group-2 \"Two\": cond_required unset\n"
            "  holds function-aci-instance-2 \"\"\n"
            "    instance of function-aci-1 \"Part::Promote\": entity \"Part\", function "
            "\"Promote\", access Read (see above)\n");
}

TEST_F(InspectWorld, WalksTheSameModelTheSameWayAndHoldsNothingAfterwards) {
  const ZEBListValZEBBaseUnknown_var entities = BuildModel();
  std::string first;
  // The model is built before the measured call and outlives it, so only what the inspection
  // itself takes hold of is at stake; the JSON kept in first is plain text.
  quorvane::testing::ExpectReleasesEverything(
      "Inspect", [&] { first = inspect::RenderJson(inspect::Inspect(entities)); });
  // A second walk must number the nodes alike, or the keys in the JSON would differ.
  EXPECT_EQ(inspect::RenderJson(inspect::Inspect(entities)), first);
}

// ---- the audit ----

TEST_F(InspectWorld, AuditsAGranteeGrantedThroughTwoACIs) {
  const ZEBListValZEBBaseUnknown_var entities = BuildModel();
  const std::vector<inspect::Grant> jdoe = inspect::Audit(entities, jdoe_, k2026);
  // Expired grants are listed too, marked by the last field. Each entry names the authorization,
  // then its ACI, with the privilege and the expiration.
  EXPECT_THAT(
      jdoe, ElementsAre(inspect::Grant{"authorization-1", "auth-aci-1", "ACI-1", 1, k2030, false},
                        inspect::Grant{"authorization-2", "auth-aci-2", "ACI-2", 1, k2024, true}));
  EXPECT_EQ(inspect::RenderAudit(jdoe),
            "authorization-1 under auth-aci-1 \"ACI-1\": Grant, expires 2030-01-01 00:00:00 UTC, "
            "active\n"
            "authorization-2 under auth-aci-2 \"ACI-2\": Grant, expires 2024-01-01 00:00:00 UTC, "
            "expired\n");

  const inspect::Model model = inspect::Inspect(entities);
  const std::optional<std::size_t> node = model.Find("person-1");
  // The index is used right below, so the test stops here if the key was not found.
  ASSERT_TRUE(node);
  EXPECT_EQ(model.nodes[*node].id, "jdoe");
  // The audit of a finished model by node index must agree with the one that takes the entities
  // and the grantee's object.
  EXPECT_EQ(inspect::Audit(model, *node, k2026), jdoe);
  // asmith is a grantee of the second authorization only.
  EXPECT_EQ(inspect::Audit(entities, asmith_, k2026).size(), 1u);
  EXPECT_TRUE(inspect::Audit(entities, acme_, k2026).empty()) << "a member, granted nothing";
  EXPECT_TRUE(inspect::Audit(entities, Person("PLMPosPersonRef", "jdoe"), k2026).empty())
      << "another person with the same identifier";
}

TEST_F(InspectWorld, AnAuthorizationExpiresAtItsExpirationAndNeverWithoutOne) {
  PLMIPosCoreAuthACI_var aci;
  ASSERT_EQ(admin_->CreateAuthACI("ACI", 1, aci, ""), S_OK);
  Grant(aci, k2030, {jdoe_});
  // With a time of 0 the helper sets no expiration, so this second authorization is the one that
  // stays active in the checks below.
  Grant(aci, 0, {jdoe_});
  const ZEBListValZEBBaseUnknown_var entities = ListOf({aci});
  // Audits at the given time and collects the flags in the order of the two authorizations.
  const auto expired = [&](std::int64_t at) {
    std::vector<bool> flags;
    for (const inspect::Grant& grant : inspect::Audit(entities, jdoe_, at)) {
      flags.push_back(grant.expired);
    }
    return flags;
  };
  EXPECT_THAT(expired(k2030 - 1), ElementsAre(false, false));
  // The expiration itself already counts as expired: active at k2030 - 1, expired one second
  // later.
  EXPECT_THAT(expired(k2030), ElementsAre(true, false));
  // Even the largest possible time leaves the authorization without an expiration active.
  EXPECT_THAT(expired(INT64_MAX), ElementsAre(true, false));
}

}  // namespace
