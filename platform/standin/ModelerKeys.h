// The client core's view of the modeler-key texts it hands out: it tags a ZEBUnicodeString with a
// serial and hears when the text carrying that serial goes away.
#pragma once

#include <cstdint>

#include "platform/ZEBString.h"

class ZEB_PLATFORM_API ZEBModelerKeys {
 public:
  static void OnKeyTextDestroyed(std::uint64_t serial) noexcept;
  static std::uint64_t SerialOf(const ZEBUnicodeString& text) noexcept { return text.keySerial_; }
  static void SetSerial(ZEBUnicodeString& text, std::uint64_t serial) noexcept {
    text.keySerial_ = serial;
  }
};
