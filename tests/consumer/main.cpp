// An embedder's program: loads the security library as the platform does, by its SONAME, opens
// a client-core session and works on a security entity through the published interfaces.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <string>

#include "platform/PLMIPosCoreObject.h"
#include "platform/standin/ClientCoreHost.h"

int main() {
  // Never closed: the interface dictionary keeps the library's factories.
  void* library = dlopen("libQuorvane.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  link_map* loaded = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &loaded) == 0) std::printf("loaded %s\n", loaded->l_name);

  zeb::standin::ClientCoreSession session;
  ZEBBaseUnknown_var aci =
      session.CreateReference("PLMPosAuthACIRef", {{"V_id", std::string("ACI-1")}});
  PLMIPosCoreObject_var object = ZEBCast<PLMIPosCoreObject>(aci);
  ZEBUnicodeString id;
  if (!object || FAILED(object->GetID(id))) {
    std::fprintf(stderr, "the authorization ACI does not answer PLMIPosCoreObject\n");
    return 1;
  }
  std::printf("authorization ACI %s\n", id.ConvertToChar());
  return 0;
}
