// Integer codes held as authorized values: the condition-instance type of "V_type", the access
// of "V_access", the privilege of "V_privilege". Each is one table of names for the codes 0 to
// n-1 (core/QuorvaneCodes.h); every other code is written as kUndefinedCodeName, and reading
// accepts exactly the n names (letter case counts), so any other text, the undefined name and an
// unset value among them, reads as -1 with E_FAIL.
//
//   constexpr quorvane::CodeTable kAccessCodes(quorvane::kAccessNames);
//   kAccessCodes.Encode(quorvane::kAccessWrite);  // Write
//   kAccessCodes.Encode(7);                       // Undefined
//   kAccessCodes.Decode(text, code);  // S_OK and 2 for Write; E_FAIL and -1 for write, Undefined
//
// PLMPosCoreObject::ReadCode and WriteCode read and write an attribute through a table.
#pragma once

#include <cstddef>
#include <cstring>

#include "core/QuorvaneCodes.h"
#include "platform/ZEBString.h"
#include "platform/ZEBTypes.h"

namespace quorvane {

class CodeTable {
 public:
  // The text written for a code outside the table.
  static constexpr const char* kUndefined = kUndefinedCodeName;

  template <std::size_t N>
  constexpr explicit CodeTable(const char* const (&names)[N]) noexcept
      : names_(names), count_(static_cast<int>(N)) {}

  const char* Encode(int code) const noexcept {
    return code >= 0 && code < count_ ? names_[code] : kUndefined;
  }
  // S_OK with the code of an exact name; E_FAIL with -1 for any other text.
  HRESULT Decode(const ZEBUnicodeString& text, int& oCode) const noexcept {
    for (int code = 0; code < count_; ++code) {
      if (text.Str() == names_[code]) {
        oCode = code;
        return S_OK;
      }
    }
    oCode = -1;
    return E_FAIL;
  }
  int Count() const noexcept { return count_; }

 private:
  const char* const* names_;
  int count_;
};

}  // namespace quorvane
