// Modeler keys: the access rights of a modeler on the client core.
//
// A key is a text that ZEBPLMClientCoreKeyCreation hands out. It opens the entities of a
// package while a ZEBPLMClientCoreKeyRegistration of (package, key) lives. Attribute managers,
// collection managers, entity view lookups and creation services refuse a key that is not
// registered for the package of the entity (or type) they are given: they return an error code
// or null and read or write nothing. A key is never printed or logged.
//
// What a key opens belongs to one registration. A core entity (GetCoreEntity), an attribute
// manager or a collection manager is opened through a registration of (package, key) that lives
// when it is obtained or made, and is closed for good when that registration is destroyed: every
// call through it then fails with E_ACCESSDENIED and reads or writes nothing, even once the key is
// registered again. A new registration opens new core entities and managers.
//
// Several registrations of one (package, key) may live at once. What is opened while they do
// belongs to the oldest of them, and closes with that one only: destroying a younger
// registration closes nothing it did not open, and destroying the oldest closes what it opened
// although the key still opens the package through the others (asked again, the key then gives
// a new core entity, opened through the oldest registration left).
#pragma once

#include <cstdint>

#include "platform/ZEBString.h"

// A new key, never handed out before; an empty text, which opens nothing, when the client core
// has no memory to make one.
ZEB_PLATFORM_API ZEBUnicodeString ZEBPLMClientCoreKeyCreation() noexcept;

class ZEB_PLATFORM_API ZEBPLMClientCoreKeyRegistration {
 public:
  // Registers the key for the package while this object lives. A key that the client core did
  // not create, or an empty package name, registers nothing; so does a registration for which
  // memory cannot be had. Destroying it closes what it opened (see above), on any thread. Never
  // throws: registrations are made while libraries load.
  ZEBPLMClientCoreKeyRegistration(const char* packageName, const ZEBUnicodeString& key) noexcept;
  ZEBPLMClientCoreKeyRegistration(const ZEBPLMClientCoreKeyRegistration&) = delete;
  ZEBPLMClientCoreKeyRegistration& operator=(const ZEBPLMClientCoreKeyRegistration&) = delete;
  ~ZEBPLMClientCoreKeyRegistration();

  bool IsRegistered() const noexcept { return registration_ != 0; }

 private:
  std::uint64_t registration_ = 0;
};
