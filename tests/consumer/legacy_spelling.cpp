// A program written against the host API's first spellings, platform/standin/X.h, which keep
// compiling through 1.x (with a deprecation warning) and forward to standin/X.h.
#include <cstdio>

#include "platform/standin/ClientCoreHost.h"
#include "platform/standin/RuntimeHost.h"

int main() {
  zeb::standin::ClientCoreSession session;
  std::printf("%s\n", session.CreateSecurityManager() ? "a PLMPosManager component" : "none");
  return 0;
}
