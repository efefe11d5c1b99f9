// Texts of the platform: ZEBString (8-bit, for attribute and type names) and ZEBUnicodeString
// (values and identifiers).
//
// ZEBUnicodeString holds UTF-8. Its numeric conversions know exactly these formats, with the
// meaning C gives them for a 32-bit int, a double and a 64-bit int, on every platform and in
// every locale:
//   BuildFromNum:  "%d" (int), "%g" (double, six significant digits), "%I64d" (64-bit int)
//   ConvertToNum:  "%d" (int), "%le" (double), "%I64d" (64-bit int)
// ConvertToNum reads as scanf does: leading blanks are skipped and reading stops at the first
// character that does not belong to the number. It returns 1 when it read a number and 0
// otherwise; a number out of range of its type does not convert (0, value untouched).
// "%I64d" never reaches the C library: glibc would read it as a flag and a width.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ZEBTypes.h"

class ZEB_PLATFORM_API ZEBString {
 public:
  ZEBString() = default;
  ZEBString(const char* text) : text_(text ? text : "") {}  // NOLINT: texts convert implicitly
  ZEBString(std::string text) : text_(std::move(text)) {}   // NOLINT

  const char* CastToCharPtr() const { return text_.c_str(); }
  operator const char*() const { return text_.c_str(); }  // NOLINT: the platform's char view
  int GetLengthInByte() const { return static_cast<int>(text_.size()); }
  const std::string& Str() const { return text_; }

  friend bool operator==(const ZEBString& a, const ZEBString& b) { return a.text_ == b.text_; }
  friend bool operator==(const ZEBString& a, const char* b) { return a.text_ == (b ? b : ""); }

 private:
  std::string text_;
};

class ZEB_PLATFORM_API ZEBUnicodeString {
 public:
  ZEBUnicodeString() noexcept = default;
  ZEBUnicodeString(const char* utf8);  // NOLINT: texts convert implicitly; null gives ""
  explicit ZEBUnicodeString(std::string utf8) noexcept;
  ZEBUnicodeString(const ZEBUnicodeString& other);
  ZEBUnicodeString(ZEBUnicodeString&& other) noexcept;
  ZEBUnicodeString& operator=(const ZEBUnicodeString& other);
  ZEBUnicodeString& operator=(ZEBUnicodeString&& other) noexcept;
  ~ZEBUnicodeString();

  ZEBUnicodeString& Append(const ZEBUnicodeString& tail);
  void Reset() noexcept;
  bool IsNull() const noexcept { return utf8_.empty(); }

  // 2 when both texts are identical (letter case counts), 0 otherwise.
  int Compare(const ZEBUnicodeString& other) const noexcept;

  // Replace the text by the number formatted with one of the formats above; S_OK, or
  // E_INVALIDARG (text untouched) for a format that does not fit the number's type, or
  // E_OUTOFMEMORY (text untouched) when memory cannot be had for the text.
  HRESULT BuildFromNum(int value, const char* format = "%d");
  HRESULT BuildFromNum(double value, const char* format = "%g");
  HRESULT BuildFromNum(std::int64_t value, const char* format = "%I64d");

  // Read one number with one of the formats above into *value; returns the count of numbers
  // read (1 or 0). A null value, an unknown format or a failed read leave *value untouched.
  int ConvertToNum(int* value, const char* format = "%d") const;
  int ConvertToNum(double* value, const char* format = "%le") const;
  int ConvertToNum(std::int64_t* value, const char* format = "%I64d") const;

  const char* ConvertToChar() const noexcept { return utf8_.c_str(); }
  int GetLengthInByte() const noexcept { return static_cast<int>(utf8_.size()); }
  int GetLengthInChar() const noexcept;  // code points
  const std::string& Str() const noexcept { return utf8_; }

  friend bool operator==(const ZEBUnicodeString& a, const ZEBUnicodeString& b) {
    return a.utf8_ == b.utf8_;
  }

 private:
  friend class ZEBModelerKeys;
  // The implementation's own access to the bytes, for texts it keeps in another form.
  friend struct ZEBUnicodeStringBytes;
  // Set in keySerial_ once the key's text is changed in place: the text then no longer stands for
  // the key, although the object still carries its identity.
  static constexpr std::uint64_t kKeyTextChanged = std::uint64_t{1} << 63;
  void KeyTextChanged() noexcept {
    if (keySerial_ != 0) keySerial_ |= kKeyTextChanged;
  }

  std::string utf8_;
  // Nonzero only in the text that ZEBPLMClientCoreKeyCreation handed out as a modeler key: a move
  // passes the key's identity on, a copy does not. It lets the client core tell when the
  // key itself goes away, and know the key without reading its text. The text is never printed
  // or logged.
  std::uint64_t keySerial_ = 0;
};
