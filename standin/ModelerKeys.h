// The client core's view of the modeler-key texts it hands out: it tags a ZEBUnicodeString with a
// serial and hears when the text carrying that serial goes away.
#pragma once

#include <cstdint>

#include "platform/ZEBString.h"

class ZEB_PLATFORM_API ZEBModelerKeys {
 public:
  // Given the text's own record; only the serial is kept.
  static void OnKeyTextDestroyed(std::uint64_t serial) noexcept;
  static std::uint64_t SerialOf(const ZEBUnicodeString& text) noexcept {
    return text.keySerial_ & ~ZEBUnicodeString::kKeyTextChanged;
  }
  // The serial of a text that is the key as it was handed out, 0 for any other text (a changed
  // key text among them).
  static std::uint64_t IntactSerialOf(const ZEBUnicodeString& text) noexcept {
    return (text.keySerial_ & ZEBUnicodeString::kKeyTextChanged) ? 0 : text.keySerial_;
  }
  static void SetSerial(ZEBUnicodeString& text, std::uint64_t serial) noexcept {
    text.keySerial_ = serial;
  }
};
