#include "standin/KeyRegistry.h"

#include <deque>
#include <mutex>
#include <new>
#include <random>
#include <unordered_map>

#include "platform/ZEBPLMClientCoreKeys.h"
#include "standin/ModelerKeys.h"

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

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // lives to the end of the process
  return *registry;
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
  Registry& registry = TheRegistry();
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
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  return registry.journal;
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
    auto& registry = zeb::standin::TheRegistry();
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
  auto& registry = zeb::standin::TheRegistry();
  std::lock_guard guard(registry.lock);
  try {
    registry.journal.push_back({KeyEvent::Kind::KeyTextDestroyed, serial, {}});
  } catch (...) {
  }
}

ZEBPLMClientCoreKeyRegistration::ZEBPLMClientCoreKeyRegistration(
    const char* packageName, const ZEBUnicodeString& key) noexcept {
  auto& registry = zeb::standin::TheRegistry();
  std::lock_guard guard(registry.lock);
  if (!packageName || !*packageName) return;
  auto created = registry.serialOfKey.find(key.Str());
  if (created == registry.serialOfKey.end()) return;  // not a key of this client core
  // What allocates comes first, the journal's entry and then the registry's: without memory
  // nothing is registered.
  try {
    registry.journal.push_back({KeyEvent::Kind::Registered, created->second, packageName});
  } catch (const std::bad_alloc&) {
    return;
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
    registry.registrations.emplace(
        number, zeb::standin::Registration{packageName, key.Str(), created->second, slot});
    registry.freeSlots.pop_back();
    registry.lastRegistration = number;
    registration_ = number;
    registry.slots[slot].store(number, std::memory_order_release);
    live.push_back(number);
  } catch (const std::bad_alloc&) {
    registry.journal.pop_back();
  }
}

ZEBPLMClientCoreKeyRegistration::~ZEBPLMClientCoreKeyRegistration() {
  if (!registration_) return;
  auto& registry = zeb::standin::TheRegistry();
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
