// What a line printed from a model file may hold: text that shows itself on a terminal and does
// nothing else. No control character (C0, DEL, C1) and nothing but well-formed UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::testing {

// The line's first byte that is not plain text, or npos.
inline std::size_t FirstUnprintable(std::string_view line) {
  for (std::size_t at = 0; at < line.size();) {
    const auto byte = static_cast<unsigned char>(line[at]);
    if (byte < 0x20 || byte == 0x7F) return at;
    if (byte < 0x80) {
      ++at;
      continue;
    }
    // The length of the sequence a lead byte begins, and the smallest code point it may carry.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    if (length == 0 || byte > 0xF4 || at + length > line.size()) return at;
    char32_t point = byte & (0x7F >> length);
    for (std::size_t next = 1; next < length; ++next) {
      const auto continuation = static_cast<unsigned char>(line[at + next]);
      if ((continuation & 0xC0) != 0x80) return at;
      point = point << 6 | (continuation & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) ||
        (point >= 0x80 && point <= 0x9F)) {
      return at;
    }
    at += length;
  }
  return std::string_view::npos;
}

inline bool Printable(std::string_view line) {
  return FirstUnprintable(line) == std::string_view::npos;
}

// The text's lines, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

}  // namespace quorvane::testing
