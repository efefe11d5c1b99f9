// The client core's registry of modeler keys and of their package registrations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ZEBString.h"

namespace zeb::standin {

// True when the key is registered for the package now.
bool KeyOpensPackage(const std::string& package, const ZEBUnicodeString& key) noexcept;

// What happened to keys and registrations, in order, for tests of a library's load and unload.
// Keys appear by serial number only, never by text.
struct KeyEvent {
  enum class Kind { KeyCreated, Registered, Unregistered, KeyTextDestroyed };
  Kind kind;
  std::uint64_t keySerial;
  std::string package;  // empty for key events
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

ZEB_PLATFORM_API std::vector<KeyEvent> KeyJournal();
// The serial of the key a text carries (0 for any other text).
ZEB_PLATFORM_API std::uint64_t KeySerialOf(const ZEBUnicodeString& key) noexcept;
// True when the key is registered for the package now.
ZEB_PLATFORM_API bool IsKeyRegistered(const char* package, const ZEBUnicodeString& key) noexcept;

}  // namespace zeb::standin
