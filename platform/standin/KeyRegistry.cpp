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

ZEBUnicodeString ZEBPLMClientCoreKeyCreation() {
  auto& registry = zeb::standin::TheRegistry();
  std::lock_guard guard(registry.lock);
  std::string text;
  do {
    text = zeb::standin::RandomKeyText(registry.entropy);
  } while (registry.serialOfKey.count(text));
  const std::uint64_t serial = ++registry.lastSerial;
  registry.serialOfKey.emplace(text, serial);
  registry.journal.push_back({KeyEvent::Kind::KeyCreated, serial, {}});
  ZEBUnicodeString key(std::move(text));
  ZEBModelerKeys::SetSerial(key, serial);
  return key;
}

void ZEBModelerKeys::OnKeyTextDestroyed(std::uint64_t serial) noexcept {
  auto& registry = zeb::standin::TheRegistry();
  std::lock_guard guard(registry.lock);
  try {
    registry.journal.push_back({KeyEvent::Kind::KeyTextDestroyed, serial, {}});
  } catch (...) {
  }
}

ZEBPLMClientCoreKeyRegistration::ZEBPLMClientCoreKeyRegistration(const char* packageName,
                                                                 const ZEBUnicodeString& key) {
  auto& registry = zeb::standin::TheRegistry();
  std::lock_guard guard(registry.lock);
  if (!packageName || !*packageName) return;
  auto created = registry.serialOfKey.find(key.Str());
  if (created == registry.serialOfKey.end()) return;  // not a key of this client core
  registration_ = ++registry.lastRegistration;
  registry.registrations.emplace(
      registration_, zeb::standin::Registration{packageName, key.Str(), created->second});
  ++registry.open[packageName][key.Str()];
  registry.journal.push_back({KeyEvent::Kind::Registered, created->second, packageName});
}

ZEBPLMClientCoreKeyRegistration::~ZEBPLMClientCoreKeyRegistration() {
  if (!registration_) return;
  auto& registry = zeb::standin::TheRegistry();
  std::lock_guard guard(registry.lock);
  auto found = registry.registrations.find(registration_);
  if (found == registry.registrations.end()) return;
  const zeb::standin::Registration& registration = found->second;
  auto& keys = registry.open[registration.package];
  if (--keys[registration.key] <= 0) keys.erase(registration.key);
  registry.journal.push_back(
      {KeyEvent::Kind::Unregistered, registration.keySerial, registration.package});
  registry.registrations.erase(found);
}
