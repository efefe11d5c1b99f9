// Texts and byte strings of the platform.
//
// Numbers are formatted and read with <charconv> only: it ignores the locale, and it keeps
// "%I64d" away from the C library.
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/ZEBBinary.h"
#include "platform/ZEBString.h"
#include "standin/ModelerKeys.h"

namespace {

constexpr std::size_t kShortText = 16;

bool IsFormat(const char* format, const char* expected) noexcept {
  return format != nullptr && std::strcmp(format, expected) == 0;
}

// The blanks isspace() knows in the C locale.
bool IsCBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) noexcept {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The text after leading blanks and an optional sign, as scanf sees a number.
struct NumberText {
  const char* sign;  // the sign character, or null
  const char* body;  // first character after the sign
  const char* end;
};

NumberText SplitNumber(const std::string& text) noexcept {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end && IsCBlank(*p)) ++p;
  NumberText parts{nullptr, p, end};
  if (p != end && (*p == '+' || *p == '-')) {
    parts.sign = p;
    parts.body = p + 1;
  }
  return parts;
}

template <class Int>
int ReadInteger(const std::string& text, Int* value) noexcept {
  const NumberText parts = SplitNumber(text);
  // from_chars takes '-' itself but not '+'; a digit must follow either sign ("+-5" is no number).
  if (parts.body == parts.end || !IsDigit(*parts.body)) return 0;
  const char* first = (parts.sign != nullptr && *parts.sign == '-') ? parts.sign : parts.body;
  Int read{};
  const auto result = std::from_chars(first, parts.end, read, 10);
  if (result.ec != std::errc{}) return 0;  // out of range: no conversion
  *value = read;
  return 1;
}

int ReadDouble(const std::string& text, double* value) noexcept {
  const NumberText parts = SplitNumber(text);
  const char* body = parts.body;
  if (body == parts.end || *body == '+' || *body == '-') return 0;
  const bool negative = parts.sign != nullptr && *parts.sign == '-';

  double read = 0.0;
  if (parts.end - body >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    // from_chars(hex) takes neither the prefix nor a '+', but it does take '-', "inf" and "nan":
    // strtod reads only the "0" of "0x-1" or "0xinf".
    const char* digits = body + 2;
    const bool hexStart = digits != parts.end &&
                          (IsHexDigit(*digits) ||
                           (*digits == '.' && digits + 1 != parts.end && IsHexDigit(digits[1])));
    if (hexStart) {
      const auto result = std::from_chars(digits, parts.end, read, std::chars_format::hex);
      if (result.ec == std::errc::result_out_of_range) return 0;
      if (result.ec != std::errc{}) read = 0.0;
    }
  } else {
    const auto result = std::from_chars(body, parts.end, read, std::chars_format::general);
    if (result.ec != std::errc{}) return 0;
  }
  *value = negative ? -read : read;
  return 1;
}

// A number's text in place of the text; false, the text as it was, when memory cannot be had.
bool AssignNumber(std::string& text, const char* first, const char* last) noexcept {
  try {
    text.assign(first, last);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

// ---- ZEBUnicodeString ----

ZEBUnicodeString::ZEBUnicodeString(const char* utf8) : utf8_(utf8 ? utf8 : "") {}

ZEBUnicodeString::ZEBUnicodeString(std::string utf8) noexcept : utf8_(std::move(utf8)) {}

// A copy carries the text, never the key's identity.
ZEBUnicodeString::ZEBUnicodeString(const ZEBUnicodeString& other) : utf8_(other.utf8_) {}

ZEBUnicodeString::ZEBUnicodeString(ZEBUnicodeString&& other) noexcept
    : utf8_(std::move(other.utf8_)), keySerial_(std::exchange(other.keySerial_, 0)) {
  other.utf8_.clear();
}

ZEBUnicodeString& ZEBUnicodeString::operator=(const ZEBUnicodeString& other) {
  if (this == &other) return *this;
  // Into the text's own block when it is large enough; a throw leaves the text as it was.
  const std::size_t size = other.utf8_.size();
  if (size > kShortText) {
    utf8_ = other.utf8_;
  } else {
    // A short text, as attribute values mostly are, is copied without a call.
    utf8_.resize(size);
    for (std::size_t at = 0; at < size; ++at) utf8_[at] = other.utf8_[at];
  }
  if (keySerial_ != 0) ZEBModelerKeys::OnKeyTextDestroyed(std::exchange(keySerial_, 0));
  return *this;
}

ZEBUnicodeString& ZEBUnicodeString::operator=(ZEBUnicodeString&& other) noexcept {
  if (this == &other) return *this;
  if (keySerial_ != 0) ZEBModelerKeys::OnKeyTextDestroyed(keySerial_);
  utf8_ = std::move(other.utf8_);
  other.utf8_.clear();
  keySerial_ = std::exchange(other.keySerial_, 0);
  return *this;
}

ZEBUnicodeString::~ZEBUnicodeString() {
  if (keySerial_ != 0) ZEBModelerKeys::OnKeyTextDestroyed(keySerial_);
}

ZEBUnicodeString& ZEBUnicodeString::Append(const ZEBUnicodeString& tail) {
  utf8_.append(tail.utf8_);  // safe when tail is *this
  KeyTextChanged();
  return *this;
}

// The object, and so a key it carries, lives on; only the text goes.
void ZEBUnicodeString::Reset() noexcept {
  utf8_.clear();
  KeyTextChanged();
}

int ZEBUnicodeString::Compare(const ZEBUnicodeString& other) const noexcept {
  return utf8_ == other.utf8_ ? 2 : 0;
}

HRESULT ZEBUnicodeString::BuildFromNum(int value, const char* format) {
  if (!IsFormat(format, "%d")) return E_INVALIDARG;
  char buffer[std::numeric_limits<int>::digits10 + 3];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (!AssignNumber(utf8_, buffer, result.ptr)) return E_OUTOFMEMORY;
  KeyTextChanged();
  return S_OK;
}

HRESULT ZEBUnicodeString::BuildFromNum(double value, const char* format) {
  if (!IsFormat(format, "%g")) return E_INVALIDARG;
  // general with precision 6 is "%g": at most "-1.23457e-308".
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  if (result.ec != std::errc{}) return E_FAIL;
  if (!AssignNumber(utf8_, buffer, result.ptr)) return E_OUTOFMEMORY;
  KeyTextChanged();
  return S_OK;
}

HRESULT ZEBUnicodeString::BuildFromNum(std::int64_t value, const char* format) {
  if (!IsFormat(format, "%I64d")) return E_INVALIDARG;
  char buffer[std::numeric_limits<std::int64_t>::digits10 + 3];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (!AssignNumber(utf8_, buffer, result.ptr)) return E_OUTOFMEMORY;
  KeyTextChanged();
  return S_OK;
}

int ZEBUnicodeString::ConvertToNum(int* value, const char* format) const {
  if (value == nullptr || !IsFormat(format, "%d")) return 0;
  return ReadInteger(utf8_, value);
}

int ZEBUnicodeString::ConvertToNum(double* value, const char* format) const {
  if (value == nullptr || !IsFormat(format, "%le")) return 0;
  return ReadDouble(utf8_, value);
}

int ZEBUnicodeString::ConvertToNum(std::int64_t* value, const char* format) const {
  if (value == nullptr || !IsFormat(format, "%I64d")) return 0;
  return ReadInteger(utf8_, value);
}

int ZEBUnicodeString::GetLengthInChar() const noexcept {
  int count = 0;
  for (const char c : utf8_) {
    if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++count;
  }
  return count;
}

// ---- ZEBBinary ----

ZEBBinary::ZEBBinary(int length, const unsigned char* bytes) {
  if (length > 0 && bytes != nullptr) bytes_.assign(bytes, bytes + length);
}

HRESULT ZEBBinary::Resize(int length) {
  if (length < 0) return E_INVALIDARG;
  try {
    bytes_.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// ---- ZEBDbBinary ----

namespace {

bool FitsDbLength(int length) noexcept {
  return length >= 0 && length <= ZEBDbBinary::kMaxLength;
}

}  // namespace

ZEBDbBinary::ZEBDbBinary(int length, const unsigned char* bytes) {
  if (FitsDbLength(length) && bytes != nullptr) bytes_.assign(bytes, bytes + length);
}

HRESULT ZEBDbBinary::Resize(int length) {
  if (!FitsDbLength(length)) return E_INVALIDARG;
  try {
    bytes_.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT ZEBDbBinary::Assign(int length, const unsigned char* bytes) {
  if (!FitsDbLength(length) || (bytes == nullptr && length > 0)) return E_INVALIDARG;
  // Built aside first: bytes may point into this string.
  std::vector<unsigned char> copy;
  try {
    if (length > 0) copy.assign(bytes, bytes + length);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  bytes_.swap(copy);
  return S_OK;
}
