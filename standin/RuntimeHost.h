// What the host (tests, benchmarks, the demo) sees of the runtime: the load of a component
// library, live-object accounting and allocation-failure injection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ZEBTypes.h"

namespace zeb::standin {

// A component library as the host loaded it.
struct ComponentLibraryLoad {
  void* handle = nullptr;  // dlopen's handle, the caller's to dlclose; null when not opened
  std::string error;       // why it could not be opened
  // The registrations of its bindings that the runtime refused, at this load or at an earlier
  // one of the same library, one line each ("CreateTIEIGreeterGreeter: no class metaclass"):
  // those bindings never answer in this process. The registrations of its modeler key that the
  // client core refused likewise ("the key's registration for PLMPosACI: no memory").
  std::vector<std::string> refused;
  // Refusals, of any library, that memory left without a line of their own (one line says how
  // many): any binding or key registration may be among them.
  std::size_t unrecorded = 0;

  bool Succeeded() const noexcept { return handle && refused.empty(); }
};

// Opens a component library (RTLD_NOW | RTLD_LOCAL), which registers its bindings as it loads,
// and tells which of them the runtime refused. A library that registered bindings stays loaded
// to the end of the process whatever the host closes.
//
//   auto load = zeb::standin::LoadComponentLibrary("libQuorvane.so");
//   if (!load.Succeeded()) ... load.error, load.refused ...
ZEB_PLATFORM_API ComponentLibraryLoad LoadComponentLibrary(const char* path);

enum class LiveKind { Component, Extension, Adapter, ClientCoreObject, AllocatorBlock };

struct LiveRow {
  LiveKind kind;
  std::string className;
  std::int64_t live;
  friend bool operator==(const LiveRow&, const LiveRow&) = default;
};

// Live objects per kind and class, in the manner of a bloat log: components by late type,
// extensions by class, adapters by interface and class, client-core helper objects (attribute
// managers, authorized values, collection walkers) by class, and blocks of the component
// allocator.
class ZEB_PLATFORM_API LiveObjects {
 public:
  // Rows with a nonzero count, sorted by kind then class. Objects that the calling thread made and
  // another thread dropped the last reference to go first, so that they are not counted.
  static std::vector<LiveRow> Snapshot();
  // The rows that grew from before to after, one per line ("adapter PLMIPosCoreObject ... +1"),
  // or an empty text when nothing grew.
  static std::string Growth(const std::vector<LiveRow>& before, const std::vector<LiveRow>& after);
  // A printable table of a snapshot.
  static std::string Table(const std::vector<LiveRow>& rows);

  // Called by the runtime and the client core.
  static void Count(LiveKind kind, const char* className, int delta) noexcept;
};

// Makes the component allocator (and, if asked, the metaclass allocator) fail, and the client
// core's making of an entity's core view: the Nth allocation from now on (1 is the next one),
// once or from then on. Factories then return null, GetCoreEntity E_OUTOFMEMORY.
class ZEB_PLATFORM_API AllocationFaults {
 public:
  enum class Mode { Once, FromThenOn };
  static void FailNth(int n, Mode mode = Mode::Once, bool metaClassesToo = false) noexcept;
  static void Disarm() noexcept;
  // Allocations seen since FailNth, and failures injected.
  static int AllocationsSeen() noexcept;
  static int FailuresInjected() noexcept;
};

// Disarms the injection when it goes out of scope.
class ScopedAllocationFault {
 public:
  explicit ScopedAllocationFault(int n,
                                 AllocationFaults::Mode mode = AllocationFaults::Mode::Once) {
    AllocationFaults::FailNth(n, mode);
  }
  ScopedAllocationFault(const ScopedAllocationFault&) = delete;
  ScopedAllocationFault& operator=(const ScopedAllocationFault&) = delete;
  ~ScopedAllocationFault() { AllocationFaults::Disarm(); }
};

}  // namespace zeb::standin
