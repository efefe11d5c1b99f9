// The pieces of what the inspector prints: the escaping of texts it did not write itself (a model
// file's keys and values, the identifiers an entity gives), and the words of the loader's
// messages. Internal to the inspector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inspect/QuorvaneInspect.h"

namespace quorvane::inspect::layout {
struct CodeDescription;
struct Field;
}  // namespace quorvane::inspect::layout

namespace quorvane::inspect::text {

// The text as the inside of a JSON string, safe to print anywhere: quotes, backslashes and
// control characters (C0, DEL and C1) as JSON escapes ("\u001b"), bytes that are not UTF-8 as
// U+FFFD. Every text the inspector prints and did not write itself goes through it.
std::string Escaped(std::string_view text);
// The same, in double quotes.
std::string Quoted(std::string_view text);
// JSON as nlohmann::json writes it (which escapes C0 and replaces bad bytes), with DEL and C1
// escaped too, so that the text holds no control character at all.
std::string WithoutControls(std::string json);

// A JSON document as the inspector writes it: two-space indented, bad bytes of texts as U+FFFD,
// no control character unescaped (WithoutControls), and a line end.
std::string JsonText(const nlohmann::ordered_json& document);
// A text as JsonText writes it among a document's values (quoted, escaped as above), appended.
void AppendJsonString(std::string& out, std::string_view text);

// The name of a code as the library writes it, "undefined" for -1 and anything outside.
std::string CodeName(const layout::CodeDescription& described, int code);
// "Y", "N" or "unset".
std::string FlagText(int flag);
// "2030-01-01 00:00:00 UTC", or "never" for 0.
std::string Expiry(std::int64_t seconds);
// A value of a node as the text tree shows it (a text quoted and escaped); not for Flags.
std::string Shown(const Node& node, const layout::Field& field);

// What a person reads about a node, after its key and identifier (text tree and DOT): its
// kind's values in the layout's order (flags that are set), then its description.
using Attributes = std::vector<std::pair<std::string, std::string>>;
Attributes AttributesOf(const Node& node);

// A DOT graph of the model, as RenderDot draws it; marks, when given, add attributes to each
// node and to each edge of a node (in its edges' order), so that a drawing can tell them apart.
struct DotMarks {
  std::vector<std::string> nodes;
  std::vector<std::vector<std::string>> edges;
};
std::string Dot(const Model& model, const DotMarks* marks);

// "a person", "an organization".
std::string Article(const std::string& word);
// "auth-aci, function-aci or condition", for a set of layout::Bit(kind).
std::string KindList(unsigned kinds);
// "/nodes/3".
std::string NodePointer(std::size_t node);

}  // namespace quorvane::inspect::text
