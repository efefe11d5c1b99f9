// The live-object check that every test of the project runs under: a test that ends with more
// live components, extensions, adapters, client-core objects or allocator blocks than it began
// with fails, and the failure names what leaked.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "standin/RuntimeHost.h"

namespace quorvane::testing {

// Records the live objects now; Growth() tells what has been added since.
class LiveObjectCheck {
 public:
  LiveObjectCheck() : before_(zeb::standin::LiveObjects::Snapshot()) {}
  std::string Growth() const {
    return zeb::standin::LiveObjects::Growth(before_, zeb::standin::LiveObjects::Snapshot());
  }
  // Adds a GoogleTest failure naming what leaked, if anything did.
  void ExpectNoGrowth(const char* where) const;

 private:
  std::vector<zeb::standin::LiveRow> before_;
};

// Runs the operation and fails, naming what leaked, when it leaves more live objects than it
// found. What the operation obtains for its caller must be released inside it.
//
//   ExpectReleasesEverything("GetAttributeString", [&] { probe->GetAttributeString(name, text); });
template <class Operation>
void ExpectReleasesEverything(const char* what, Operation&& operation) {
  const LiveObjectCheck check;
  std::forward<Operation>(operation)();
  check.ExpectNoGrowth(what);
}

}  // namespace quorvane::testing
