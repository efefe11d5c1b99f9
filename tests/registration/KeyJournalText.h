// What the load and unload tests share: the packages the library's key opens, and the key
// journal read without serials.
#pragma once

#include <iterator>
#include <string>

#include "platform/standin/KeyRegistry.h"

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

}  // namespace quorvane::testing
