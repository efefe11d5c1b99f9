// The three renderings of a walked model, and the audit of one grantee.
#include <algorithm>
#include <array>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "inspect/ModelLayout.h"
#include "inspect/ModelText.h"
#include "inspect/QuorvaneInspect.h"

namespace quorvane::inspect {
namespace {

using layout::InfoOf;
using text::Attributes;
using text::AttributesOf;
using text::CodeName;
using text::Escaped;
using text::Expiry;
using text::FlagText;
using text::Quoted;

std::string Summary(const Node& node) {
  std::string line = Escaped(node.key) + " " + Quoted(node.id);
  const Attributes shown = AttributesOf(node);
  for (std::size_t at = 0; at < shown.size(); ++at) {
    line += at == 0 ? ": " : ", ";
    line += shown[at].first + " " + shown[at].second;
  }
  return line;
}

// A DOT string's content: backslashes and quotes escaped, so that no text ends its string or is
// read as an escape of Graphviz's labels; line breaks as \n. Texts of the model are Escaped
// first, and hold no control character.
std::string DotEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// About the size of the model's file, so that it is written into one block: a line for each key
// of each node and each target it links, and the node's texts.
std::size_t FileSize(const Model& model) {
  constexpr std::size_t kLine = 32;  // indentation, a key and its punctuation
  std::array<std::size_t, layout::kKindCount> lines{};
  for (std::size_t kind = 0; kind < layout::kKindCount; ++kind) {
    const layout::KindInfo& info = layout::kKinds[kind];
    lines[kind] = std::size(layout::kNodeKeys) + info.fields.size() + info.links.size();
    for (const layout::Field& field : info.fields) {
      if (field.type == layout::ValueType::Flags) lines[kind] += kFunctionFlagCount;
    }
  }
  std::size_t size = kLine * (4 + model.entities.size());
  for (const Node& node : model.nodes) {
    size += kLine * (lines[static_cast<std::size_t>(node.kind)] + node.edges.size()) +
            node.key.size() + node.id.size() + node.description.size() + node.entityName.size() +
            node.functionName.size() + node.predicate.size();
  }
  return size;
}

}  // namespace

std::string text::CodeName(const layout::CodeDescription& described, int code) {
  return code >= 0 && static_cast<std::size_t>(code) < described.names.size()
             ? described.names[code]
             : "undefined";
}

std::string text::FlagText(int flag) {
  return flag == 1 ? "Y" : flag == 0 ? "N" : "unset";
}

std::string text::Expiry(std::int64_t seconds) {
  if (seconds == 0) return "never";
  std::tm utc{};
  const bool fits = seconds >= std::numeric_limits<std::time_t>::min() &&
                    seconds <= std::numeric_limits<std::time_t>::max();
  const auto time = static_cast<std::time_t>(seconds);
  char text[64];
  if (!fits || !gmtime_r(&time, &utc) ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc) == 0) {
    return std::to_string(seconds) + " s";
  }
  return text;
}

std::string text::Shown(const Node& node, const layout::Field& field) {
  switch (field.type) {
    case layout::ValueType::Text:
      return Quoted(node.*field.text);
    case layout::ValueType::Code:
      return CodeName(*field.codes, node.*field.number);
    case layout::ValueType::Flag:
      return FlagText(node.*field.number);
    case layout::ValueType::Truth:
      return node.*field.truth ? "yes" : "no";
    case layout::ValueType::Seconds:
      return Expiry(node.*field.seconds);
    case layout::ValueType::Flags:
      break;
  }
  return "";
}

text::Attributes text::AttributesOf(const Node& node) {
  Attributes shown;
  for (const layout::Field& field : InfoOf(node.kind).fields) {
    if (field.type != layout::ValueType::Flags) {
      shown.emplace_back(field.shown ? field.shown : field.name, Shown(node, field));
      continue;
    }
    // Unset flags are left out: most of the seven are unset on most function ACIs.
    for (std::size_t flag = 0; flag < kFunctionFlagCount; ++flag) {
      if (node.flags[flag] != -1)
        shown.emplace_back(layout::kFlagNames[flag], FlagText(node.flags[flag]));
    }
  }
  if (!node.description.empty()) shown.emplace_back("description", Quoted(node.description));
  return shown;
}

const char* KindName(Kind kind) noexcept {
  return InfoOf(kind).name;
}

const char* LinkName(Link link) noexcept {
  return InfoOf(link).field;
}

const char* FunctionFlagName(std::size_t flag) noexcept {
  return flag < kFunctionFlagCount ? layout::kFlagNames[flag] : "";
}

std::string RenderText(const Model& model) {
  // Levels below a top-level line: a deeper subtree is cut there and printed from the top, so
  // that no line is indented by more than this and the text grows with the model.
  constexpr std::size_t kDeepest = 32;
  const std::size_t count = model.nodes.size();
  std::vector<bool> led(count, false);
  for (const Node& node : model.nodes) {
    for (const Edge& edge : node.edges) led[edge.target] = true;
  }
  std::string text;
  std::vector<bool> expanded(count, false);
  struct Frame {
    std::size_t node;
    std::size_t depth;
    const Link* link;
  };
  std::vector<Frame> stack;
  std::vector<std::size_t> continued;  // cut at the deepest level, in the order they were cut
  // Depth first with a stack of its own: a chain of ACL items may be as long as the model.
  auto tree = [&](std::size_t root) {
    if (expanded[root]) return;
    stack.push_back({root, 0, nullptr});
    while (!stack.empty()) {
      const Frame frame = stack.back();
      stack.pop_back();
      const Node& node = model.nodes[frame.node];
      text.append(2 * frame.depth, ' ');
      if (frame.link) text += std::string(InfoOf(*frame.link).label) + " ";
      if (!expanded[frame.node] && frame.depth == kDeepest && !node.edges.empty()) {
        text += Escaped(node.key) + " (continued below)\n";
        continued.push_back(frame.node);
        continue;
      }
      text += Summary(node);
      if (expanded[frame.node]) {
        if (!node.edges.empty()) text += " (see above)";
        text += '\n';
        continue;
      }
      text += '\n';
      expanded[frame.node] = true;
      for (auto edge = node.edges.rbegin(); edge != node.edges.rend(); ++edge) {
        stack.push_back({edge->target, frame.depth + 1, &edge->link});
      }
    }
  };
  // A tree, then what was cut from it, each from the top.
  auto trees = [&](std::size_t root) {
    tree(root);
    for (std::size_t next = 0; next < continued.size(); ++next) tree(continued[next]);
    continued.clear();
  };
  for (std::size_t given : model.entities) {
    if (!led[given]) trees(given);
  }
  // Given entities that others lead to in a circle, then anything the circles left out.
  for (std::size_t given : model.entities) trees(given);
  for (std::size_t node = 0; node < count; ++node) trees(node);
  return text;
}

// The model file written as it goes, as JsonText writes a document: two-space indented, a key and
// its value on one line.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  // The next member of the object at the depth: its key, then its value is to be written.
  void Key(int depth, std::string_view key) {
    Next(depth);
    out_ += '"';
    out_ += key;
    out_ += "\": ";
  }
  void Text(std::string_view text) { text::AppendJsonString(out_, text); }
  void Number(std::int64_t number) { out_ += std::to_string(number); }
  void Truth(bool truth) { out_ += truth ? "true" : "false"; }
  void Open(char bracket) {
    out_ += bracket;
    first_ = true;
  }
  void Close(int depth, char bracket) {
    if (!first_) Indent(depth);
    out_ += bracket;
    first_ = false;
  }
  // The next element of the list at the depth.
  void Next(int depth) {
    if (!first_) out_ += ',';
    first_ = false;
    Indent(depth);
  }

 private:
  void Indent(int depth) {
    out_ += '\n';
    out_.append(2 * static_cast<std::size_t>(depth), ' ');
  }
  std::string& out_;
  bool first_ = true;  // nothing written yet in the list or object just opened
};

std::string RenderJson(const Model& model) {
  std::string out;
  out.reserve(FileSize(model));
  JsonWriter json(out);
  json.Open('{');
  json.Key(1, layout::kDocumentKeys[0]);
  json.Text(layout::kFormat);
  json.Key(1, layout::kDocumentKeys[1]);
  json.Number(layout::kVersion);
  json.Key(1, layout::kDocumentKeys[2]);
  json.Open('[');
  for (std::size_t given : model.entities) {
    json.Next(2);
    json.Text(model.nodes[given].key);
  }
  json.Close(1, ']');
  json.Key(1, layout::kDocumentKeys[3]);
  json.Open('[');
  for (const Node& node : model.nodes) {
    json.Next(2);
    json.Open('{');
    constexpr int kIn = 3;  // the depth of a node's members
    json.Key(kIn, layout::kNodeKeys[0]);
    json.Text(node.key);
    json.Key(kIn, layout::kNodeKeys[1]);
    json.Text(KindName(node.kind));
    json.Key(kIn, layout::kNodeKeys[2]);
    json.Text(node.id);
    json.Key(kIn, layout::kNodeKeys[3]);
    json.Text(node.description);
    const layout::KindInfo& kind = InfoOf(node.kind);
    for (const layout::Field& field : kind.fields) {
      json.Key(kIn, field.name);
      switch (field.type) {
        case layout::ValueType::Text:
          json.Text(node.*field.text);
          break;
        case layout::ValueType::Code:
        case layout::ValueType::Flag:
          json.Number(node.*field.number);
          break;
        case layout::ValueType::Truth:
          json.Truth(node.*field.truth);
          break;
        case layout::ValueType::Seconds:
          json.Number(node.*field.seconds);
          break;
        case layout::ValueType::Flags:
          json.Open('{');
          for (std::size_t flag = 0; flag < kFunctionFlagCount; ++flag) {
            json.Key(kIn + 1, layout::kFlagNames[flag]);
            json.Number(node.flags[flag]);
          }
          json.Close(kIn, '}');
          break;
      }
    }
    for (const layout::Slot& slot : kind.links) {
      const layout::LinkInfo& link = InfoOf(slot.link);
      json.Key(kIn, link.field);
      if (link.single) {
        const auto edge = std::find_if(node.edges.begin(), node.edges.end(),
                                       [&](const Edge& e) { return e.link == slot.link; });
        if (edge == node.edges.end()) {
          out += "null";
        } else {
          json.Text(model.nodes[edge->target].key);
        }
        continue;
      }
      json.Open('[');
      for (const Edge& edge : node.edges) {
        if (edge.link != slot.link) continue;
        json.Next(kIn + 1);
        json.Text(model.nodes[edge.target].key);
      }
      json.Close(kIn, ']');
    }
    json.Close(2, '}');
  }
  json.Close(1, ']');
  json.Close(0, '}');
  out += '\n';
  return out;
}

std::string RenderDot(const Model& model) {
  return text::Dot(model, nullptr);
}

std::string text::Dot(const Model& model, const DotMarks* marks) {
  std::string dot =
      "digraph quorvane {\n"
      "  rankdir=LR;\n"
      "  node [fontname=\"Helvetica\", fontsize=10, style=filled];\n"
      "  edge [fontname=\"Helvetica\", fontsize=9];\n";
  // A node's DOT identifier: its key, as the text tree shows it.
  const auto identifier = [&](std::size_t node) {
    std::string quoted = "\"";
    quoted += DotEscaped(Escaped(model.nodes[node].key));
    return quoted += '"';
  };
  for (std::size_t at = 0; at < model.nodes.size(); ++at) {
    const Node& node = model.nodes[at];
    const layout::KindInfo& kind = InfoOf(node.kind);
    std::string label = Escaped(node.key) + "\n" + Quoted(node.id);
    for (const auto& [name, value] : AttributesOf(node)) {
      label.append("\n").append(name).append(" ").append(value);
    }
    dot += "  " + identifier(at) + " [shape=" + kind.shape + ", fillcolor=\"" + kind.fill +
           "\", label=\"" + DotEscaped(label) + "\"";
    if (marks) dot += marks->nodes[at];
    dot += "];\n";
  }
  for (std::size_t at = 0; at < model.nodes.size(); ++at) {
    const std::vector<Edge>& edges = model.nodes[at].edges;
    for (std::size_t edge = 0; edge < edges.size(); ++edge) {
      const layout::LinkInfo& link = InfoOf(edges[edge].link);
      dot += "  " + identifier(at) + " -> " + identifier(edges[edge].target) + " [label=\"" +
             link.label + "\", style=" + link.style;
      if (marks) dot += marks->edges[at][edge];
      dot += "];\n";
    }
  }
  return dot + "}\n";
}

std::vector<Grant> Audit(const Model& model, std::size_t grantee, std::int64_t at) {
  std::vector<std::vector<Grant>> all = AuditAll(model, at);
  return grantee < all.size() ? std::move(all[grantee]) : std::vector<Grant>();
}

std::vector<std::vector<Grant>> AuditAll(const Model& model, std::int64_t at) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> aciOf(model.nodes.size(), kNone);
  for (std::size_t node = 0; node < model.nodes.size(); ++node) {
    for (const Edge& edge : model.nodes[node].edges) {
      if (edge.link == Link::Authorization && aciOf[edge.target] == kNone) {
        aciOf[edge.target] = node;
      }
    }
  }
  std::vector<std::vector<Grant>> grants(model.nodes.size());
  std::vector<std::size_t> namedBy(model.nodes.size(), kNone);  // the last authorization
  for (std::size_t node = 0; node < model.nodes.size(); ++node) {
    const Node& authorization = model.nodes[node];
    if (authorization.kind != Kind::Authorization) continue;
    Grant grant;
    grant.authorization = authorization.key;
    if (aciOf[node] != kNone) {
      grant.aci = model.nodes[aciOf[node]].key;
      grant.aciId = model.nodes[aciOf[node]].id;
    }
    grant.privilege = authorization.privilege;
    grant.expiration = authorization.expiration;
    grant.expired = Expired(authorization.expiration, at);
    for (const Edge& edge : authorization.edges) {
      if (edge.link != Link::Grantee || namedBy[edge.target] == node) continue;
      namedBy[edge.target] = node;
      grants[edge.target].push_back(grant);
    }
  }
  return grants;
}

std::string RenderAudit(const std::vector<Grant>& grants) {
  std::string text;
  for (const Grant& grant : grants) {
    text += Escaped(grant.authorization);
    text += grant.aci.empty() ? " under no walked ACI"
                              : " under " + Escaped(grant.aci) + " " + Quoted(grant.aciId);
    text += ": " + CodeName(layout::kPrivilege, grant.privilege) + ", expires " +
            Expiry(grant.expiration) + ", " + (grant.expired ? "expired" : "active") + "\n";
  }
  return text;
}

}  // namespace quorvane::inspect
