/*
 * Creates random modeler keys, records which package a key is registered for, and answers whether
 * a key opens a package at this moment. A key must come from ZEBPLMClientCoreKeyCreation, which
 * stores its text and serial; a registration object then raises the open count for its package and
 * key, and its destructor lowers it again. This state sits in one Registry behind one
 * non-recursive mutex, which the functions using it take themselves, so none of them may be called
 * with it held. Creations, registrations and their ends are also appended to a journal that names
 * keys by serial.
 */
#include "platform/standin/KeyRegistry.h"

#include <mutex>
#include <random>
#include <unordered_map>

#include "platform/ZEBPLMClientCoreKeys.h"
#include "platform/standin/ModelerKeys.h"

namespace zeb::standin {
namespace {

struct Registration {
  std::string package;
  std::string key;
  std::uint64_t keySerial;
};

struct Registry {
  std::mutex lock;
  std::unordered_map<std::string, std::uint64_t> serialOfKey;  // every key ever created
  std::unordered_map<std::uint64_t, Registration> registrations;
  // package -> key -> number of live registrations
  std::unordered_map<std::string, std::unordered_map<std::string, int>> open;
  std::vector<KeyEvent> journal;
  // Both counters hold the last number given, so numbering starts at 1 and 0 stays free to mean no
  // key or no registration.
  std::uint64_t lastSerial = 0;
  std::uint64_t lastRegistration = 0;
  std::random_device entropy;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // lives to the end of the process
  return *registry;
}

// Appends four 32-bit words to the prefix, eight digits each with the lowest nibble first, for 35
// characters in all; the word 0x1234abcd gives dcba4321.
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

bool KeyOpensPackage(const std::string& package, const ZEBUnicodeString& key) noexcept {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  auto keys = registry.open.find(package);
  if (keys == registry.open.end()) return false;
  auto found = keys->second.find(key.Str());
  return found != keys->second.end() && found->second > 0;
}

std::vector<KeyEvent> KeyJournal() {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  return registry.journal;
}

std::uint64_t KeySerialOf(const ZEBUnicodeString& key) noexcept {
  return ZEBModelerKeys::SerialOf(key);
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
    // The number is only proposed here; lastSerial moves once the map and the journal both hold
    // the key, so a failure in either leaves no gap in the serials.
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
  auto& registry = zeb::standin::TheRegistry();
  std::lock_guard guard(registry.lock);
  try {
    registry.journal.push_back({KeyEvent::Kind::KeyTextDestroyed, serial, {}});
  } catch (...) {
  }
}

ZEBPLMClientCoreKeyRegistration::ZEBPLMClientCoreKeyRegistration(
    const char* packageName, const ZEBUnicodeString& key) noexcept {
  if (!packageName || !*packageName) return;
  try {
    auto& registry = zeb::standin::TheRegistry();
    std::lock_guard guard(registry.lock);
    auto created = registry.serialOfKey.find(key.Str());
    if (created == registry.serialOfKey.end()) return;  // not a key of this client core
    const std::uint64_t registration = registry.lastRegistration + 1;
    auto recorded = registry.registrations
                        .emplace(registration, zeb::standin::Registration{packageName, key.Str(),
                                                                          created->second})
                        .first;
    int* open = nullptr;
    try {
      open = &registry.open[packageName][key.Str()];
      registry.journal.push_back({KeyEvent::Kind::Registered, created->second, packageName});
    } catch (...) {
      // A zero means operator[] has just made the entry, so it is taken out again; a higher count
      // belongs to other live registrations of the same key and must stay.
      if (open && *open == 0) registry.open[packageName].erase(key.Str());
      registry.registrations.erase(recorded);
      throw;
    }
    ++*open;
    registry.lastRegistration = registration;
    registration_ = registration;
  } catch (...) {
    // No memory to record it: the key opens nothing of the package.
  }
}

ZEBPLMClientCoreKeyRegistration::~ZEBPLMClientCoreKeyRegistration() {
  if (!registration_) return;
  auto& registry = zeb::standin::TheRegistry();
  std::lock_guard guard(registry.lock);
  auto found = registry.registrations.find(registration_);
  if (found == registry.registrations.end()) return;
  const zeb::standin::Registration& registration = found->second;
  auto keys = registry.open.find(registration.package);
  if (keys != registry.open.end()) {
    auto count = keys->second.find(registration.key);
    // With two live registrations of one key for one package the count goes 2, 1, 0: the key still
    // opens the package after the first destructor and stops after the second.
    if (count != keys->second.end() && --count->second <= 0) keys->second.erase(count);
  }
  try {
    registry.journal.push_back(
        {KeyEvent::Kind::Unregistered, registration.keySerial, registration.package});
  } catch (...) {
  }
  // Erased last, because registration refers into this element and the journal entry above copies
  // from it.
  registry.registrations.erase(found);
}
