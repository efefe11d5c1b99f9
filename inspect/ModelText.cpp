/*
 * Turns texts and small values into the printable pieces of output and messages. Escaping takes
 * two routes: Escaped checks UTF-8 and writes the escapes itself, and Quoted wraps its result,
 * while JsonText and AppendJsonString let nlohmann::json serialize and pass the result through
 * WithoutControls for what that writer leaves raw. Both routes share AppendEscape for control
 * characters. The functions keep no state between calls, so they can be called in any order.
 */
#include "inspect/ModelText.h"
#include <algorithm>

#include <vector>

#include "inspect/ModelLayout.h"

namespace quorvane::inspect {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void AppendEscape(std::string& out, unsigned code) {
  out += "\\u00";
  out += kHex[code >> 4];
  out += kHex[code & 0xF];
}

// The length of the well-formed UTF-8 sequence at the start of the text (not overlong, no
// surrogate, at most U+10FFFF), or 0.
std::size_t SequenceLength(std::string_view text) {
  // Reads the first byte unchecked, so the text must not be empty.
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return 1;
  // Bytes 0x80 to 0xC1 cannot start a sequence: they are continuation bytes, or leads that could
  // only be overlong.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
  // The shift leaves the lead's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4. C3 A9
  // becomes 3 << 6 | 0x29 = 0xE9.
  char32_t point = lead & (0x7F >> length);
  for (std::size_t next = 1; next < length; ++next) {
    const auto continuation = static_cast<unsigned char>(text[next]);
    if ((continuation & 0xC0) != 0x80) return 0;
    point = point << 6 | (continuation & 0x3F);
  }
  // Smallest code point that needs each length, indexed by length; E0 80 80 decodes to 0, below
  // 0x800, and is refused as overlong.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string text::Escaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    const std::size_t length = SequenceLength(text);
    if (length == 0) {
      escaped += kReplacement;
      // Only one byte is dropped, so a valid character right after a bad byte is still read; a
      // cut-off E2 82 gives two replacements.
      text.remove_prefix(1);
      continue;
    }
    switch (byte) {
      case '"':
        escaped += "\\\"";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      case '\b':
        escaped += "\\b";
        break;
      case '\f':
        escaped += "\\f";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\t':
        escaped += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          AppendEscape(escaped, byte);
        } else if (byte == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
          AppendEscape(escaped, static_cast<unsigned char>(text[1]));  // C1: U+0080 to U+009F
        } else {
          escaped.append(text.substr(0, length));
        }
    }
    text.remove_prefix(length);
  }
  return escaped;
}

std::string text::Quoted(std::string_view text) {
  return '"' + Escaped(text) + '"';
}

// Can work on serialized JSON without parsing it, because the bytes it rewrites occur only inside
// strings, where an escape is legal. In valid UTF-8, 0xC2 is always a lead byte, so no longer
// character is split.
std::string text::WithoutControls(std::string json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t at = 0; at < json.size(); ++at) {
    const auto byte = static_cast<unsigned char>(json[at]);
    // The writer's output is UTF-8: C1 is 0xC2 and a second byte below 0xA0.
    if (byte == 0x7F) {
      AppendEscape(out, byte);
    } else if (byte == 0xC2 && at + 1 < json.size() &&
               static_cast<unsigned char>(json[at + 1]) < 0xA0) {
      // The increment consumes the second byte too, so that it is not copied after its escape.
      AppendEscape(out, static_cast<unsigned char>(json[++at]));
    } else {
      out += json[at];
    }
  }
  return out;
}

std::string text::JsonText(const nlohmann::ordered_json& document) {
  // The replace handler matters: with the default strict one, dump throws on invalid UTF-8.
  return WithoutControls(
             document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) +
         "\n";
}

void text::AppendJsonString(std::string& out, std::string_view text) {
  // Bytes from 0x80 up fail this test whether char is signed or not, so all non-ASCII text takes
  // the slower path through the writer. Empty text counts as plain and gives "".
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  });
  if (!plain) {
    // What the writer escapes or replaces, written by it.
    out += WithoutControls(nlohmann::ordered_json(text).dump(
        -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

std::string text::Article(const std::string& word) {
  // Only a lower-case first vowel gives "an "; an empty word gives "a ".
  return (word.find_first_of("aeiou") == 0 ? "an " : "a ") + word;
}

std::string text::KindList(unsigned kinds) {
  std::vector<const char*> names;
  for (std::size_t kind = 0; kind < layout::kKindCount; ++kind) {
    // Bits at or beyond kKindCount are ignored, and a set with no known kind gives an empty list.
    if (kinds & (1u << kind)) names.push_back(layout::kKinds[kind].name);
  }
  std::string list;
  for (std::size_t at = 0; at < names.size(); ++at) {
    // The last name is joined with " or ", earlier ones with commas: two names read "x or y",
    // three "x, y or z".
    if (at > 0) list += at + 1 == names.size() ? " or " : ", ";
    list += names[at];
  }
  return list;
}

std::string text::NodePointer(std::size_t node) {
  return "/nodes/" + std::to_string(node);
}

}  // namespace quorvane::inspect
