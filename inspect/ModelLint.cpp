// The linter's rules, one table of them, and the three renderings of what they find.
#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "inspect/ModelLayout.h"
#include "inspect/ModelText.h"
#include "inspect/QuorvaneLint.h"

namespace quorvane::inspect {
namespace {

using layout::InfoOf;
using text::Escaped;
using text::Quoted;
// Stands for no node: no index into Model::nodes reaches it, so 0 stays an ordinary index.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// The values of Node::privilege that GrantAndRevoke tells apart; it skips an authorization that
// holds another value, such as -1.
constexpr int kRevoke = 0, kGrant = 1;
constexpr std::size_t kConditionRequiredFlag = 5;  // of Node::flags
// Ties the index to the table of flag names: reordering that table stops the build here instead of
// making the rule on cond_required read another flag.
static_assert(std::string_view(layout::kFlagNames[kConditionRequiredFlag]) == "cond_required");

// What the rules share: the model, the time, and what lies under what.
class Context {
 public:
  // One pass over the nodes builds the tables, so that a rule gets the nodes of a kind, or the
  // number of a node's instances, without scanning the model again. Edge targets index the tables
  // directly and must therefore lie within model.nodes.
  Context(const Model& model, std::int64_t at) : model(model), at(at) {
    owner.assign(model.nodes.size(), kNone);
    instancesOf.assign(model.nodes.size(), 0);
    for (std::size_t node = 0; node < model.nodes.size(); ++node) {
      byKind[static_cast<std::size_t>(model.nodes[node].kind)].push_back(node);
      for (const Edge& edge : model.nodes[node].edges) {
        if (InfoOf(edge.link).owns && owner[edge.target] == kNone) owner[edge.target] = node;
        // Counted at the target: a condition with three condition instances ends at 3 and an
        // unused one stays at 0, which is what UnusedCondition and FunctionACIWithoutGroup look
        // for.
        if (edge.link == Link::InstanceOf) ++instancesOf[edge.target];
      }
    }
  }

  // "auth-aci-1 \"ACI-1\"": a node as a message names it.
  std::string Name(std::size_t node) const {
    return Escaped(model.nodes[node].key) + " " + Quoted(model.nodes[node].id);
  }
  // The qualified name is needed: inside the class, plain Expired would find this method and not
  // the namespace's function.
  bool Expired(const Node& node) const { return inspect::Expired(node.expiration, at); }
  static std::size_t Count(const Node& node, Link link) {
    return static_cast<std::size_t>(std::count_if(node.edges.begin(), node.edges.end(),
                                                  [&](const Edge& e) { return e.link == link; }));
  }
  // Files the finding under the current rule, so rule must be set before a check runs. The place
  // is a path below the node, such as "grantees/0"; an empty one means the node itself.
  void Find(std::size_t node, std::string place, std::string message) {
    found.push_back({rule, node, std::move(place), std::move(message)});
  }

  // The nodes of a kind, in the model's order: each rule reads only the kinds it is about.
  const std::vector<std::size_t>& Of(Kind kind) const {
    return byKind[static_cast<std::size_t>(kind)];
  }

  // A reference, not a copy: the model has to outlive the context.
  const Model& model;
  const std::int64_t at;
  // Indexed by the value of Kind.
  std::array<std::vector<std::size_t>, layout::kKindCount> byKind;
  std::vector<std::size_t> owner;        // the node each owned node lies under
  std::vector<std::size_t> instancesOf;  // how many instances are instances of each node
  // Null until Lint sets it, just before it runs a check.
  const LintRule* rule = nullptr;        // the rule that runs
  std::vector<Finding> found;
};

using Check = void (*)(Context&);

void ExpiredAuthorization(Context& context) {
  for (const std::size_t at : context.Of(Kind::Authorization)) {
    const Node& node = context.model.nodes[at];
    if (!context.Expired(node)) continue;
    context.Find(at, "expiration",
                 "expired on " + text::Expiry(node.expiration) + ", not after " +
                     text::Expiry(context.at) + ": it no longer applies to its grantees");
  }
}

void AuthorizationWithoutGrantee(Context& context) {
  for (const std::size_t at : context.Of(Kind::Authorization)) {
    if (Context::Count(context.model.nodes[at], Link::Grantee) != 0) continue;
    context.Find(at, "grantees", "names no grantee: it applies to no one");
  }
}

void ACIWithoutAuthorization(Context& context) {
  for (const std::size_t at : context.Of(Kind::AuthACI)) {
    if (Context::Count(context.model.nodes[at], Link::Authorization) != 0) continue;
    context.Find(at, "authorizations", "holds no authorization: it grants nothing to anyone");
  }
}

// Per ACI, each grantee's first unexpired Grant and first unexpired Revoke, in one pass over the
// ACI's authorizations; the tables are indexed by node and marked with the ACI that wrote them,
// so that nothing is cleared between ACIs.
void GrantAndRevoke(Context& context) {
  // The tables have an entry for each node of the model, grantee or not, so that a grantee's index
  // finds its entry without hashing.
  const std::size_t count = context.model.nodes.size();
  std::vector<std::size_t> stamp(count, kNone);
  // k is the grantee's position in that authorization's list; a node of kNone means that no such
  // authorization has been met.
  std::vector<std::pair<std::size_t, std::size_t>> grantOf(count), revokeOf(count);  // (node, k)
  for (const std::size_t aci : context.Of(Kind::AuthACI)) {
    const Node& owner = context.model.nodes[aci];
    std::vector<std::size_t> named;  // grantees, in the order the ACI's authorizations name them
    for (const Edge& edge : owner.edges) {
      if (edge.link != Link::Authorization) continue;
      const Node& authorization = context.model.nodes[edge.target];
      // Such an authorization takes no part, so a person granted now and revoked by an expired
      // authorization is no conflict.
      if (context.Expired(authorization) ||
          (authorization.privilege != kGrant && authorization.privilege != kRevoke)) {
        continue;
      }
      // Counts grantee edges alone and passes over other links, so that it matches the index the
      // place "grantees/k" names.
      std::size_t position = 0;
      for (const Edge& grantee : authorization.edges) {
        if (grantee.link != Link::Grantee) continue;
        const std::size_t person = grantee.target;
        // The first meeting with this person under this ACI: what an earlier ACI left in the
        // entries is reset before it is read.
        if (stamp[person] != aci) {
          stamp[person] = aci;
          grantOf[person] = revokeOf[person] = {kNone, 0};
          named.push_back(person);
        }
        auto& first = authorization.privilege == kGrant ? grantOf[person] : revokeOf[person];
        // A person named again with the same privilege keeps the first authorization, so an ACI
        // yields at most one finding a person.
        if (first.first == kNone) first = {edge.target, position};
        ++position;
      }
    }
    // For example, authorization 5 grants persons 8 and 9, and authorization 7 revokes 9. Person 9
    // has the grant (5, 1) and the revoke (7, 0); 7 is later, so the finding falls on node 7 at
    // "grantees/0". Person 8 has no revoke and is passed over.
    for (const std::size_t person : named) {
      const auto [grant, grantAt] = grantOf[person];
      const auto [revoke, revokeAt] = revokeOf[person];
      if (grant == kNone || revoke == kNone) continue;
      // Said of the later of the two, where the grantee is named again.
      const bool revokeLater = revoke > grant;
      // An authorization has one privilege, so the two indexes differ and the choice of the later
      // one has no tie.
      context.Find(revokeLater ? revoke : grant,
                   "grantees/" + std::to_string(revokeLater ? revokeAt : grantAt),
                   std::string(KindName(context.model.nodes[person].kind)) + " " +
                       context.Name(person) + " is granted by " +
                       Escaped(context.model.nodes[grant].key) + " and revoked by " +
                       Escaped(context.model.nodes[revoke].key) + " under " + context.Name(aci) +
                       ", both unexpired");
    }
  }
}

void UnusedCondition(Context& context) {
  for (const std::size_t at : context.Of(Kind::Condition)) {
    if (context.instancesOf[at] != 0) continue;
    context.Find(at, "", "no ACI applies it: no condition instance is an instance of it");
  }
}

void ConditionRequiredWithoutCondition(Context& context) {
  for (const std::size_t at : context.Of(Kind::FunctionACI)) {
    const Node& node = context.model.nodes[at];
    // Any value but 1 passes, so a flag of -1, which the loader takes as not given, is not
    // reported.
    if (node.flags[kConditionRequiredFlag] != 1 || Context::Count(node, Link::Condition) != 0) {
      continue;
    }
    context.Find(at, "flags/cond_required",
                 "requires a condition (cond_required Y) and holds no condition instance");
  }
}

// A group holds a function ACI through an instance of it, so a count of 0 means that no group has
// it.
void FunctionACIWithoutGroup(Context& context) {
  for (const std::size_t at : context.Of(Kind::FunctionACI)) {
    if (context.instancesOf[at] != 0) continue;
    context.Find(at, "", "lies in no function ACI group: no group gives its function");
  }
}

// Later entities that repeat what an earlier one of their kind holds, each named after the first.
template <class What>
void Repeats(Context& context, Kind kind, What&& what, const char* place, const char* repeated,
             const char* because) {
  // Keyed by the texts of the model itself, which outlive the table.
  using Held = std::pair<std::string_view, std::string_view>;
  // The factor of 31 makes the order of the pair count: with a plain sum, ("a", "b") and ("b",
  // "a") would share a hash.
  struct HeldHash {
    std::size_t operator()(const Held& held) const noexcept {
      const std::hash<std::string_view> hash;
      return hash(held.first) * 31 + hash(held.second);
    }
  };
  // Open addressing over their hashes, each slot the node that holds them first: no allocation
  // per entity, and a few cache lines a lookup however many there are.
  struct Slot {
    std::size_t hash = 0;
    std::size_t node = kNone;
  };
  const std::vector<std::size_t>& nodes = context.Of(kind);
  // Grows to a power of two at least twice the number of nodes: 20 nodes give 16, 32, then 64. The
  // mask needs the power of two, and a table at most half full ensures that a probe meets an empty
  // slot and ends.
  std::size_t size = 16;
  while (size < 2 * nodes.size()) size *= 2;
  std::vector<Slot> first(size);
  const std::size_t mask = size - 1;
  for (const std::size_t at : nodes) {
    // Without a value the node is neither reported nor remembered.
    const std::optional<Held> held = what(context.model.nodes[at]);
    if (!held) continue;
    const std::size_t hash = HeldHash{}(*held);
    // Linear probing, wrapped by the mask: with 16 slots, the one after 15 is 0.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      Slot& earlier = first[slot];
      if (earlier.node == kNone) {
        // The first holder keeps the slot, so a third entity with the same texts is reported
        // against the first, not the second.
        earlier = {hash, at};
        break;
      }
      // The stored hash is compared first, so the texts are read again only where the hashes
      // agree. Different texts with equal hashes move on to the next slot.
      if (earlier.hash != hash || what(context.model.nodes[earlier.node]) != held) continue;
      context.Find(at, place,
                   std::string("has the ") + repeated + " of " + context.Name(earlier.node) + ": " +
                       because);
      break;
    }
  }
}

void DuplicateFunction(Context& context) {
  Repeats(
      context, Kind::FunctionACI,
      [](const Node& node) {
        // Views of the node's own strings, which stay in place while Repeats runs. Empty names
        // count too: two function ACIs with both names empty are a repeat.
        return std::optional(
            std::pair<std::string_view, std::string_view>(node.entityName, node.functionName));
      },
      "", "entity and function names",
      "two function ACIs of one function; review that both are meant (a clone keeps its source's)");
}

void UndefinedCode(Context& context) {
  // Driven by the layout's fields, so a field of type Code added there is checked without a change
  // here.
  for (std::size_t kind = 0; kind < layout::kKindCount; ++kind) {
    for (const layout::Field& field : layout::kKinds[kind].fields) {
      if (field.type != layout::ValueType::Code) continue;
      for (const std::size_t at : context.Of(static_cast<Kind>(kind))) {
        const int code = context.model.nodes[at].*field.number;
        // A code is an index into its names: with two names, 0 and 1 pass, while 2 and -1 are
        // reported. The sign is tested before the cast, which would lose it.
        if (code >= 0 && static_cast<std::size_t>(code) < field.codes->names.size()) continue;
        context.Find(at, field.name,
                     std::string(field.name) + " reads back undefined (" + std::to_string(code) +
                         "): not " + field.codes->what + " the library knows");
      }
    }
  }
}

void DuplicateIdentifier(Context& context) {
  constexpr unsigned owned = layout::OwnedKinds();
  for (std::size_t kind = 0; kind < layout::kKindCount; ++kind) {
    // Bit n of the mask stands for the kind of value n. Owned kinds are left out, as the
    // interfaces give them no identifier of their own.
    if (owned & (1u << kind)) continue;
    // One call a kind, so a condition and an authorization ACI may share an identifier without a
    // finding.
    Repeats(
        context, static_cast<Kind>(kind),
        [](const Node& node) -> std::optional<std::pair<std::string_view, std::string_view>> {
          if (node.id.empty()) return std::nullopt;  // an empty identifier names only its entity
          // One text is enough here, so the second half of the pair stays empty.
          return std::pair<std::string_view, std::string_view>(node.id, {});
        },
        "id", "identifier",
        "the ACL operations, which find entities by identifier, would take one for the other");
  }
}

// Rules copies out the rule, and Lint reaches the check through the same index.
struct Row {
  LintRule rule;
  Check check;
};

// The rules. A code is never reused: a rule that goes leaves its code unused.
// clang-format off
constexpr Row kRows[] = {
    {{"QL001", "expired-authorization", Severity::Warning, "An authorization whose expiration lies before the time of the lint."}, &ExpiredAuthorization},
    {{"QL002", "authorization-without-grantee", Severity::Warning, "An authorization that names no grantee."}, &AuthorizationWithoutGrantee},
    {{"QL003", "aci-without-authorization", Severity::Warning, "An authorization ACI that holds no authorization."}, &ACIWithoutAuthorization},
    {{"QL004", "grant-and-revoke", Severity::Error, "A grantee granted and revoked under one authorization ACI, by authorizations both unexpired."}, &GrantAndRevoke},
    {{"QL005", "unused-condition", Severity::Note, "A condition that no ACI applies through a condition instance."}, &UnusedCondition},
    {{"QL006", "condition-required-without-condition", Severity::Warning, "A function ACI whose cond_required flag is Y and that holds no condition instance."}, &ConditionRequiredWithoutCondition},
    {{"QL007", "function-aci-without-group", Severity::Warning, "A function ACI that lies in no function ACI group."}, &FunctionACIWithoutGroup},
    {{"QL008", "duplicate-function", Severity::Note, "A function ACI with the entity and function names of another."}, &DuplicateFunction},
    {{"QL009", "undefined-code", Severity::Error, "An access code, privilege or condition instance type that reads back as undefined."}, &UndefinedCode},
    {{"QL010", "duplicate-identifier", Severity::Warning, "An identifier that two entities of one kind have."}, &DuplicateIdentifier},
};
// clang-format on

const std::vector<LintRule>& Rules() {
  // Built once, on the first call, in the order of kRows, and not changed afterwards. Pointers to
  // its elements therefore stay valid and serve as the identity of a rule in findings, in the
  // disabled list and in the SARIF ruleIndex.
  static const std::vector<LintRule> rules = [] {
    std::vector<LintRule> made;
    for (const Row& row : kRows) made.push_back(row.rule);
    return made;
  }();
  return rules;
}

// Where a finding stands in the file, and what it is said of.
struct Place {
  std::string pointer;
  // Points into the FileModel given to PlaceOf, so a Place must not outlive it.
  const Node* node;
};
Place PlaceOf(const FileModel& file, const Finding& finding) {
  return {NodePointer(file, finding.node, finding.place), &file.model.nodes[finding.node]};
}

nlohmann::ordered_json EntityJson(const Node& node) {
  return {{"key", node.key}, {"kind", KindName(node.kind)}, {"id", node.id}};
}

// A file name as a URI reference: what is not unreserved is percent-encoded, and an absolute
// path is a file: URI.
std::string UriOf(std::string_view name) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = name.starts_with('/') ? "file://" : "";
  for (const char c : name) {
    // Unsigned, because std::isalnum is undefined for negative values and the shift below must
    // give an index from 0 to 15. The bytes C3 A9 become %C3%A9.
    const auto byte = static_cast<unsigned char>(c);
    // The slash stays, as it separates segments. A colon is encoded, so that a relative name such
    // as "a:b" is not read as having the scheme "a".
    if (std::isalnum(byte) || std::string_view("-._~/").find(c) != std::string_view::npos) {
      uri += c;
    } else {
      uri.append({'%', kHex[byte >> 4], kHex[byte & 0xF]});
    }
  }
  return uri;
}

// Lines and columns in a model file's text (SARIF's: from 1, columns in UTF-16 code units): of
// each node object in "nodes" that is asked about, and of each of its keys. The text is JSON
// that the reader took, so one pass that follows strings and nesting finds them.
struct Position {
  // A line of 0 means not found; RenderLintSarif then leaves the region out.
  std::size_t line = 0, column = 0;
};
struct NodePositions {
  Position start;
  std::vector<std::pair<std::string, Position>> keys;
};

// The entries follow the order of the node objects in the text, so an index into wanted is also
// the node's index in the result. Keys are collected for the wanted nodes alone.
std::vector<NodePositions> PositionsOf(std::string_view text, const std::vector<bool>& wanted) {
  std::vector<NodePositions> positions(wanted.size());
  enum class Role { Other, Document, Nodes, Node };
  struct Frame {
    bool object;
    Role role;
    // True from the opening brace or a comma until the next string, which tells a key from a
    // string value.
    bool expectKey;
  };
  std::vector<Frame> frames;
  std::string documentKey;
  // node counts the node objects begun so far, so the one being read is node - 1.
  std::size_t node = 0, line = 1, column = 1;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const Position here{line, column};
    if (c == '"') {
      // The string, to its closing quote.
      std::size_t end = at + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      // A backslash skips the byte after it, so an escaped quote does not end the string. Should
      // that step pass the end of the text, the min keeps the length in range.
      const std::string_view string = text.substr(at + 1, std::min(end, text.size()) - at - 1);
      if (!frames.empty() && frames.back().object && frames.back().expectKey) {
        frames.back().expectKey = false;
        // Kept until the next bracket, which has to know whether it opens "nodes".
        if (frames.back().role == Role::Document) documentKey = string;
        // Objects nested inside a node have the role Other, so their keys are not taken for the
        // node's own.
        if (frames.back().role == Role::Node && node > 0 && node <= wanted.size() &&
            wanted[node - 1]) {
          positions[node - 1].keys.emplace_back(string, here);
        }
      }
      for (std::size_t byte = at; byte <= end && byte < text.size(); ++byte) {
        const auto b = static_cast<unsigned char>(text[byte]);
        // UTF-8 continuation bytes add nothing, and a lead byte of F0 or more adds 2, for a
        // surrogate pair. A two-byte letter is 1 column and a four-byte emoji 2.
        if ((b & 0xC0) != 0x80) column += b >= 0xF0 ? 2 : 1;
      }
      // Leaves at on the closing quote, which the loop then steps over, so brackets and commas
      // inside strings are not read as structure.
      at = end;
      continue;
    }
    if (c == '\n') {
      ++line;
      column = 1;
      continue;
    }
    // Outside strings JSON is ASCII, so a byte is a column.
    ++column;
    if (c == '{' || c == '[') {
      Role role = Role::Other;
      if (frames.empty()) role = Role::Document;
      if (!frames.empty() && frames.back().role == Role::Document && c == '[' &&
          documentKey == "nodes") {
        role = Role::Nodes;
      }
      if (!frames.empty() && frames.back().role == Role::Nodes && c == '{') {
        role = Role::Node;
        if (node < wanted.size()) positions[node].start = here;
        ++node;
      }
      frames.push_back({c == '{', role, c == '{'});
    } else if (c == '}' || c == ']') {
      if (!frames.empty()) frames.pop_back();
    } else if (c == ',' && !frames.empty() && frames.back().object) {
      frames.back().expectKey = true;
    }
  }
  return positions;
}

}  // namespace

const char* SeverityName(Severity severity) noexcept {
  constexpr const char* kNames[] = {"error", "warning", "note"};  // in Severity order
  return kNames[static_cast<std::size_t>(severity)];
}

std::span<const LintRule> LintRules() noexcept {
  return Rules();
}

// Matches exactly, by code ("QL004") or by name ("grant-and-revoke"), and returns null when
// neither fits.
const LintRule* FindLintRule(std::string_view codeOrName) noexcept {
  for (const LintRule& rule : Rules()) {
    if (codeOrName == rule.code || codeOrName == rule.name) return &rule;
  }
  return nullptr;
}

std::vector<Finding> Lint(const Model& model, const LintOptions& options) {
  Context context(model, options.at);
  const std::vector<LintRule>& rules = Rules();
  // rules and kRows share their order, so one index gives the rule and its check.
  for (std::size_t row = 0; row < rules.size(); ++row) {
    context.rule = &rules[row];
    // Compared by address: a disabled entry has to point into LintRules(), as the results of
    // FindLintRule do; a copy of a rule would disable nothing.
    if (std::find(options.disabled.begin(), options.disabled.end(), context.rule) ==
        options.disabled.end()) {
      kRows[row].check(context);
    }
  }
  // Stable, so that findings on one node stay in the order of the rules.
  std::stable_sort(context.found.begin(), context.found.end(),
                   [](const Finding& a, const Finding& b) { return a.node < b.node; });
  // The move is spelled out because found is a member, which a plain return would copy.
  return std::move(context.found);
}

std::string RenderLintText(const FileModel& file, const std::vector<Finding>& findings,
                           const std::string& fileName) {
  std::string text;
  const std::string shown = Escaped(fileName);
  for (const Finding& finding : findings) {
    const auto [pointer, node] = PlaceOf(file, finding);
    // The message goes in as it is: the rules escape the model's texts when they build it.
    text += shown + ":" + Escaped(pointer) + ": " + finding.rule->code + " " +
            SeverityName(finding.rule->severity) + " " + Escaped(node->key) + " " +
            Quoted(node->id) + ": " + finding.message + "\n";
  }
  return text;
}

std::string RenderLintJson(const FileModel& file, const std::vector<Finding>& findings,
                           const std::string& fileName, const LintOptions& options) {
  using Json = nlohmann::ordered_json;
  Json document;
  document["format"] = "quorvane-model-lint";
  document["version"] = 1;
  document["file"] = fileName;
  document["at"] = options.at;
  // This list is filled before "findings" is added: ordered_json keeps its members in a vector, so
  // a new key can move them and leave the reference dangling.
  Json& disabled = document["disabled"] = Json::array();
  for (const LintRule* rule : options.disabled) disabled.push_back(rule->code);
  Json& list = document["findings"] = Json::array();
  for (const Finding& finding : findings) {
    const auto [pointer, node] = PlaceOf(file, finding);
    list.push_back({{"code", finding.rule->code},
                    {"name", finding.rule->name},
                    {"severity", SeverityName(finding.rule->severity)},
                    {"pointer", pointer},
                    {"entity", EntityJson(*node)},
                    {"message", finding.message}});
  }
  return text::JsonText(document);
}

std::string RenderLintSarif(const FileModel& file, const std::vector<Finding>& findings,
                            const std::string& fileName, std::string_view fileText) {
  using Json = nlohmann::ordered_json;
  const std::vector<LintRule>& rules = Rules();
  // Marked first, so that PositionsOf keeps keys just for nodes with findings. Nodes from
  // fileNodes on have no position in the text.
  std::vector<bool> wanted(file.fileNodes, false);
  for (const Finding& finding : findings) {
    if (finding.node < file.fileNodes) wanted[finding.node] = true;
  }
  const std::vector<NodePositions> positions = PositionsOf(fileText, wanted);
  Json driver;
  driver["name"] = "quorvane-model";
  driver["semanticVersion"] = "1.0.0";
  // The last key added to driver, as a later one could invalidate this reference.
  Json& described = driver["rules"] = Json::array();
  for (const LintRule& rule : rules) {
    described.push_back({{"id", rule.code},
                         {"name", rule.name},
                         {"shortDescription", {{"text", rule.summary}}},
                         {"defaultConfiguration", {{"level", SeverityName(rule.severity)}}}});
  }
  const std::string uri = UriOf(fileName);
  // An explicit array, so that a run without findings writes [] and not null.
  Json results = Json::array();
  for (const Finding& finding : findings) {
    const auto [pointer, node] = PlaceOf(file, finding);
    Json physical = {{"artifactLocation", {{"uri", uri}, {"index", 0}}}};
    if (finding.node < file.fileNodes) {
      // The start of the node's object stands in when the place is empty or its key is not found.
      Position position = positions[finding.node].start;
      // The first step of the place: "grantees/0" gives "grantees", and "id", without a slash, is
      // taken whole.
      const std::string_view key =
          std::string_view(finding.place).substr(0, finding.place.find('/'));
      for (const auto& [name, at] : positions[finding.node].keys) {
        if (name == key) position = at;
      }
      if (position.line > 0) {
        physical["region"] = {{"startLine", position.line}, {"startColumn", position.column}};
      }
    }
    Json location = {{"physicalLocation", physical}};
    if (!pointer.empty()) {
      location["logicalLocations"] = {{{"fullyQualifiedName", pointer},
                                       {"kind", finding.place.empty() ? "object" : "property"}}};
    }
    // ruleIndex is the rule's offset in Rules(), and so its position in driver["rules"]: QL003
    // gives 2. The subtraction needs finding.rule to point into that vector.
    results.push_back(
        {{"ruleId", finding.rule->code},
         {"ruleIndex", finding.rule - rules.data()},
         {"level", SeverityName(finding.rule->severity)},
         {"message",
          {{"text", Escaped(node->key) + " " + Quoted(node->id) + ": " + finding.message}}},
         {"locations", Json::array({location})}});
  }
  Json run;
  run["tool"] = {{"driver", driver}};
  // The one artifact, which the index 0 of each result's artifactLocation refers to.
  run["artifacts"] = Json::array({{{"location", {{"uri", uri}}},
                                   {"roles", {"analysisTarget"}},
                                   {"mimeType", "application/json"}}});
  run["results"] = std::move(results);
  // Names the unit in which PositionsOf counts columns; the two have to change together.
  run["columnKind"] = "utf16CodeUnits";
  Json log;
  log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
  log["version"] = "2.1.0";
  log["runs"] = Json::array({run});
  return text::JsonText(log);
}

}  // namespace quorvane::inspect
