// A quick reader of JSON text for the files that are plain JSON: it hands a SAX handler the
// events nlohmann::json's SAX parser would (the same calls with the same values, in the same
// order; keys and strings as views, into the text when they have no escape, valid until the
// next one otherwise), at a small part of its cost. It reads strict JSON only and leaves whatever
// it is not sure of to that parser, which then reads the whole text again and says where it is
// wrong: anything that is not JSON, a byte order mark, a number outside its type, a control
// character or a byte that is not UTF-8 in a string, an unpaired surrogate. Linear in the text,
// nested to any depth. Internal to the inspector.
//
//   Handler handler;
//   if (ScanJson(text, handler) == Scanned::Unsure) { Handler again; Json::sax_parse(...); }
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::inspect::json {

enum class Scanned {
  Read,     // the whole text, every event handed on
  Stopped,  // the handler returned false
  Unsure,   // left to nlohmann::json's parser
};

namespace scan {

inline bool Space(char c) {
  return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\n' || c == '\r' || c == '\t');
}

// Whether a byte is one a string holds as it is: printable ASCII other than '"' and '\\'.
inline bool Plain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

// The number of plain bytes that begin the eight of word, in the text's order (a little-endian
// load): each test below marks its first byte exactly, and only later ones wrongly.
inline int PlainBytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  const std::uint64_t quote = word ^ (kOnes * '"'), backslash = word ^ (kOnes * '\\');
  const std::uint64_t stops = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                              ((word - kOnes * 0x20) & ~word) | word;
  return std::countr_zero(stops & kHighs) / 8;
}
inline bool Digit(char c) {
  return c >= '0' && c <= '9';
}
inline int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The length of the well-formed UTF-8 sequence at p (of at most left bytes) that begins with a
// byte of 0x80 or above, or 0.
inline std::size_t Utf8Length(const unsigned char* p, std::size_t left) {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t at = 2; at < length; ++at) {
    if (p[at] < 0x80 || p[at] > 0xBF) return 0;
  }
  return length;
}

}  // namespace scan

template <class Handler>
class Scanner {
 public:
  Scanner(std::string_view text, Handler& handler)
      : at_(text.data()), end_(text.data() + text.size()), handler_(handler) {}

  Scanned Run() {
    // A byte order mark, which the other parser skips, is left to it.
    if (at_ != end_ && static_cast<unsigned char>(*at_) == 0xEF) return Scanned::Unsure;
    enum class Next { Value, AfterValue, Key };
    Next next = Next::Value;
    std::vector<char> objects;  // the open lists and objects, true for an object
    for (;;) {
      Skip();
      if (next == Next::Key) {
        if (!String()) return result_;
        if (!handler_.key(string_)) return Scanned::Stopped;
        Skip();
        if (at_ == end_ || *at_ != ':') return Scanned::Unsure;
        ++at_;
        next = Next::Value;
        continue;
      }
      if (next == Next::AfterValue) {
        if (objects.empty()) return at_ == end_ ? Scanned::Read : Scanned::Unsure;
        if (at_ == end_) return Scanned::Unsure;
        if (*at_ == ',') {
          ++at_;
          next = objects.back() ? Next::Key : Next::Value;
          continue;
        }
        if (*at_ != (objects.back() ? '}' : ']')) return Scanned::Unsure;
        ++at_;
        if (!(objects.back() ? handler_.end_object() : handler_.end_array())) {
          return Scanned::Stopped;
        }
        objects.pop_back();
        continue;
      }
      if (at_ == end_) return Scanned::Unsure;
      next = Next::AfterValue;
      switch (*at_) {
        case '{':
        case '[': {
          const bool object = *at_++ == '{';
          constexpr auto kUnknown = static_cast<std::size_t>(-1);
          if (!(object ? handler_.start_object(kUnknown) : handler_.start_array(kUnknown))) {
            return Scanned::Stopped;
          }
          Skip();
          if (at_ != end_ && *at_ == (object ? '}' : ']')) {
            ++at_;
            if (!(object ? handler_.end_object() : handler_.end_array())) return Scanned::Stopped;
            break;
          }
          objects.push_back(object);
          next = object ? Next::Key : Next::Value;
          break;
        }
        case '"':
          if (!String()) return result_;
          if (!handler_.string(string_)) return Scanned::Stopped;
          break;
        case 't':
          if (!Literal("true")) return Scanned::Unsure;
          if (!handler_.boolean(true)) return Scanned::Stopped;
          break;
        case 'f':
          if (!Literal("false")) return Scanned::Unsure;
          if (!handler_.boolean(false)) return Scanned::Stopped;
          break;
        case 'n':
          if (!Literal("null")) return Scanned::Unsure;
          if (!handler_.null()) return Scanned::Stopped;
          break;
        default:
          if (!Number()) return result_;
          break;
      }
    }
  }

 private:
  // Whitespace; the runs of spaces that indent a line eight at a time.
  void Skip() {
    for (;;) {
      if constexpr (std::endian::native == std::endian::little) {
        while (end_ - at_ >= 8) {
          std::uint64_t word;
          std::memcpy(&word, at_, sizeof word);
          const std::uint64_t other = word ^ 0x2020202020202020;
          if (other != 0) {
            at_ += std::countr_zero(other) / 8;
            break;
          }
          at_ += 8;
        }
      }
      if (at_ == end_ || !scan::Space(*at_)) return;
      ++at_;
    }
  }

  bool Literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::string_view(at_, word.size()) != word) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  bool Unsure() {
    result_ = Scanned::Unsure;
    return false;
  }
  bool Stop() {
    result_ = Scanned::Stopped;
    return false;
  }

  // The string at at_ (its opening quote) into string_: the text's own bytes, or, when it has
  // escapes, token_ (until the next string).
  bool String() {
    if (at_ == end_ || *at_ != '"') return Unsure();
    const char* begin = ++at_;
    bool escaped = false;
    for (;;) {
      const char* run = at_;
      if constexpr (std::endian::native == std::endian::little) {
        while (end_ - at_ >= 8) {
          std::uint64_t word;
          std::memcpy(&word, at_, sizeof word);
          const int plain = scan::PlainBytes(word);
          at_ += plain;
          if (plain < 8) break;
        }
      }
      while (at_ != end_ && scan::Plain(*at_)) ++at_;
      if (escaped) token_.append(run, at_);
      if (at_ == end_) return Unsure();
      const auto byte = static_cast<unsigned char>(*at_);
      if (byte == '"') {
        string_ = escaped ? std::string_view(token_)
                          : std::string_view(begin, static_cast<std::size_t>(at_ - begin));
        ++at_;
        return true;
      }
      if (byte < 0x20) return Unsure();
      if (byte >= 0x80) {
        const std::size_t length = scan::Utf8Length(reinterpret_cast<const unsigned char*>(at_),
                                                    static_cast<std::size_t>(end_ - at_));
        if (length == 0) return Unsure();
        if (escaped) token_.append(at_, length);
        at_ += length;
        continue;
      }
      if (!escaped) {
        token_.assign(begin, at_);
        escaped = true;
      }
      if (!Escape()) return Unsure();
    }
  }

  // The escape at at_ (its backslash), appended to token_.
  bool Escape() {
    if (end_ - at_ < 2) return false;
    const char what = at_[1];
    at_ += 2;
    switch (what) {
      case '"':
      case '\\':
      case '/':
        token_ += what;
        return true;
      case 'b':
        token_ += '\b';
        return true;
      case 'f':
        token_ += '\f';
        return true;
      case 'n':
        token_ += '\n';
        return true;
      case 'r':
        token_ += '\r';
        return true;
      case 't':
        token_ += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    std::uint32_t code = 0;
    if (!Hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
      at_ += 2;
      if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    scan::AppendUtf8(token_, code);
    return true;
  }

  bool Hex4(std::uint32_t& code) {
    if (end_ - at_ < 4) return false;
    for (int digit = 0; digit < 4; ++digit) {
      const int value = scan::Hex(*at_++);
      if (value < 0) return false;
      code = code << 4 | static_cast<std::uint32_t>(value);
    }
    return true;
  }

  // A number as JSON writes it, handed on as nlohmann's parser hands it: negative integers as
  // number_integer, others as number_unsigned, the rest as number_float.
  bool Number() {
    const char* begin = at_;
    if (at_ != end_ && *at_ == '-') ++at_;
    if (at_ == end_ || !scan::Digit(*at_)) return Unsure();
    if (*at_ == '0') {
      ++at_;
    } else {
      while (at_ != end_ && scan::Digit(*at_)) ++at_;
    }
    bool integer = true;
    if (at_ != end_ && *at_ == '.') {
      integer = false;
      ++at_;
      if (at_ == end_ || !scan::Digit(*at_)) return Unsure();
      while (at_ != end_ && scan::Digit(*at_)) ++at_;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      integer = false;
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !scan::Digit(*at_)) return Unsure();
      while (at_ != end_ && scan::Digit(*at_)) ++at_;
    }
    bool handled = false;
    if (integer && *begin == '-') {
      std::int64_t value = 0;
      if (std::from_chars(begin, at_, value).ec != std::errc()) return Unsure();
      handled = handler_.number_integer(value);
    } else if (integer) {
      std::uint64_t value = 0;
      if (std::from_chars(begin, at_, value).ec != std::errc()) return Unsure();
      handled = handler_.number_unsigned(value);
    } else {
      double value = 0;
      if (std::from_chars(begin, at_, value).ec != std::errc() || !std::isfinite(value)) {
        return Unsure();
      }
      token_.assign(begin, at_);
      handled = handler_.number_float(value, token_);
    }
    return handled || Stop();
  }

  const char* at_;
  const char* end_;
  Handler& handler_;
  std::string token_;
  std::string_view string_;
  Scanned result_ = Scanned::Unsure;
};

template <class Handler>
Scanned ScanJson(std::string_view text, Handler& handler) {
  return Scanner<Handler>(text, handler).Run();
}

}  // namespace quorvane::inspect::json
