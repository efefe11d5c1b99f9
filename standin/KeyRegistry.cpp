#include "standin/KeyRegistry.h"

#include <deque>
#include <mutex>
#include <new>
#include <random>
#include <unordered_map>

#include "platform/ZEBPLMClientCoreKeys.h"
#include "standin/ModelerKeys.h"
#include "standin/RuntimeInternal.h"

namespace zeb::standin {
namespace {

struct Registration {
  std::string package;
  std::string key;
  std::uint64_t keySerial;
  std::size_t slot;
};

struct Registry {
  std::mutex lock;
  std::unordered_map<std::string, std::uint64_t> serialOfKey;  // every key ever created
  std::unordered_map<std::uint64_t, Registration> registrations;
  // package -> key -> its live registrations, oldest first
  std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::uint64_t>>> open;
  // One slot per live registration, holding its number. Grants point at slots after their
  // registration is gone, so slots are reused, never freed; freeSlots keeps the capacity of every
  // slot, so that a registration's end never allocates.
  std::deque<std::atomic<std::uint64_t>> slots;
  std::vector<std::size_t> freeSlots;
  std::vector<KeyEvent> journal;
  std::uint64_t lastSerial = 0;
  std::uint64_t lastRegistration = 0;
  std::random_device entropy;
};

// Made on first use and kept to the end of the process; null while memory cannot be had for it
// (a later call tries again).
Registry* TheRegistry() noexcept {
  try {
    static Registry* const registry = new Registry;
    return registry;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::string RandomKeyText(std::random_device& entropy) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "qk-";
  for (int word = 0; word < 4; ++word) {
    std::uint32_t bits = entropy();
    for (int nibble = 0; nibble < 8; ++nibble, bits >>= 4) text += kDigits[bits & 0xF];
  }
  return text;
}

}  // namespace

KeyGrant GrantFor(const std::string& package, const ZEBUnicodeString& key) noexcept {
  Registry* made = TheRegistry();
  if (!made) return {};  // no key was ever registered
  Registry& registry = *made;
  std::lock_guard guard(registry.lock);
  auto keys = registry.open.find(package);
  if (keys == registry.open.end()) return {};
  auto live = keys->second.find(key.Str());
  if (live == keys->second.end() || live->second.empty()) return {};
  const std::uint64_t oldest = live->second.front();
  const Registration& registration = registry.registrations.find(oldest)->second;
  return KeyGrant(&registry.slots[registration.slot], oldest, registration.keySerial);
}

bool KeyOpensPackage(const std::string& package, const ZEBUnicodeString& key) noexcept {
  return GrantFor(package, key).IsOpen();
}

std::vector<KeyEvent> KeyJournal() {
  Registry* registry = TheRegistry();
  if (!registry) throw std::bad_alloc();
  std::lock_guard guard(registry->lock);
  return registry->journal;
}

std::uint64_t KeySerialOf(const ZEBUnicodeString& key) noexcept {
  return ZEBModelerKeys::SerialOf(key);
}

std::uint64_t IntactKeySerialOf(const ZEBUnicodeString& key) noexcept {
  return ZEBModelerKeys::IntactSerialOf(key);
}

bool IsKeyRegistered(const char* package, const ZEBUnicodeString& key) noexcept {
  return package && KeyOpensPackage(package, key);
}

}  // namespace zeb::standin

using zeb::standin::KeyEvent;

ZEBUnicodeString ZEBPLMClientCoreKeyCreation() noexcept {
  try {
    zeb::standin::Registry* made = zeb::standin::TheRegistry();
    if (!made) return {};
    auto& registry = *made;
    std::lock_guard guard(registry.lock);
    std::string text;
    do {
      text = zeb::standin::RandomKeyText(registry.entropy);
    } while (registry.serialOfKey.count(text));
    const std::uint64_t serial = registry.lastSerial + 1;
    auto created = registry.serialOfKey.emplace(text, serial).first;
    try {
      registry.journal.push_back({KeyEvent::Kind::KeyCreated, serial, {}});
    } catch (...) {
      registry.serialOfKey.erase(created);  // never handed out
      throw;
    }
    registry.lastSerial = serial;
    ZEBUnicodeString key(std::move(text));
    ZEBModelerKeys::SetSerial(key, serial);
    return key;
  } catch (...) {
    return {};  // no memory: a text that opens nothing
  }
}

void ZEBModelerKeys::OnKeyTextDestroyed(std::uint64_t serial) noexcept {
  serial &= ~ZEBUnicodeString::kKeyTextChanged;
  zeb::standin::Registry* made = zeb::standin::TheRegistry();
  if (!made) return;  // a key was made, so this is never so
  auto& registry = *made;
  std::lock_guard guard(registry.lock);
  try {
    registry.journal.push_back({KeyEvent::Kind::KeyTextDestroyed, serial, {}});
  } catch (...) {
  }
}

namespace zeb::standin {
namespace {

// Registers the key for the package: the registration's number, or 0 with why it was refused.
std::uint64_t Register(const char* packageName, const ZEBUnicodeString& key,
                       const char*& why) noexcept {
  why = "its key is none of the client core's";
  Registry* made = TheRegistry();
  if (!made) return 0;  // no key was ever made
  Registry& registry = *made;
  std::lock_guard guard(registry.lock);
  if (!packageName || !*packageName) {
    why = "no package";
    return 0;
  }
  auto created = registry.serialOfKey.find(key.Str());
  if (created == registry.serialOfKey.end()) return 0;
  why = "no memory";
  // What allocates comes first, the journal's entry and then the registry's: without memory
  // nothing is registered.
  try {
    registry.journal.push_back({KeyEvent::Kind::Registered, created->second, packageName});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  try {
    auto& live = registry.open[packageName][key.Str()];
    live.reserve(live.size() + 1);
    if (registry.freeSlots.empty()) {
      if (registry.freeSlots.capacity() <= registry.slots.size()) {
        registry.freeSlots.reserve(2 * registry.slots.size() + 1);
      }
      registry.slots.emplace_back(0);
      registry.freeSlots.push_back(registry.slots.size() - 1);
    }
    const std::size_t slot = registry.freeSlots.back();
    const std::uint64_t number = registry.lastRegistration + 1;
    registry.registrations.emplace(number,
                                   Registration{packageName, key.Str(), created->second, slot});
    registry.freeSlots.pop_back();
    registry.lastRegistration = number;
    registry.slots[slot].store(number, std::memory_order_release);
    live.push_back(number);
    why = nullptr;
    return number;
  } catch (const std::bad_alloc&) {
    registry.journal.pop_back();
    return 0;
  }
}

}  // namespace
}  // namespace zeb::standin

// A refusal is recorded against the library the registration belongs to, outside the registry's
// lock, so that the host's load of that library reports it.
ZEBPLMClientCoreKeyRegistration::ZEBPLMClientCoreKeyRegistration(
    const char* packageName, const ZEBUnicodeString& key) noexcept {
  const char* why = nullptr;
  registration_ = zeb::standin::Register(packageName, key, why);
  if (!registration_) zeb::standin::RecordKeyRefusal(this, packageName, why);
}

ZEBPLMClientCoreKeyRegistration::~ZEBPLMClientCoreKeyRegistration() {
  if (!registration_) return;
  auto& registry = *zeb::standin::TheRegistry();  // made for the registration
  std::lock_guard guard(registry.lock);
  auto found = registry.registrations.find(registration_);
  if (found == registry.registrations.end()) return;
  const zeb::standin::Registration& registration = found->second;
  if (auto keys = registry.open.find(registration.package); keys != registry.open.end()) {
    if (auto live = keys->second.find(registration.key); live != keys->second.end()) {
      std::erase(live->second, registration_);
      if (live->second.empty()) keys->second.erase(live);
    }
  }
  // Closes every grant of this registration at once, whichever thread checks it.
  registry.slots[registration.slot].store(0, std::memory_order_release);
  registry.freeSlots.push_back(registration.slot);
  try {
    registry.journal.push_back(
        {KeyEvent::Kind::Unregistered, registration.keySerial, registration.package});
  } catch (const std::bad_alloc&) {
  }
  registry.registrations.erase(found);
}
