// What the units of the stand-in's runtime share with each other and with no one else: the state
// that hot paths of one unit read inline from another, and ZEBRuntimeAccess, the one class that
// reaches the private parts of objects, metaclasses and components.
//
// The units, each with its own rules written at its top:
//   Components.cpp          objects' queries, components, extensions, adapters, the runtime lock
//   RuntimeDictionary.cpp   metaclasses and the interface dictionary
//   ReferenceCounts.cpp     the split per-thread reference counts
//   LiveObjects.cpp         the live-object table
//   KeptBlocks.cpp          the component allocator and the blocks each thread keeps
//   AllocationFaults.cpp    the allocation fault simulator
//   ComponentLibraries.cpp  the libraries the dictionary holds code of: pins, refusals, loads
//
// Lock order: the runtime lock, then the live-object table's lock or the counting threads' locks,
// which are taken last and never together.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "standin/RuntimeInternal.h"

struct link_map;

namespace zeb::standin {

// Strings looked up by their text as it stands.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept {
    return std::hash<std::string_view>{}(name);
  }
};

// ---- the allocation fault simulator (AllocationFaults.cpp) ----

// What AllocationFaults armed, and what it saw since.
struct FaultState {
  std::atomic<int> seen{0};
  std::atomic<int> failAt{0};  // 0: disarmed
  std::atomic<bool> persistent{false};
  std::atomic<bool> metaClassesToo{false};
  std::atomic<int> injected{0};
};
extern constinit FaultState gAllocationFaults;

// True when this allocation must fail. Every allocation of the component and metaclass
// allocators asks, so it is inline: disarmed, it costs one load.
inline bool InjectFault(bool metaClass) noexcept {
  FaultState& faults = gAllocationFaults;
  const int failAt = faults.failAt.load();
  if (failAt == 0 || (metaClass && !faults.metaClassesToo.load())) return false;
  const int number = ++faults.seen;
  const bool fail = faults.persistent.load() ? number >= failAt : number == failAt;
  if (fail) ++faults.injected;
  return fail;
}

// ---- the split reference counts (ReferenceCounts.cpp) ----

// An object's count, kept in the storage ZEBBaseUnknown holds for it, in two parts: what the
// thread that made the object counts, and what every other thread counts.
struct SplitCount {
  std::atomic<std::uint32_t> owner{0};  // the counting thread's number; 0 once joined
  std::atomic<std::int32_t> own{0};     // written by that thread only
  std::atomic<std::int64_t> shared{0};  // the count times four, with the flags below
};

// The flags in the low bits of the shared part.
constexpr std::int64_t kJoined = 1;  // the shared part is the whole count
constexpr std::int64_t kQueued = 2;  // pinned and handed to the owning thread
constexpr std::int64_t kUnit = 4;

constexpr std::int64_t CountOf(std::int64_t shared) noexcept {
  return shared >> 2;  // the flags go; negative counts round down to themselves
}

// A thread that has counted: its number and the objects other threads handed to it. Never freed,
// so that a number always finds its thread.
struct CountingThread {
  // Where hand-overs go when the list cannot grow.
  static constexpr std::size_t kSpare = 64;
  struct Spare {
    ZEBBaseUnknown* objects[kSpare];
    std::size_t count = 0;
  };

  explicit CountingThread(std::uint32_t number) noexcept : number(number) {}
  // Under the lock. False when neither the list nor the spare places have room: the object then
  // stays pinned, one reference that is never dropped, rather than the process ending.
  bool HandOver(ZEBBaseUnknown* object) noexcept {
    try {
      handedOver.push_back(object);
      return true;
    } catch (const std::bad_alloc&) {
    }
    if (spare.count == kSpare) return false;
    spare.objects[spare.count++] = object;
    return true;
  }
  // Under the lock: the objects in the spare places, which are empty then.
  Spare TakeSpare() noexcept { return std::exchange(spare, Spare{}); }

  const std::uint32_t number;
  std::mutex lock;
  std::vector<ZEBBaseUnknown*> handedOver;  // under the lock
  Spare spare;                              // under the lock
  bool ended = false;                       // under the lock
  std::atomic<bool> pending{false};         // something is handed over
};

// The calling thread's record and number; null and 0 before its first object and once it ends.
extern constinit ZEB_FAST_THREAD_LOCAL CountingThread* tCountingThread;
extern constinit ZEB_FAST_THREAD_LOCAL std::uint32_t tCountingNumber;

// ---- the interface dictionary (RuntimeDictionary.cpp) ----

// The runtime's record of one (class, interface) binding: the dictionary entry, and the binding
// value that adapters of the binding carry.
class BindingRecord final : public ZEBBaseUnknown {
 public:
  BindingRecord(const ZEBMetaClass* classMeta, ZEBInterfaceFactory factory)
      : classMeta_(classMeta), factory_(factory) {}
  const ZEBMetaClass* ClassMeta() const { return classMeta_; }
  ZEBInterfaceFactory Factory() const { return factory_; }

 private:
  const ZEBMetaClass* classMeta_;
  ZEBInterfaceFactory factory_;
};

// The dictionary's entries of one late type: few, so a search is a scan.
struct LateTypeBindings {
  std::vector<std::pair<IID, BindingRecord*>> entries;
  const BindingRecord* Find(const IID& iid) const noexcept {
    for (const auto& [bound, record] : entries) {
      if (bound == iid) return record;
    }
    return nullptr;
  }
};

// The entries of a late type, made empty on first use and never freed; under the runtime lock.
// May throw std::bad_alloc.
LateTypeBindings& BindingsOfLateType(const char* lateType);
// The entries of a late type, or null when none was ever registered; allocates nothing. Under
// the runtime lock.
const LateTypeBindings* FindBindingsOfLateType(const char* lateType) noexcept;

// ---- the component libraries (ComponentLibraries.cpp) ----

// Where a factory's code lives: its library, and its exported name when it has one. Called
// outside the runtime lock, as the loader takes its own lock here.
struct FactoryOrigin {
  const link_map* library = nullptr;
  const char* name = nullptr;
};
FactoryOrigin OriginOf(ZEBInterfaceFactory factory) noexcept;

// Keeps the library loaded to the end of the process; true when it stays (the main program always
// does). Called outside the runtime lock.
bool Pin(const link_map* library) noexcept;

// Under the runtime lock: keeps a refusal for the host's load of the factory's library.
void RecordRefusal(const FactoryOrigin& origin, const ZEBMetaClass* classMeta,
                   const ZEBMetaClass* interfaceMeta, const char* why) noexcept;

}  // namespace zeb::standin

// The runtime's access to the private parts of objects, metaclasses and components. Each part is
// defined in the unit of its job; what another unit calls on a hot path is defined here. A
// function declared inline here without its body is defined in, and used by, its own unit only.
class ZEBRuntimeAccess {
 public:
  // ---- objects and components (Components.cpp) ----

  static ZEBComponent* ComponentOf(ZEBBaseUnknown* object) noexcept {
    return object ? object->zebPrincipal_ : nullptr;
  }
  static ZEBComponent* ComponentOf(ZEBBaseUnknown* object, ZEBBaseUnknown* second) noexcept {
    ZEBComponent* component = ComponentOf(second);
    return component ? component : ComponentOf(object);
  }
  static void ClearPrincipal(ZEBBaseUnknown& object) noexcept { object.zebPrincipal_ = nullptr; }
  static void SetSelfPrincipal(ZEBComponent& component) noexcept {
    component.zebPrincipal_ = &component;
  }

  // Destroys the extensions, then the principal; from the last release of the component.
  static void DestroyComponent(ZEBComponent& component) noexcept;

  static inline HRESULT QueryComponent(ZEBComponent& component, ZEBBaseUnknown* asked,
                                       const IID& iid, void** oPointer) noexcept;
  [[gnu::noinline]] static HRESULT QueryBinding(ZEBComponent& component, ZEBBaseUnknown* asked,
                                                const IID& iid, void** oPointer) noexcept;
  static inline const zeb::standin::BindingRecord* FindBinding(const ZEBComponent& component,
                                                               const IID& iid) noexcept;
  static inline bool IsLinkedAdapter(const ZEBComponent& component, const IID& iid,
                                     const ZEBBaseUnknown* adapter);
  static inline bool IsExtension(const ZEBComponent& component, const ZEBBaseUnknown* object);
  static inline ZEBBaseUnknown* LinkedAdapter(const ZEBComponent& component, const IID& iid);
  static inline bool SameName(const char* a, const char* b) noexcept;
  static inline ZEBBaseUnknown* FindOrMakeExtension(ZEBComponent& component, const char* className,
                                                    const ZEBMetaClass* classMeta,
                                                    ZEBObjectFactory factory);
  [[gnu::noinline]] static ZEBBaseUnknown* MakeExtension(ZEBComponent& component,
                                                         const char* className,
                                                         const ZEBMetaClass* classMeta,
                                                         ZEBObjectFactory factory);
  static inline const char* KeptName(const char* className);
  static inline bool Link(ZEBComponent& component, const IID& iid, ZEBBaseUnknown* adapter,
                          ZEBBaseUnknown** implementationField);
  static inline bool Unlink(ZEBComponent& component, ZEBBaseUnknown** implementationField);

  // ---- counts (ReferenceCounts.cpp) ----

  // A new object: one reference, counted by the thread that makes it.
  static void StartCount(ZEBBaseUnknown& object) noexcept;

  static bool OwnedHere(const ZEBBaseUnknown& object) noexcept {
    const std::uint32_t thread = zeb::standin::tCountingNumber;
    return thread != 0 && CountIn(object).owner.load(std::memory_order_relaxed) == thread;
  }

  static std::uint32_t AddRefCount(ZEBBaseUnknown& object) noexcept {
    if (OwnedHere(object)) {
      std::atomic<std::int32_t>& own = CountIn(object).own;
      const std::int32_t count = own.load(std::memory_order_relaxed) + 1;
      own.store(count, std::memory_order_relaxed);
      return static_cast<std::uint32_t>(count);
    }
    const std::int64_t shared =
        CountIn(object).shared.fetch_add(zeb::standin::kUnit, std::memory_order_relaxed);
    return static_cast<std::uint32_t>(zeb::standin::CountOf(shared) + 1);
  }

  // Release of an object of its own or of a principal.
  static std::uint32_t ReleaseCount(ZEBBaseUnknown& object) noexcept {
    // First what other threads handed over: the object may be among them.
    if (zeb::standin::CountingThread* thread = zeb::standin::tCountingThread;
        thread && thread->pending.load(std::memory_order_relaxed)) {
      TakeOver(*thread);
    }
    if (OwnedHere(object)) {
      std::atomic<std::int32_t>& own = CountIn(object).own;
      const std::int32_t count = own.load(std::memory_order_relaxed) - 1;
      own.store(count, std::memory_order_relaxed);
      if (count > 0) return static_cast<std::uint32_t>(count);
      return JoinSpent(object);
    }
    return ReleaseShared(object);
  }

  // The count of an object: exact on the owning thread, or when no other thread counts.
  static std::int32_t Count(const ZEBBaseUnknown& object) noexcept;
  // Joins what other threads handed to the calling thread.
  static void TakeOverHere() noexcept;
  // What the ending thread still counts stays where it is; what was handed to it is joined.
  static void EndCounting(zeb::standin::CountingThread& thread) noexcept;

  // ---- live objects (LiveObjects.cpp) ----

  // Makes the row of the objects of a new metaclass's class, by its kind, and keeps it in the
  // metaclass; false when memory cannot be had for it. From the metaclass's constructor.
  static bool MakeCounter(const ZEBMetaClass& meta) noexcept;

  // The counter of the live objects of a metaclass's class, found on its first use and kept in
  // the metaclass.
  static const zeb::standin::LiveCounter& CounterOf(const ZEBMetaClass& meta,
                                                    zeb::standin::LiveKind kind) noexcept {
    const auto* cached = static_cast<const zeb::standin::LiveCounter*>(
        meta.runtime_[kCounterSlot].load(std::memory_order_acquire));
    if (cached && cached->Kind() == kind) return *cached;
    return FindCounter(meta, kind);
  }

 private:
  // What the runtime keeps in a metaclass: the counter of its class's live objects, and the
  // dictionary's entries of its late type.
  static constexpr std::size_t kCounterSlot = 0;
  static constexpr std::size_t kBindingsSlot = 1;

  // The count type the runtime keeps in ZEBBaseUnknown's storage for it; the storage itself
  // stays as libQuorvanePlatform.so.1 was shipped with.
  static_assert(sizeof(zeb::standin::SplitCount) <= sizeof(ZEBBaseUnknown::zebCount_));
  static_assert(alignof(zeb::standin::SplitCount) <= alignof(ZEBBaseUnknown));
  static_assert(std::is_trivially_destructible_v<zeb::standin::SplitCount>);
  static_assert(sizeof(ZEBBaseUnknown) == 4 * sizeof(void*) &&
                alignof(ZEBBaseUnknown) == alignof(void*));

  static zeb::standin::SplitCount& CountIn(ZEBBaseUnknown& object) noexcept {
    return *std::launder(reinterpret_cast<zeb::standin::SplitCount*>(object.zebCount_));
  }
  static const zeb::standin::SplitCount& CountIn(const ZEBBaseUnknown& object) noexcept {
    return *std::launder(reinterpret_cast<const zeb::standin::SplitCount*>(object.zebCount_));
  }

  [[gnu::noinline]] static std::uint32_t JoinSpent(ZEBBaseUnknown& object) noexcept;
  [[gnu::noinline]] static std::uint32_t ReleaseShared(ZEBBaseUnknown& object) noexcept;
  static inline void HandOver(ZEBBaseUnknown& object) noexcept;
  [[gnu::noinline]] static void TakeOver(zeb::standin::CountingThread& thread) noexcept;
  static inline void Join(ZEBBaseUnknown& object) noexcept;
  static inline std::uint32_t Left(ZEBBaseUnknown& object, std::int64_t count) noexcept;
  [[gnu::noinline, gnu::cold]] static std::uint32_t ReleaseLast(ZEBBaseUnknown& object,
                                                                std::int64_t count) noexcept;

  // CounterOf's first use for a metaclass and kind.
  static const zeb::standin::LiveCounter& FindCounter(const ZEBMetaClass& meta,
                                                      zeb::standin::LiveKind kind) noexcept;
};
