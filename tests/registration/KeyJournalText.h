// What the load and unload tests share: the packages the library's key opens, and the key
// journal read without serials, as it is and as the library's load and unload write it.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "standin/KeyRegistry.h"

namespace quorvane::testing {

// The packages the library's key opens, in the order it registers them.
const char* const kPackages[] = {"PLMPosResourceCore",
                                 "PLMPosProxy",
                                 "PLMPosResource",
                                 "PLMPosApplication",
                                 "PLMPosService",
                                 "PLMPosProjectResourceMngt",
                                 "PLMPosSettings",
                                 "PLMPosSettingsEnvironment",
                                 "PLMPosAbstractTable",
                                 "PLMPosPerson",
                                 "PLMPosProject",
                                 "PLMPosOrganization",
                                 "PLMPosRole",
                                 "PLMPosContext",
                                 "PLMPosBuddyList",
                                 "PLMPosSecurityLevel",
                                 "PLMPosAgreement",
                                 "PLMPosACI",
                                 "PLMPosACIGroup",
                                 "PLMPosAuthACI",
                                 "PLMPosBase",
                                 "PLMPosCondition",
                                 "PLMPosFunctionACI",
                                 "PLMPosFunctionACIGroup",
                                 "PLMPosObject",
                                 "PLMPosContextRole",
                                 "PLMPosContextOrg",
                                 "PLMPosContextProject",
                                 "PLMPosBusinessUnitEmployee",
                                 "PLMPosDepartmentEmployee",
                                 "PLMPosEmployee"};
static_assert(std::size(kPackages) == 31);

// A journal entry without its serial, for readable comparisons.
inline std::string Describe(const zeb::standin::KeyEvent& event) {
  switch (event.kind) {
    case zeb::standin::KeyEvent::Kind::KeyCreated:
      return "key created";
    case zeb::standin::KeyEvent::Kind::Registered:
      return "registered " + event.package;
    case zeb::standin::KeyEvent::Kind::Unregistered:
      return "unregistered " + event.package;
    case zeb::standin::KeyEvent::Kind::KeyTextDestroyed:
      return "key text destroyed";
  }
  return "?";
}

// The journal of one key, as Describe gives its entries.
inline std::vector<std::string> JournalOf(std::uint64_t keySerial) {
  std::vector<std::string> seen;
  for (const zeb::standin::KeyEvent& event : zeb::standin::KeyJournal()) {
    if (event.keySerial == keySerial) seen.push_back(Describe(event));
  }
  return seen;
}

// What the library's load writes in its key's journal: the key, then every package in order.
inline std::vector<std::string> LoadJournal() {
  std::vector<std::string> journal = {"key created"};
  for (const char* package : kPackages) journal.push_back(std::string("registered ") + package);
  return journal;
}

// What its unload adds: every package, last first, then the key.
inline std::vector<std::string> UnloadJournal() {
  std::vector<std::string> journal;
  for (auto package = std::rbegin(kPackages); package != std::rend(kPackages); ++package) {
    journal.push_back(std::string("unregistered ") + *package);
  }
  journal.push_back("key text destroyed");
  return journal;
}

}  // namespace quorvane::testing
