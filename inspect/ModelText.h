// The pieces of what the inspector prints: the escaping of texts it did not write itself (a model
// file's keys and values, the identifiers an entity gives), and the words of the loader's
// messages. Internal to the inspector.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// "a person", "an organization".
std::string Article(const std::string& word);
// "auth-aci, function-aci or condition", for a set of layout::Bit(kind).
std::string KindList(unsigned kinds);
// "/nodes/3".
std::string NodePointer(std::size_t node);

}  // namespace quorvane::inspect::text
