// The client core's registry of modeler keys and of their package registrations.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ZEBString.h"

namespace zeb::standin {

// What one key registration opened (a core view, an attribute manager, a collection walker):
// open while that registration lives, closed for good once it is gone. Checking it is one load;
// the key's text is looked at only when the grant is made.
class KeyGrant {
 public:
  KeyGrant() noexcept = default;
  KeyGrant(const std::atomic<std::uint64_t>* slot, std::uint64_t registration,
           std::uint64_t keySerial) noexcept
      : slot_(slot), registration_(registration), keySerial_(keySerial) {}

  bool IsOpen() const noexcept {
    return slot_ && slot_->load(std::memory_order_acquire) == registration_;
  }
  // The registration's number, never reused in the process; 0 for a grant of nothing.
  std::uint64_t Registration() const noexcept { return registration_; }
  // The serial of the key that was registered.
  std::uint64_t KeySerial() const noexcept { return keySerial_; }

 private:
  // Holds the registration's number while it lives; slots outlive registrations and are reused.
  const std::atomic<std::uint64_t>* slot_ = nullptr;
  std::uint64_t registration_ = 0;
  std::uint64_t keySerial_ = 0;
};

// The grant of the oldest live registration of the key for the package; a closed grant when none
// lives.
KeyGrant GrantFor(const std::string& package, const ZEBUnicodeString& key) noexcept;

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
// The same for the key's text as it was handed out; 0 once that text was changed in place, whose
// identity then no longer opens anything by itself.
std::uint64_t IntactKeySerialOf(const ZEBUnicodeString& key) noexcept;
// True when the key is registered for the package now.
ZEB_PLATFORM_API bool IsKeyRegistered(const char* package, const ZEBUnicodeString& key) noexcept;

}  // namespace zeb::standin
