// Runtime internals shared by the stand-in's translation units.
#pragma once

#include <mutex>

#include "platform/standin/ZEBComponent.h"

namespace zeb::standin {

// The one lock of the runtime (recursive: factories call back into the runtime).
std::recursive_mutex& RuntimeLock();

// True when the allocation about to be made must fail (AllocationFaults): for the stand-in's
// allocations that are not the component allocator's.
bool InjectAllocationFault() noexcept;

// Stops the process on a broken reference-counting rule.
[[noreturn]] void RuntimeFatal(const char* what) noexcept;

// The metaclass of an interface, made on first use; null when memory cannot be had (a later
// call tries again).
ZEB_PLATFORM_API const ZEBMetaClass* InterfaceMetaClass(const char* name, const IID& iid) noexcept;

}  // namespace zeb::standin

// Defines ClassId and MetaObject of an interface whose id is IID_<Interface>.
#define ZEB_DEFINE_INTERFACE(Interface)                                   \
  const IID& Interface::ClassId() noexcept {                              \
    return IID_##Interface;                                               \
  }                                                                       \
  const ZEBMetaClass* Interface::MetaObject() noexcept {                  \
    return zeb::standin::InterfaceMetaClass(#Interface, IID_##Interface); \
  }
