// An embedder's program: loads the security library as the platform does, by its SONAME, opens
// a client-core session, creates one authorization ACI through the administration object and
// prints the model through the inspector.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>

#include "inspect/QuorvaneInspect.h"
#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosCoreSecurityAdmin.h"
#include "standin/ClientCoreHost.h"

namespace {

constexpr int kRead = 1;

int Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return 1;
}

int Run() {
  zeb::standin::ClientCoreSession session;
  const auto admin = ZEBCast<PLMIPosCoreSecurityAdmin>(session.CreateSecurityManager());
  if (!admin) return Fail("the PLMPosManager component answers no PLMIPosCoreSecurityAdmin");
  PLMIPosCoreAuthACI_var aci;
  if (admin->CreateAuthACI("ACI-1", kRead, aci, "Engineering") != S_OK || !aci) {
    return Fail("CreateAuthACI made no authorization ACI");
  }
  ZEBListValZEBBaseUnknown_var entities;
  entities.Append(ZEBCast<ZEBBaseUnknown>(aci));
  std::printf("%s", quorvane::inspect::RenderText(quorvane::inspect::Inspect(entities)).c_str());
  return 0;
}

}  // namespace

int main() {
  // Never closed: the interface dictionary keeps the library's factories.
  void* library = dlopen("libQuorvane.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) return Fail(dlerror());
  link_map* loaded = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &loaded) == 0) std::printf("loaded %s\n", loaded->l_name);
  return Run();
}
