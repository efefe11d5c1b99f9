// Modeler keys: the access rights of a modeler on the client core.
//
// A key is a text that ZEBPLMClientCoreKeyCreation hands out. It opens the entities of a
// package while a ZEBPLMClientCoreKeyRegistration of (package, key) lives. Attribute managers,
// collection managers, entity view lookups and creation services refuse a key that is not
// registered for the package of the entity (or type) they are given: they return an error code
// or null and read or write nothing. A key is never printed or logged.
#pragma once

#include <cstdint>

#include "platform/ZEBString.h"

// A new key, never handed out before; an empty text, which opens nothing, when the client core
// has no memory to make one.
ZEB_PLATFORM_API ZEBUnicodeString ZEBPLMClientCoreKeyCreation() noexcept;

class ZEB_PLATFORM_API ZEBPLMClientCoreKeyRegistration {
 public:
  // Registers the key for the package while this object lives. A key that the client core did
  // not create, an empty package name, or a registration the client core has no memory to
  // record, registers nothing. Never throws: registrations are made while libraries load.
  ZEBPLMClientCoreKeyRegistration(const char* packageName, const ZEBUnicodeString& key) noexcept;
  ZEBPLMClientCoreKeyRegistration(const ZEBPLMClientCoreKeyRegistration&) = delete;
  ZEBPLMClientCoreKeyRegistration& operator=(const ZEBPLMClientCoreKeyRegistration&) = delete;
  ~ZEBPLMClientCoreKeyRegistration();

  bool IsRegistered() const noexcept { return registration_ != 0; }

 private:
  std::uint64_t registration_ = 0;
};
