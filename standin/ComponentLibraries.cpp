// The libraries whose factories the dictionary holds: pinned on their first registration, so that
// they stay loaded, with the registrations of them that the dictionary refused (and those of
// their modeler key's registrations that the client core refused); and the host's load of a
// component library (LoadComponentLibrary), which reports those refusals.
//
// A library is pinned by opening it again with RTLD_NODELETE and never closing that handle: a
// host's dlclose then leaves its factories, adapters and extensions in place, a second dlopen
// finds it as it was, and its static destructors run when the process ends.
//
// Rules:
// * The records are kept by the library's link map, which stays valid because every library
//   recorded is pinned; a refusal whose library has no record is counted, not lost.
// * The records are under the runtime lock. Finding a factory's library and pinning it take the
//   loader's own lock, so they are called outside the runtime lock, and take it only around the
//   records.
// * It calls on nothing of the other units but the runtime lock; the dictionary calls it to pin
//   and to record refusals.
#include <dlfcn.h>
#include <link.h>

#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "standin/RuntimeAccess.h"

namespace zeb::standin {
namespace {

struct LibraryRecord {
  bool pinned = false;
  std::vector<std::string> refused;
};

struct Libraries {
  std::map<const link_map*, LibraryRecord> records;
  // Refusals of a known library that found no memory to be recorded; every load reports them.
  std::size_t unrecordedRefusals = 0;
};

// Under the runtime lock.
Libraries& TheLibraries() noexcept {
  return Immortal<Libraries>();
}

std::string EntryName(const FactoryOrigin& origin, const ZEBMetaClass* classMeta,
                      const ZEBMetaClass* interfaceMeta) {
  if (origin.name) return origin.name;
  std::string name = classMeta ? classMeta->GetClassName() : "?";
  name += " for ";
  name += interfaceMeta ? interfaceMeta->GetClassName() : "?";
  return name;
}

}  // namespace

FactoryOrigin OriginOf(ZEBInterfaceFactory factory) noexcept {
  Dl_info info{};
  link_map* library = nullptr;
  if (!factory || !dladdr1(reinterpret_cast<const void*>(factory), &info,
                           reinterpret_cast<void**>(&library), RTLD_DL_LINKMAP)) {
    return {};
  }
  return {library, info.dli_sname};
}

bool Pin(const link_map* library) noexcept {
  {
    std::lock_guard guard(RuntimeLock());
    const auto& records = TheLibraries().records;
    auto found = records.find(library);
    if (found != records.end() && found->second.pinned) return true;
  }
  const bool mainProgram = !library->l_name || !*library->l_name;
  // The handle is never closed.
  if (!mainProgram && !dlopen(library->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) {
    return false;
  }
  std::lock_guard guard(RuntimeLock());
  try {
    TheLibraries().records[library].pinned = true;
  } catch (const std::bad_alloc&) {
    // Pinned all the same; its refusals are then counted without their library.
  }
  return true;
}

void RecordRefusal(const FactoryOrigin& origin, const ZEBMetaClass* classMeta,
                   const ZEBMetaClass* interfaceMeta, const char* why) noexcept {
  if (!origin.library) return;  // no factory: there is no library to tell
  Libraries& libraries = TheLibraries();
  try {
    auto found = libraries.records.find(origin.library);
    if (found != libraries.records.end()) {
      found->second.refused.push_back(EntryName(origin, classMeta, interfaceMeta) + ": " + why);
      return;
    }
  } catch (const std::bad_alloc&) {
  }
  ++libraries.unrecordedRefusals;
}

void RecordKeyRefusal(const void* registration, const char* package, const char* why) noexcept {
  Dl_info info{};
  link_map* library = nullptr;
  if (!dladdr1(registration, &info, reinterpret_cast<void**>(&library), RTLD_DL_LINKMAP) ||
      !library) {
    return;  // not in a library: there is no load to tell
  }
  std::lock_guard guard(RuntimeLock());
  Libraries& libraries = TheLibraries();
  auto found = libraries.records.find(library);
  if (found == libraries.records.end()) return;  // no library of components
  try {
    found->second.refused.push_back(std::string("the key's registration for ") +
                                    (package ? package : "") + ": " + why);
  } catch (const std::bad_alloc&) {
    ++libraries.unrecordedRefusals;
  }
}

ComponentLibraryLoad LoadComponentLibrary(const char* path) {
  ComponentLibraryLoad load;
  load.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!load.handle) {
    const char* error = dlerror();
    load.error = error ? error : "the library cannot be opened";
    return load;
  }
  link_map* library = nullptr;
  if (dlinfo(load.handle, RTLD_DI_LINKMAP, &library) != 0) library = nullptr;
  std::lock_guard guard(RuntimeLock());
  const Libraries& libraries = TheLibraries();
  auto found = libraries.records.find(library);
  if (found != libraries.records.end()) load.refused = found->second.refused;
  if (libraries.unrecordedRefusals) {
    load.unrecorded = libraries.unrecordedRefusals;
    load.refused.push_back(std::to_string(libraries.unrecordedRefusals) +
                           " refused registrations of libraries that could not be recorded");
  }
  return load;
}

}  // namespace zeb::standin
