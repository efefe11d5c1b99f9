// The pieces of the loader's messages, shared by the reader and the loader. Internal to the
// inspector.
#pragma once

#include <cstddef>
#include <string>

namespace quorvane::inspect::text {

// The text as a JSON string: in double quotes, escaped.
std::string Quoted(const std::string& text);
// "a person", "an organization".
std::string Article(const std::string& word);
// "auth-aci, function-aci or condition", for a set of layout::Bit(kind).
std::string KindList(unsigned kinds);
// "/nodes/3".
std::string NodePointer(std::size_t node);

}  // namespace quorvane::inspect::text
