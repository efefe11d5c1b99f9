// The component runtime of the stand-in platform. Its rules are stated in
// platform/ZEBComponentRuntime.h.
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "standin/RuntimeHost.h"
#include "standin/RuntimeInternal.h"

const IID IID_ZEBBaseUnknown = {
    0x3f1c2a70, 0x5b2e, 0x4d71, {0x9a, 0x10, 0x2e, 0x6b, 0x40, 0x8c, 0x11, 0x01}};
const CLSID CLSID_ZEBBaseUnknown = {
    0x3f1c2a71, 0x5b2e, 0x4d71, {0x9a, 0x10, 0x2e, 0x6b, 0x40, 0x8c, 0x11, 0x01}};

namespace zeb::standin {
namespace {

// A count far from zero, set while a component is destroyed.
constexpr std::int32_t kStabilisedCount = 1 << 30;

// Strings looked up by their text as it stands.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept {
    return std::hash<std::string_view>{}(name);
  }
};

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

struct LateTypeBindings {
  std::vector<std::pair<IID, BindingRecord*>> entries;
  const BindingRecord* Find(const IID& iid) const noexcept {
    for (const auto& [bound, record] : entries) {
      if (bound == iid) return record;
    }
    return nullptr;
  }
};

// A library whose factories were given to the dictionary: kept loaded once pinned, with the
// registrations of it that were refused, for the host's load to report.
struct LibraryRecord {
  bool pinned = false;
  std::vector<std::string> refused;
};

struct Registry {
  std::unordered_map<std::string, const ZEBMetaClass*> classMetas;
  std::unordered_map<std::string, const ZEBMetaClass*> interfaceMetas;
  // The names of the extension classes that components were given, to the end of the process.
  std::unordered_set<std::string, NameHash, std::equal_to<>> extensionNames;
  // Every block of the metaclass allocator, so that metaclasses stay reachable to the end.
  std::vector<void*> metaBlocks;
  std::deque<BindingRecord> bindings;  // stable addresses, never freed
  // The dictionary: per late type, its (interface, binding) entries. Tables are never freed, so
  // that the metaclass of a late type keeps a pointer to its own; they are few entries each.
  std::unordered_map<std::string, LateTypeBindings, NameHash, std::equal_to<>> dictionary;
  // By the library's link map, which stays valid: every library recorded here is pinned.
  std::map<const link_map*, LibraryRecord> libraries;
  // Refusals of a known library that found no memory to be recorded; every load reports them.
  std::size_t unrecordedRefusals = 0;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // lives to the end of the process
  return *registry;
}

struct LiveTable {
  std::mutex lock;
  // Per kind, then per class; the counters live to the end of the process.
  std::map<LiveKind, std::map<std::string, const LiveCounter*, std::less<>>> rows;
  std::uint32_t rowCount = 0;
  std::vector<LiveTallies*> threads;  // of the threads that have counted and not ended
  // By row: what the threads that ended had counted, and what was counted after a thread's end.
  std::vector<std::int64_t> ended;

  std::int64_t Live(std::uint32_t row) const noexcept {
    std::int64_t live = row < ended.size() ? ended[row] : 0;
    for (const LiveTallies* tallies : threads) live += tallies->Of(row);
    return live;
  }
  // Under the lock.
  std::int64_t& Ended(std::uint32_t row) noexcept {
    try {
      if (ended.size() <= row) ended.resize(rowCount);
    } catch (const std::bad_alloc&) {
      RuntimeFatal("no memory for the live-object table");
    }
    return ended[row];
  }
};

LiveTable& TheLiveTable() {
  static LiveTable* table = new LiveTable;
  return *table;
}

ZEB_FAST_THREAD_LOCAL bool tTalliesEnded = false;

// Hands the thread's tallies over to the table when the thread ends.
void RetireTallies() noexcept {
  LiveTallies* tallies = std::exchange(tLiveTallies, nullptr);
  tTalliesEnded = true;
  if (!tallies) return;
  LiveTable& table = TheLiveTable();
  {
    std::lock_guard guard(table.lock);
    for (std::uint32_t row = 0; row < table.rowCount; ++row) {
      if (const std::int64_t live = tallies->Of(row)) table.Ended(row) += live;
    }
    std::erase(table.threads, tallies);
  }
  delete tallies;
}
thread_local AtThreadEnd<&RetireTallies> tRetirement;

// The calling thread's tallies, made on its first count; null once the thread is ending.
LiveTallies* ThisThreadTallies() noexcept {
  if (LiveTallies* tallies = tLiveTallies) return tallies;
  if (tTalliesEnded) return nullptr;
  auto* tallies = new (std::nothrow) LiveTallies;
  if (!tallies) RuntimeFatal("no memory for the live-object table");
  LiveTable& table = TheLiveTable();
  {
    std::lock_guard guard(table.lock);
    try {
      table.threads.push_back(tallies);
    } catch (const std::bad_alloc&) {
      RuntimeFatal("no memory for the live-object table");
    }
  }
  tLiveTallies = tallies;
  tRetirement.Arm();  // its end comes with the thread's
  return tallies;
}

struct FaultState {
  std::atomic<int> seen{0};
  std::atomic<int> failAt{0};  // 0: disarmed
  std::atomic<bool> persistent{false};
  std::atomic<bool> metaClassesToo{false};
  std::atomic<int> injected{0};
};

FaultState& Faults() {
  static FaultState state;
  return state;
}

// True when this allocation must fail.
bool InjectFault(bool metaClass) noexcept {
  FaultState& faults = Faults();
  const int failAt = faults.failAt.load();
  if (failAt == 0 || (metaClass && !faults.metaClassesToo.load())) return false;
  const int number = ++faults.seen;
  const bool fail = faults.persistent.load() ? number >= failAt : number == failAt;
  if (fail) ++faults.injected;
  return fail;
}

}  // namespace

bool InjectAllocationFault() noexcept {
  return InjectFault(false);
}

namespace {

// The ids under which every object answers with its component's principal.
bool IsBaseInterface(const IID& iid) noexcept {
  return iid == IID_ZEBBaseUnknown || iid == CLSID_ZEBBaseUnknown;
}

const char* KindName(LiveKind kind) {
  switch (kind) {
    case LiveKind::Component:
      return "component";
    case LiveKind::Extension:
      return "extension";
    case LiveKind::Adapter:
      return "adapter";
    case LiveKind::ClientCoreObject:
      return "client-core object";
    case LiveKind::AllocatorBlock:
      return "allocator block";
  }
  return "?";
}

std::string AdapterName(const ZEBMetaClass* adapterMeta) {
  std::string name = adapterMeta->GetClassName();
  if (const ZEBMetaClass* implementation = adapterMeta->GetImplementationMetaClass()) {
    name += " on ";
    name += implementation->GetClassName();
  }
  return name;
}

}  // namespace

std::recursive_mutex& RuntimeLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

void RuntimeFatal(const char* what) noexcept {
  std::fprintf(stderr, "component runtime: %s\n", what);
  std::abort();
}

const ZEBMetaClass* InterfaceMetaClass(const char* name, const IID& iid) noexcept {
  std::lock_guard guard(RuntimeLock());
  Registry& registry = TheRegistry();
  try {
    auto found = registry.interfaceMetas.find(name);
    if (found != registry.interfaceMetas.end()) return found->second;
    auto* meta = new ZEBMetaClass(name, TypeOfClass_Interface, ZEBBaseUnknown::MetaObject(), "",
                                  "ZEBPlatform", &iid);
    if (meta) registry.interfaceMetas.emplace(name, meta);
    return meta;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

// ---- counting threads ----
//
// An object's count is kept in two parts (SplitCount, in the storage ZEBBaseUnknown holds for it):
// the thread that made it counts in its own part with plain loads and stores, every other thread in
// the shared part with atomic operations. The shared part alone may go below zero, when another
// thread releases a reference the owning thread counted; the sum is what counts. When the own part
// is spent the owning thread joins the two (one compare-and-swap) and the object is counted in the
// shared part from then on. When another thread takes the shared part below zero it cannot know the
// sum, so it pins the object (one reference in the shared part, flag kQueued) and hands it to the
// owning thread, which joins the two parts on its next release, or at once when that thread has
// ended.

// An object's count, in the storage ZEBBaseUnknown keeps for it.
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
  explicit CountingThread(std::uint32_t number) noexcept : number(number) {}
  const std::uint32_t number;
  std::mutex lock;
  std::vector<ZEBBaseUnknown*> handedOver;  // under the lock
  bool ended = false;                       // under the lock
  std::atomic<bool> pending{false};         // handedOver is not empty
};

struct CountingThreads {
  std::mutex lock;
  std::vector<CountingThread*> byNumber;  // number n at n - 1
};

CountingThreads& TheCountingThreads() {
  static CountingThreads* threads = new CountingThreads;  // lives to the end of the process
  return *threads;
}

constinit ZEB_FAST_THREAD_LOCAL CountingThread* tCountingThread = nullptr;
constinit ZEB_FAST_THREAD_LOCAL std::uint32_t tCountingNumber = 0;  // 0: owns nothing
constinit ZEB_FAST_THREAD_LOCAL bool tCountingEnded = false;

CountingThread* CountingThreadOf(std::uint32_t number) noexcept {
  CountingThreads& threads = TheCountingThreads();
  std::lock_guard guard(threads.lock);
  return number != 0 && number <= threads.byNumber.size() ? threads.byNumber[number - 1] : nullptr;
}

// The hand-over of what the thread still owns, when it ends.
void EndCounting() noexcept;
thread_local AtThreadEnd<&EndCounting> tCountingEnd;

// The calling thread's number, given on its first object; 0 when it cannot own objects (no memory
// for its record, or it is ending).
std::uint32_t ThisCountingThread() noexcept {
  if (tCountingNumber != 0 || tCountingEnded) return tCountingNumber;
  CountingThreads& threads = TheCountingThreads();
  CountingThread* thread = nullptr;
  {
    std::lock_guard guard(threads.lock);
    try {
      threads.byNumber.reserve(threads.byNumber.size() + 1);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    thread =
        new (std::nothrow) CountingThread(static_cast<std::uint32_t>(threads.byNumber.size() + 1));
    if (!thread) return 0;
    threads.byNumber.push_back(thread);
  }
  tCountingThread = thread;
  tCountingNumber = thread->number;
  tCountingEnd.Arm();  // its end comes with the thread's
  return tCountingNumber;
}

}  // namespace

}  // namespace zeb::standin

using zeb::standin::LiveKind;
using zeb::standin::LiveObjects;
using zeb::standin::RuntimeFatal;
using zeb::standin::RuntimeLock;
using zeb::standin::TheRegistry;

// The runtime's access to the private parts of objects and components.
class ZEBRuntimeAccess {
 public:
  static ZEBComponent* ComponentOf(ZEBBaseUnknown* object) noexcept {
    return object ? object->zebPrincipal_ : nullptr;
  }
  static ZEBComponent* ComponentOf(ZEBBaseUnknown* object, ZEBBaseUnknown* second) noexcept {
    ZEBComponent* component = ComponentOf(second);
    return component ? component : ComponentOf(object);
  }

  // A new object: one reference, counted by the thread that makes it.
  static void StartCount(ZEBBaseUnknown& object) noexcept {
    auto* count = ::new (static_cast<void*>(object.zebCount_)) zeb::standin::SplitCount;
    if (const std::uint32_t thread = zeb::standin::ThisCountingThread()) {
      count->owner.store(thread, std::memory_order_relaxed);
      count->own.store(1, std::memory_order_relaxed);
    } else {
      count->shared.store(zeb::standin::kUnit | zeb::standin::kJoined, std::memory_order_relaxed);
    }
  }

  static bool OwnedHere(const ZEBBaseUnknown& object) noexcept {
    const std::uint32_t thread = zeb::standin::tCountingNumber;
    return thread != 0 && CountIn(object).owner.load(std::memory_order_relaxed) == thread;
  }

  static std::uint32_t AddRefCount(ZEBBaseUnknown& object) noexcept {
    zeb::standin::SplitCount& count = CountIn(object);
    if (OwnedHere(object)) {
      const std::int32_t own = count.own.load(std::memory_order_relaxed) + 1;
      count.own.store(own, std::memory_order_relaxed);
      return static_cast<std::uint32_t>(own);
    }
    const std::int64_t shared =
        count.shared.fetch_add(zeb::standin::kUnit, std::memory_order_relaxed);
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
      zeb::standin::SplitCount& count = CountIn(object);
      const std::int32_t own = count.own.load(std::memory_order_relaxed) - 1;
      count.own.store(own, std::memory_order_relaxed);
      if (own > 0) return static_cast<std::uint32_t>(own);
      return JoinSpent(object);
    }
    return ReleaseShared(object);
  }

  // The count of an object: exact on the owning thread, or when no other thread counts.
  static std::int32_t Count(const ZEBBaseUnknown& object) noexcept {
    const zeb::standin::SplitCount& count = CountIn(object);
    return static_cast<std::int32_t>(
        count.own.load(std::memory_order_relaxed) +
        zeb::standin::CountOf(count.shared.load(std::memory_order_acquire)));
  }

  // The owning thread spent its part: the shared part is the whole count from now on.
  [[gnu::noinline]] static std::uint32_t JoinSpent(ZEBBaseUnknown& object) noexcept {
    zeb::standin::SplitCount& count = CountIn(object);
    count.owner.store(0, std::memory_order_relaxed);
    const std::int64_t shared =
        count.shared.fetch_or(zeb::standin::kJoined, std::memory_order_acq_rel) |
        zeb::standin::kJoined;
    return Left(object, zeb::standin::CountOf(shared));
  }

  // A release on a thread that does not own the object.
  [[gnu::noinline]] static std::uint32_t ReleaseShared(ZEBBaseUnknown& object) noexcept {
    using namespace zeb::standin;
    SplitCount& count = CountIn(object);
    std::int64_t shared = count.shared.load(std::memory_order_relaxed);
    for (;;) {
      std::int64_t next = shared - kUnit;
      const bool handOver = !(shared & (kJoined | kQueued)) && CountOf(next) < 0;
      // The pin makes up for the release: the owning thread learns the sum.
      if (handOver) next = shared | kQueued;
      if (count.shared.compare_exchange_weak(shared, next, std::memory_order_acq_rel,
                                             std::memory_order_relaxed)) {
        if (handOver) {
          HandOver(object);
          return 0;
        }
        if (next & kJoined) return Left(object, CountOf(next));
        return static_cast<std::uint32_t>(CountOf(next));
      }
    }
  }

  // Gives a pinned object to the thread that owns it, or joins its count at once when that thread
  // has ended.
  static void HandOver(ZEBBaseUnknown& object) noexcept {
    using namespace zeb::standin;
    CountingThread* owner = CountingThreadOf(CountIn(object).owner.load(std::memory_order_relaxed));
    if (!owner) RuntimeFatal("the count of an object handed to no thread");
    {
      std::lock_guard guard(owner->lock);
      if (!owner->ended) {
        try {
          owner->handedOver.push_back(&object);
        } catch (const std::bad_alloc&) {
          RuntimeFatal("no memory to hand an object's count over");
        }
        owner->pending.store(true, std::memory_order_release);
        return;
      }
    }
    Join(object);  // the thread's end came first: its part is settled and visible
  }

  // The objects other threads handed to this one, joined.
  [[gnu::noinline]] static void TakeOver(zeb::standin::CountingThread& thread) noexcept {
    std::vector<ZEBBaseUnknown*> objects;
    {
      std::lock_guard guard(thread.lock);
      objects.swap(thread.handedOver);
      thread.pending.store(false, std::memory_order_relaxed);
    }
    for (ZEBBaseUnknown* object : objects) Join(*object);
  }

  // Joins the two parts of a pinned object's count and drops the pin.
  static void Join(ZEBBaseUnknown& object) noexcept {
    using namespace zeb::standin;
    SplitCount& count = CountIn(object);
    const std::int32_t own = count.own.exchange(0, std::memory_order_relaxed);
    count.owner.store(0, std::memory_order_relaxed);
    std::int64_t shared = count.shared.load(std::memory_order_relaxed);
    std::int64_t next = 0;
    do {
      // Joined already when the owning thread spent its part meanwhile (its own part is 0 then).
      next = (CountOf(shared) + own - 1) * kUnit + kJoined;
    } while (!count.shared.compare_exchange_weak(shared, next, std::memory_order_acq_rel,
                                                 std::memory_order_relaxed));
    Left(object, CountOf(next));
  }

  // What a joined count has left: the object goes at zero.
  static std::uint32_t Left(ZEBBaseUnknown& object, std::int64_t count) noexcept {
    if (count > 0) return static_cast<std::uint32_t>(count);
    return ReleaseLast(object, count);
  }

  // Out of the way of every other release.
  [[gnu::noinline, gnu::cold]] static std::uint32_t ReleaseLast(ZEBBaseUnknown& object,
                                                                std::int64_t count) noexcept {
    if (count < 0) RuntimeFatal("Release of an object whose count is already zero");
    CountIn(object).shared.store(
        std::int64_t{zeb::standin::kStabilisedCount} * zeb::standin::kUnit + zeb::standin::kJoined,
        std::memory_order_relaxed);
    if (object.zebPrincipal_) {
      DestroyComponent(*object.zebPrincipal_);
    } else {
      delete &object;
    }
    return 0;
  }

  // What the ending thread still counts stays where it is; what was handed to it is joined.
  static void EndCounting(zeb::standin::CountingThread& thread) noexcept {
    std::vector<ZEBBaseUnknown*> objects;
    {
      std::lock_guard guard(thread.lock);
      thread.ended = true;
      objects.swap(thread.handedOver);
      thread.pending.store(false, std::memory_order_relaxed);
    }
    for (ZEBBaseUnknown* object : objects) Join(*object);
  }
  // Joins what other threads handed to the calling thread.
  static void TakeOverHere() noexcept {
    if (zeb::standin::CountingThread* thread = zeb::standin::tCountingThread;
        thread && thread->pending.load(std::memory_order_acquire)) {
      TakeOver(*thread);
    }
  }

  static void DestroyComponent(ZEBComponent& component) noexcept {
    ZEBComponent::Extensions extensions = [&] {
      std::lock_guard guard(RuntimeLock());
      return ZEBComponent::Extensions(std::move(component.extensions_));
    }();
    // Extensions go first, while the principal they extend is whole; the last made goes first.
    for (std::size_t left = extensions.size(); left > 0; --left) {
      extensions[left - 1].counter->Add(-1);
      delete extensions[left - 1].object;
    }
    delete static_cast<ZEBBaseUnknown*>(&component);
  }

  static HRESULT QueryComponent(ZEBComponent& component, ZEBBaseUnknown* asked, const IID& iid,
                                void** oPointer) noexcept {
    *oPointer = nullptr;
    ZEBBaseUnknown* principal = &component;
    // The principal and its own interfaces are fixed for the component's life: no lock.
    if (zeb::standin::IsBaseInterface(iid)) {
      AddRefCount(*principal);
      *oPointer = principal;
      return S_OK;
    }
    if (ZEBBaseUnknown* own = component.FindOwnInterface(iid)) {
      AddRefCount(*principal);
      *oPointer = own;
      return S_OK;
    }
    return QueryBinding(component, asked, iid, oPointer);
  }

  // The dictionary's part of a query, under the lock.
  [[gnu::noinline]] static HRESULT QueryBinding(ZEBComponent& component, ZEBBaseUnknown* asked,
                                                const IID& iid, void** oPointer) noexcept {
    ZEBBaseUnknown* principal = &component;
    std::lock_guard guard(RuntimeLock());
    const zeb::standin::BindingRecord* binding = FindBinding(component, iid);
    if (!binding) return E_NOINTERFACE;
    ZEBBaseUnknown* answer = binding->Factory()(asked, principal);
    if (!answer) return E_OUTOFMEMORY;
    if (!IsLinkedAdapter(component, iid, answer) && !IsExtension(component, answer)) {
      delete answer;  // an adapter whose extension could not be made
      return E_OUTOFMEMORY;
    }
    answer->AddRef();
    *oPointer = answer;
    return S_OK;
  }

  // The binding of the component's late type for the interface, or null; under the lock. The
  // late type's table is found by its text once and kept in its metaclass.
  static const zeb::standin::BindingRecord* FindBinding(const ZEBComponent& component,
                                                        const IID& iid) noexcept {
    const ZEBMetaClass& meta = *component.meta_;
    auto* table = static_cast<const zeb::standin::LateTypeBindings*>(
        meta.runtime_[kBindingsSlot].load(std::memory_order_relaxed));
    if (!table) {
      try {
        table = &TheRegistry().dictionary[meta.GetLateType()];
      } catch (const std::bad_alloc&) {
        return nullptr;  // nothing is bound to a late type without a table
      }
      meta.runtime_[kBindingsSlot].store(table, std::memory_order_relaxed);
    }
    return table->Find(iid);
  }

  static bool IsLinkedAdapter(const ZEBComponent& component, const IID& iid,
                              const ZEBBaseUnknown* adapter) {
    return std::any_of(
        component.adapters_.begin(), component.adapters_.end(),
        [&](const auto& link) { return link.iid == iid && link.adapter == adapter; });
  }
  static bool IsExtension(const ZEBComponent& component, const ZEBBaseUnknown* object) {
    return std::any_of(component.extensions_.begin(), component.extensions_.end(),
                       [&](const auto& extension) { return extension.object == object; });
  }

  static ZEBBaseUnknown* LinkedAdapter(const ZEBComponent& component, const IID& iid) {
    for (const auto& link : component.adapters_) {
      if (link.iid == iid) return link.adapter;
    }
    return nullptr;
  }

  // Class names are nearly always the very text of the class's metaclass.
  static bool SameName(const char* a, const char* b) noexcept {
    return a == b || std::strcmp(a, b) == 0;
  }

  // classMeta, when given, is the class's metaclass, whose name is className.
  static ZEBBaseUnknown* FindOrMakeExtension(ZEBComponent& component, const char* className,
                                             const ZEBMetaClass* classMeta,
                                             ZEBObjectFactory factory) {
    for (const auto& extension : component.extensions_) {
      if (SameName(extension.className, className)) {
        return extension.object;
      }
    }
    component.extensions_.reserve(component.extensions_.size() + 1);  // may throw: nothing made
    // The metaclass lives to the end of the process, and keeps the class's counter.
    const char* name = classMeta ? classMeta->GetClassName() : KeptName(className);  // likewise
    const zeb::standin::LiveCounter& counter =
        classMeta ? CounterOf(*classMeta, LiveKind::Extension)
                  : zeb::standin::LiveCounterOf(LiveKind::Extension, className);
    ZEBBaseUnknown* object = factory();
    if (!object) return nullptr;
    object->zebPrincipal_ = &component;
    component.extensions_.push_back({name, object, &counter});
    counter.Add(+1);
    return object;
  }

  // The runtime's copy of a class name, made once per name; under the lock. May throw
  // std::bad_alloc.
  static const char* KeptName(const char* className) {
    auto& names = TheRegistry().extensionNames;
    auto found = names.find(std::string_view(className));
    if (found == names.end()) found = names.emplace(className).first;
    return found->c_str();
  }

  static bool Link(ZEBComponent& component, const IID& iid, ZEBBaseUnknown* adapter,
                   ZEBBaseUnknown** implementationField) {
    if (LinkedAdapter(component, iid)) return false;
    component.adapters_.push_back({iid, adapter, implementationField});
    adapter->zebPrincipal_ = &component;
    return true;
  }

  // Unlinks the adapter whose implementation field is at that address; true when it was linked.
  static bool Unlink(ZEBComponent& component, ZEBBaseUnknown** implementationField) {
    auto& links = component.adapters_;
    auto found = std::find_if(links.begin(), links.end(), [&](const auto& link) {
      return link.implementationField == implementationField;
    });
    if (found == links.end()) return false;
    links.erase(found);
    return true;
  }

  // The counter of the live objects of a metaclass's class, found on its first use and kept in
  // the metaclass.
  static const zeb::standin::LiveCounter& CounterOf(const ZEBMetaClass& meta,
                                                    LiveKind kind) noexcept {
    const auto* cached = static_cast<const zeb::standin::LiveCounter*>(
        meta.runtime_[kCounterSlot].load(std::memory_order_acquire));
    if (cached && cached->Kind() == kind) return *cached;
    const zeb::standin::LiveCounter* counter = nullptr;
    if (kind == LiveKind::Adapter) {
      try {
        counter = &zeb::standin::LiveCounterOf(kind, zeb::standin::AdapterName(&meta).c_str());
      } catch (const std::bad_alloc&) {
        RuntimeFatal("no memory for the live-object table");
      }
    } else {
      counter = &zeb::standin::LiveCounterOf(kind, meta.GetClassName());
    }
    const void* none = nullptr;
    meta.runtime_[kCounterSlot].compare_exchange_strong(none, counter, std::memory_order_acq_rel);
    return *counter;
  }

  static void ClearPrincipal(ZEBBaseUnknown& object) noexcept { object.zebPrincipal_ = nullptr; }
  static void SetSelfPrincipal(ZEBComponent& component) noexcept {
    component.zebPrincipal_ = &component;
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
};

// ---- ZEBBaseUnknown ----

HRESULT ZEBBaseUnknown::QueryInterface(const IID& iid, void** oPointer) {
  if (!oPointer) return E_POINTER;
  *oPointer = nullptr;
  if (zebPrincipal_) return ZEBRuntimeAccess::QueryComponent(*zebPrincipal_, this, iid, oPointer);
  if (zeb::standin::IsBaseInterface(iid)) {
    ZEBRuntimeAccess::AddRefCount(*this);
    *oPointer = this;
    return S_OK;
  }
  return E_NOINTERFACE;
}

ZEBBaseUnknown::ZEBBaseUnknown() noexcept {
  ZEBRuntimeAccess::StartCount(*this);
}

namespace zeb::standin {
namespace {
void EndCounting() noexcept {
  CountingThread* thread = std::exchange(tCountingThread, nullptr);
  tCountingNumber = 0;
  tCountingEnded = true;
  if (thread) ZEBRuntimeAccess::EndCounting(*thread);
}
}  // namespace
}  // namespace zeb::standin

std::uint32_t ZEBBaseUnknown::AddRef() {
  ZEBBaseUnknown* counted = zebPrincipal_ ? zebPrincipal_ : this;
  return ZEBRuntimeAccess::AddRefCount(*counted);
}

std::uint32_t ZEBBaseUnknown::Release() {
  ZEBBaseUnknown* counted = zebPrincipal_ ? zebPrincipal_ : this;
  return ZEBRuntimeAccess::ReleaseCount(*counted);
}

ZEBBaseUnknown::~ZEBBaseUnknown() = default;

const ZEBMetaClass* ZEBBaseUnknown::GetMetaObject() const {
  return MetaObject();
}

const char* ZEBBaseUnknown::IsA() const {
  const ZEBMetaClass* meta = GetMetaObject();
  return meta ? meta->GetClassName() : "";
}

int ZEBBaseUnknown::IsAKindOf(const char* className) const {
  const ZEBMetaClass* meta = GetMetaObject();
  return meta ? meta->IsAKindOf(className) : 0;
}

const ZEBMetaClass* ZEBBaseUnknown::MetaObject() noexcept {
  static const ZEBMetaClass* meta = [] {
    void* block = std::malloc(sizeof(ZEBMetaClass));  // never freed, never counted
    return block ? ::new (block) ZEBMetaClass("ZEBBaseUnknown", TypeOfClass_Interface, nullptr, "",
                                              "ZEBPlatform", &IID_ZEBBaseUnknown)
                 : nullptr;
  }();
  return meta;
}

namespace zeb::standin {
namespace {

// The small blocks of the component allocator that this thread freed, by size, kept for its next
// allocations: the adapters that every walk makes and drops come back at once, and the heap's
// own caches are not swept for them. Under AddressSanitizer a kept block is poisoned, so that a
// use after its release is still reported.
#if defined(__SANITIZE_ADDRESS__)
#define ZEB_POISONED_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEB_POISONED_BLOCKS 1
#endif
#endif
#if defined(ZEB_POISONED_BLOCKS)
extern "C" void __asan_poison_memory_region(const volatile void* address, std::size_t size);
extern "C" void __asan_unpoison_memory_region(const volatile void* address, std::size_t size);
void Poison(void* block, std::size_t size) noexcept {
  __asan_poison_memory_region(block, size);
}
void Unpoison(void* block, std::size_t size) noexcept {
  __asan_unpoison_memory_region(block, size);
}
#else
void Poison(void*, std::size_t) noexcept {}
void Unpoison(void*, std::size_t) noexcept {}
#endif
// By the usable size the heap gives a block, which may be larger than the size asked for.
constexpr std::size_t kBlockClasses = 15;  // usable sizes 24, 32, ..., 136 bytes
constexpr std::size_t kClassStep = 8;
constexpr std::size_t kClassesTried = 3;  // a request takes a block of up to 16 bytes more
constexpr std::size_t kKeptBytes = std::size_t{8} << 20;

// The kept blocks of one size class: their addresses side by side, so that taking one reads none
// of the blocks (a chain through the blocks themselves would wait on each cold block in turn).
struct KeptStack {
  void** slots;
  std::size_t count;
  std::size_t capacity;

  bool Push(void* block) noexcept {
    if (count == capacity) {
      const std::size_t grown = capacity ? 2 * capacity : 64;
      void* moved = std::realloc(static_cast<void*>(slots), grown * sizeof(void*));
      if (!moved) return false;
      slots = static_cast<void**>(moved);
      capacity = grown;
    }
    slots[count++] = block;
    return true;
  }
  // The block taken last is the next one given; the one after it is asked for, to be written.
  void* Pop() noexcept {
    if (count == 0) return nullptr;
    void* block = slots[--count];
    if (count > 0) __builtin_prefetch(slots[count - 1], 1);
    return block;
  }
};

struct ThreadBlocks {
  KeptStack kept[kBlockClasses] = {};
  std::size_t bytes = 0;
};
constinit ZEB_FAST_THREAD_LOCAL ThreadBlocks tBlocks;
constinit ZEB_FAST_THREAD_LOCAL bool tBlocksEnded = false;

// The class whose blocks hold at least size bytes, or kBlockClasses for a larger size.
constexpr std::size_t ClassFor(std::size_t size) noexcept {
  return size <= 24 ? 0 : (size - 24 + kClassStep - 1) / kClassStep;
}
constexpr std::size_t UsableOf(std::size_t blockClass) noexcept {
  return 24 + kClassStep * blockClass;
}

// Frees what the thread kept when it ends; its later blocks go back to the heap at once.
void FreeKeptBlocks() noexcept {
  tBlocksEnded = true;
  KeptBlocks::GiveBack();
  for (KeptStack& kept : tBlocks.kept) {
    std::free(static_cast<void*>(kept.slots));
    kept = KeptStack{};
  }
}
thread_local AtThreadEnd<&FreeKeptBlocks> tBlocksEnd;

}  // namespace

void KeptBlocks::GiveBack() noexcept {
  for (std::size_t blockClass = 0; blockClass < kBlockClasses; ++blockClass) {
    KeptStack& kept = tBlocks.kept[blockClass];
    while (void* block = kept.Pop()) {
      Unpoison(block, UsableOf(blockClass));
      std::free(block);
    }
  }
  tBlocks.bytes = 0;
}

void* KeptBlocks::Take(std::size_t size) noexcept {
  const std::size_t first = ClassFor(size);
  for (std::size_t blockClass = first;
       blockClass < kBlockClasses && blockClass < first + kClassesTried; ++blockClass) {
    void* block = tBlocks.kept[blockClass].Pop();
    if (!block) continue;
    Unpoison(block, UsableOf(blockClass));
    tBlocks.bytes -= UsableOf(blockClass);
    return block;
  }
  return nullptr;
}

bool KeptBlocks::Keep(void* block) noexcept {
  if (tBlocksEnded) return false;
  // The heap's own size for the block: it holds any request of the largest class it covers.
  const std::size_t usable = malloc_usable_size(block);
  if (usable < UsableOf(0)) return false;
  const std::size_t blockClass = (usable - UsableOf(0)) / kClassStep;
  const std::size_t size = UsableOf(blockClass);
  if (blockClass >= kBlockClasses || tBlocks.bytes + size > kKeptBytes) return false;
  if (tBlocks.bytes == 0) tBlocksEnd.Arm();
  if (!tBlocks.kept[blockClass].Push(block)) return false;
  tBlocks.bytes += size;
  Poison(block, size);
  return true;
}

}  // namespace zeb::standin

namespace {
const zeb::standin::LiveCounter& AllocatorBlocks() noexcept {
  static const zeb::standin::LiveCounter& counter =
      zeb::standin::LiveCounterOf(LiveKind::AllocatorBlock, "ZEBBaseUnknown allocator");
  return counter;
}
}  // namespace

void* ZEBBaseUnknown::operator new(std::size_t size) noexcept {
  if (zeb::standin::InjectFault(false)) return nullptr;
  void* block = zeb::standin::KeptBlocks::Take(size);
  if (!block) block = std::malloc(size);
  if (block) AllocatorBlocks().Add(+1);
  return block;
}

void ZEBBaseUnknown::operator delete(void* block) noexcept {
  if (!block) return;
  AllocatorBlocks().Add(-1);
  if (!zeb::standin::KeptBlocks::Keep(block)) std::free(block);
}

const char* ThrowErrorNullVar::what() const noexcept {
  return "use of a null interface handle";
}

void ZEBRaiseNullVar() {
  throw ThrowErrorNullVar();
}

// ---- ZEBComponent ----

ZEBComponent::ZEBComponent(const ZEBMetaClass* lateTypeMeta)
    : meta_(lateTypeMeta ? lateTypeMeta : ZEBBaseUnknown::MetaObject()) {
  ZEBRuntimeAccess::SetSelfPrincipal(*this);
  ZEBRuntimeAccess::CounterOf(*meta_, LiveKind::Component).Add(+1);
}

ZEBComponent::~ZEBComponent() {
  ZEBRuntimeAccess::CounterOf(*meta_, LiveKind::Component).Add(-1);
  ZEBRuntimeAccess::ClearPrincipal(*this);
}

std::int32_t ZEBComponent::ComponentRefCount() const noexcept {
  return ZEBRuntimeAccess::Count(*this);
}

ZEBBaseUnknown* ZEBComponent::FindOwnInterface(const IID&) noexcept {
  return nullptr;
}

// ---- ZEBMetaClass ----

void* ZEBMetaClass::operator new(std::size_t size) noexcept {
  if (zeb::standin::InjectFault(true)) return nullptr;
  std::lock_guard guard(RuntimeLock());
  try {
    auto& blocks = TheRegistry().metaBlocks;
    blocks.reserve(blocks.size() + 1);
    void* block = std::malloc(size);
    if (block) blocks.push_back(block);
    return block;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void ZEBMetaClass::operator delete(void* block) noexcept {
  if (!block) return;
  std::lock_guard guard(RuntimeLock());
  auto& blocks = TheRegistry().metaBlocks;
  blocks.erase(std::remove(blocks.begin(), blocks.end(), block), blocks.end());
  std::free(block);
}

ZEBMetaClass::ZEBMetaClass(const IID* iid, const char* interfaceName,
                           const ZEBMetaClass* interfaceMeta, const ZEBMetaClass* classMeta,
                           ENUMTypeOfClass kind)
    : ZEBMetaClass(interfaceName, kind, interfaceMeta, classMeta ? classMeta->GetLateType() : "",
                   classMeta ? classMeta->GetFramework() : "", iid) {
  implementation_ = classMeta;
}

ZEBMetaClass::ZEBMetaClass(const char* className, ENUMTypeOfClass kind,
                           const ZEBMetaClass* baseMeta, const char* lateType,
                           const char* framework, const IID* iid)
    : name_(className ? className : ""),
      kind_(kind),
      base_(baseMeta),
      lateType_(lateType ? lateType : ""),
      framework_(framework ? framework : "") {
  if (iid) {
    iid_ = *iid;
    hasIid_ = true;
  }
}

ZEBMetaClass::~ZEBMetaClass() = default;

int ZEBMetaClass::IsAKindOf(const char* className) const noexcept {
  if (!className) return 0;
  for (const ZEBMetaClass* meta = this; meta; meta = meta->base_) {
    if (meta->name_ == className) return 1;
  }
  return 0;
}

const ZEBMetaClass* fct_RetrieveMetaObject(const char* className, ENUMTypeOfClass kind,
                                           const ZEBMetaClass* baseMeta, const char* lateType,
                                           const char* framework, int revision) {
  if (!className || revision != ZEB_METACLASS_REVISION) return nullptr;
  std::lock_guard guard(RuntimeLock());
  auto& metas = TheRegistry().classMetas;
  try {
    auto found = metas.find(className);
    if (found != metas.end()) return found->second;
    auto* meta = new ZEBMetaClass(className, kind, baseMeta, lateType, framework, nullptr);
    if (meta) metas.emplace(className, meta);
    return meta;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- the interface dictionary ----

namespace zeb::standin {
namespace {

// Where a factory's code lives: its library, and its exported name when it has one.
struct FactoryOrigin {
  const link_map* library = nullptr;
  const char* name = nullptr;
};

// Called outside the runtime lock, as the loader takes its own lock here.
FactoryOrigin OriginOf(ZEBInterfaceFactory factory) noexcept {
  Dl_info info{};
  link_map* library = nullptr;
  if (!factory || !dladdr1(reinterpret_cast<const void*>(factory), &info,
                           reinterpret_cast<void**>(&library), RTLD_DL_LINKMAP)) {
    return {};
  }
  return {library, info.dli_sname};
}

// Keeps the library loaded to the end of the process, so that a host's dlclose leaves the code
// that the dictionary holds in place; true when it stays (the main program always does). Called
// outside the runtime lock.
bool Pin(const link_map* library) noexcept {
  {
    std::lock_guard guard(RuntimeLock());
    const auto& libraries = TheRegistry().libraries;
    auto found = libraries.find(library);
    if (found != libraries.end() && found->second.pinned) return true;
  }
  const bool mainProgram = !library->l_name || !*library->l_name;
  // The handle is never closed.
  if (!mainProgram && !dlopen(library->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) {
    return false;
  }
  std::lock_guard guard(RuntimeLock());
  try {
    TheRegistry().libraries[library].pinned = true;
  } catch (const std::bad_alloc&) {
    // Pinned all the same; its refusals are then counted without their library.
  }
  return true;
}

// Why an entry cannot be entered, or null when it can.
const char* Defect(const ZEBMetaClass* classMeta, const ZEBMetaClass* interfaceMeta,
                   ZEBInterfaceFactory factory, const char* libraryToLoad, int revision) noexcept {
  if (!classMeta) return "no class metaclass";
  if (!interfaceMeta || !interfaceMeta->GetIID()) return "no interface metaclass";
  if (!factory) return "no factory";
  if (libraryToLoad) return "names a library to load";
  if (revision != ZEB_DICTIONARY_REVISION) return "another revision";
  return nullptr;
}

std::string EntryName(const FactoryOrigin& origin, const ZEBMetaClass* classMeta,
                      const ZEBMetaClass* interfaceMeta) {
  if (origin.name) return origin.name;
  std::string name = classMeta ? classMeta->GetClassName() : "?";
  name += " for ";
  name += interfaceMeta ? interfaceMeta->GetClassName() : "?";
  return name;
}

// Under the runtime lock: keeps a refusal for the host's load of the factory's library.
void RecordRefusal(const FactoryOrigin& origin, const ZEBMetaClass* classMeta,
                   const ZEBMetaClass* interfaceMeta, const char* why) noexcept {
  if (!origin.library) return;  // no factory: there is no library to tell
  Registry& registry = TheRegistry();
  try {
    auto found = registry.libraries.find(origin.library);
    if (found != registry.libraries.end()) {
      found->second.refused.push_back(EntryName(origin, classMeta, interfaceMeta) + ": " + why);
      return;
    }
  } catch (const std::bad_alloc&) {
  }
  ++registry.unrecordedRefusals;
}

}  // namespace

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
  const Registry& registry = TheRegistry();
  auto found = registry.libraries.find(library);
  if (found != registry.libraries.end()) load.refused = found->second.refused;
  if (registry.unrecordedRefusals) {
    load.refused.push_back(std::to_string(registry.unrecordedRefusals) +
                           " refused registrations of libraries that could not be recorded");
  }
  return load;
}

}  // namespace zeb::standin

ZEBFillDictionary::ZEBFillDictionary(const ZEBMetaClass* classMeta,
                                     const ZEBMetaClass* interfaceMeta, ZEBInterfaceFactory factory,
                                     const char* libraryToLoad, int revision) noexcept {
  const zeb::standin::FactoryOrigin origin = zeb::standin::OriginOf(factory);
  const bool pinned = origin.library && zeb::standin::Pin(origin.library);
  const char* refusal =
      zeb::standin::Defect(classMeta, interfaceMeta, factory, libraryToLoad, revision);
  if (!refusal && !pinned) refusal = "its library cannot be kept loaded";
  std::lock_guard guard(RuntimeLock());
  zeb::standin::Registry& registry = TheRegistry();
  if (!refusal) {
    try {
      zeb::standin::LateTypeBindings& table = registry.dictionary[classMeta->GetLateType()];
      const IID& iid = *interfaceMeta->GetIID();
      if (table.Find(iid)) {
        refusal = "its late type has a binding for the interface already";
      } else {
        table.entries.reserve(table.entries.size() + 1);
        registry.bindings.emplace_back(classMeta, factory);
        table.entries.emplace_back(iid, &registry.bindings.back());
        entered_ = true;
        return;
      }
    } catch (const std::bad_alloc&) {
      refusal = "no memory";
    }
  }
  zeb::standin::RecordRefusal(origin, classMeta, interfaceMeta, refusal);
}

// ---- adapters ----

ZEBBaseUnknown* Tie_Link(ZEBBaseUnknown* object, ZEBBaseUnknown* second, const IID& iid) {
  std::lock_guard guard(RuntimeLock());
  ZEBComponent* component = ZEBRuntimeAccess::ComponentOf(object, second);
  return component ? ZEBRuntimeAccess::LinkedAdapter(*component, iid) : nullptr;
}

ZEBBaseUnknown* Tie_Construct(ZEBBaseUnknown* adapter, const ZEBMetaClass* adapterMeta,
                              ZEBBaseUnknown** implementation, int revision, ZEBBaseUnknown* object,
                              const char* classId, ENUMTypeOfClass /*classKind*/,
                              ZEBBaseUnknown* bindingValue, ZEBObjectFactory objectFactory,
                              ZEBBaseUnknown* second, ZEBBaseUnknown** runtimeLink) {
  if (!adapter || !implementation || !runtimeLink) return bindingValue;
  *implementation = nullptr;
  *runtimeLink = nullptr;
  if (!adapterMeta || !adapterMeta->GetIID() || !classId || !objectFactory ||
      revision != ZEB_DICTIONARY_REVISION) {
    return bindingValue;
  }
  std::lock_guard guard(RuntimeLock());
  ZEBComponent* component = ZEBRuntimeAccess::ComponentOf(object, second);
  if (!component) return bindingValue;
  const IID& iid = *adapterMeta->GetIID();
  const ZEBMetaClass* classMeta = adapterMeta->GetImplementationMetaClass();
  if (classMeta && !ZEBRuntimeAccess::SameName(classMeta->GetClassName(), classId)) {
    classMeta = nullptr;
  }
  try {
    ZEBBaseUnknown* extension =
        ZEBRuntimeAccess::FindOrMakeExtension(*component, classId, classMeta, objectFactory);
    if (!extension || !ZEBRuntimeAccess::Link(*component, iid, adapter, implementation)) {
      return bindingValue;
    }
    *implementation = extension;
  } catch (const std::bad_alloc&) {
    return bindingValue;
  }
  *runtimeLink = component;
  ZEBRuntimeAccess::AddRefCount(*component);  // the adapter's hold on its component
  ZEBRuntimeAccess::CounterOf(*adapterMeta, LiveKind::Adapter).Add(+1);
  const zeb::standin::BindingRecord* record = ZEBRuntimeAccess::FindBinding(*component, iid);
  if (record && ZEBRuntimeAccess::SameName(record->ClassMeta()->GetClassName(), classId)) {
    return const_cast<zeb::standin::BindingRecord*>(record);
  }
  return bindingValue;
}

HRESULT Tie_Query(ZEBBaseUnknown* adapter, ZEBBaseUnknown* /*implementation*/,
                  ZEBBaseUnknown* runtimeLink, const ZEBMetaClass* adapterMeta, int /*revision*/,
                  const IID& iid, void** oPointer) {
  if (!oPointer) return E_POINTER;
  *oPointer = nullptr;
  if (adapter && adapterMeta && adapterMeta->GetIID() && iid == *adapterMeta->GetIID()) {
    adapter->AddRef();
    *oPointer = adapter;
    return S_OK;
  }
  ZEBComponent* component = ZEBRuntimeAccess::ComponentOf(runtimeLink);
  if (!component) return E_NOINTERFACE;
  return ZEBRuntimeAccess::QueryComponent(*component, adapter, iid, oPointer);
}

std::uint32_t Tie_AddRef(ZEBBaseUnknown* /*implementation*/, ENUMTypeOfClass /*kind*/,
                         std::int32_t* count) {
  std::lock_guard guard(RuntimeLock());
  return static_cast<std::uint32_t>(++*count);
}

namespace {
// The implementation field of the adapter this thread's Tie_Release unlinked last, which its
// destructor is about to destroy.
ZEB_FAST_THREAD_LOCAL ZEBBaseUnknown** tUnlinkedAdapter = nullptr;
}  // namespace

std::uint32_t Tie_Release(int* deleteFlag, ZEBBaseUnknown** implementation,
                          ZEBBaseUnknown* runtimeLink, ENUMTypeOfClass /*kind*/,
                          std::int32_t* count) {
  std::lock_guard guard(RuntimeLock());
  if (*count <= 0) RuntimeFatal("Release of an adapter whose count is already zero");
  if (--*count == 0) {
    // Unlinked at once, so that no request finds an adapter on its way out.
    if (ZEBComponent* component = ZEBRuntimeAccess::ComponentOf(runtimeLink);
        component && ZEBRuntimeAccess::Unlink(*component, implementation)) {
      tUnlinkedAdapter = implementation;
    }
    *deleteFlag = 1;
  }
  return static_cast<std::uint32_t>(*count);
}

void Tie_Destruct(ZEBBaseUnknown* adapter, ZEBBaseUnknown** implementation,
                  ENUMTypeOfClass /*kind*/, std::int32_t count) {
  if (count != 0) RuntimeFatal("an adapter destroyed while it is still referenced");
  // The adapter that this thread's last Tie_Release unlinked goes without the lock: the tables
  // know it no longer, and the rest is the adapter's own.
  const bool unlinked = tUnlinkedAdapter == implementation;
  tUnlinkedAdapter = nullptr;
  ZEBComponent* component = nullptr;
  {
    std::unique_lock guard(RuntimeLock(), std::defer_lock);
    if (!unlinked) guard.lock();
    component = ZEBRuntimeAccess::ComponentOf(adapter);
    if (!component || !*implementation) return;  // its construction failed: nothing to undo
    if (!unlinked) ZEBRuntimeAccess::Unlink(*component, implementation);
  }
  ZEBRuntimeAccess::CounterOf(*adapter->GetMetaObject(), LiveKind::Adapter).Add(-1);
  *implementation = nullptr;
  ZEBRuntimeAccess::ClearPrincipal(*adapter);
  ZEBRuntimeAccess::ReleaseCount(*component);
}

namespace {
ZEB_FAST_THREAD_LOCAL const Tie_StackCtx* tCallChain = nullptr;
}

ZEBBaseUnknown* Tie_StackCtx::Run(ZEBBaseUnknown* bindingValue, ZEBBaseUnknown* implementation) {
  if (!implementation) RuntimeFatal("a forwarded call without an implementation");
  if (!pushed_) {
    previous_ = tCallChain;
    tCallChain = this;
    pushed_ = true;
  }
  binding_ = bindingValue;
  implementation_ = implementation;
  return implementation;
}

Tie_StackCtx::~Tie_StackCtx() {
  if (pushed_) tCallChain = previous_;
}

const Tie_StackCtx* Tie_StackCtx::Current() noexcept {
  return tCallChain;
}

IUnknown* ToCreateBOA(ZEBBaseUnknown* object, ZEBBaseUnknown* second, const ZEBMetaClass* classMeta,
                      const IID& /*iid*/, ZEBObjectFactory objectFactory) {
  if (!classMeta || !objectFactory) return nullptr;
  std::lock_guard guard(RuntimeLock());
  ZEBComponent* component = ZEBRuntimeAccess::ComponentOf(object, second);
  if (!component) return nullptr;
  try {
    return ZEBRuntimeAccess::FindOrMakeExtension(*component, classMeta->GetClassName(), classMeta,
                                                 objectFactory);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- live objects and allocation faults ----

namespace zeb::standin {

const LiveCounter& LiveCounterOf(LiveKind kind, const char* className) noexcept {
  LiveTable& table = TheLiveTable();
  std::lock_guard guard(table.lock);
  try {
    auto& classes = table.rows[kind];
    const std::string_view name = className ? className : "";
    auto found = classes.find(name);
    if (found == classes.end()) {
      if (table.rowCount == LiveTallies::kChunk * LiveTallies::kChunks) {
        RuntimeFatal("too many classes to count");
      }
      auto* counter = new LiveCounter(kind, table.rowCount);
      found = classes.emplace(std::string(name), counter).first;
      ++table.rowCount;
    }
    return *found->second;
  } catch (const std::bad_alloc&) {
    RuntimeFatal("no memory for the live-object table");
  }
}

constinit ZEB_FAST_THREAD_LOCAL LiveTallies* tLiveTallies = nullptr;

LiveTallies::~LiveTallies() {
  for (auto& chunk : chunks) delete[] chunk.load(std::memory_order_relaxed);
}

void LiveCounter::AddFirst(int delta) const noexcept {
  LiveTallies* tallies = ThisThreadTallies();
  if (!tallies) {
    LiveTable& table = TheLiveTable();
    std::lock_guard guard(table.lock);
    table.Ended(row_) += delta;
    return;
  }
  std::atomic<std::atomic<std::int64_t>*>& slot = tallies->chunks[row_ / LiveTallies::kChunk];
  if (!slot.load(std::memory_order_relaxed)) {
    auto* chunk = new (std::nothrow) std::atomic<std::int64_t>[LiveTallies::kChunk]();
    if (!chunk) RuntimeFatal("no memory for the live-object table");
    slot.store(chunk, std::memory_order_release);
  }
  Add(delta);
}

void LiveObjects::Count(LiveKind kind, const char* className, int delta) noexcept {
  LiveCounterOf(kind, className).Add(delta);
}

std::vector<LiveRow> LiveObjects::Snapshot() {
  ZEBRuntimeAccess::TakeOverHere();  // what other threads released goes first
  LiveTable& table = TheLiveTable();
  std::lock_guard guard(table.lock);
  std::vector<LiveRow> rows;
  for (const auto& [kind, classes] : table.rows) {
    for (const auto& [name, counter] : classes) {
      if (const std::int64_t live = table.Live(counter->Row())) rows.push_back({kind, name, live});
    }
  }
  return rows;
}

std::string LiveObjects::Growth(const std::vector<LiveRow>& before,
                                const std::vector<LiveRow>& after) {
  std::map<std::pair<LiveKind, std::string>, std::int64_t> delta;
  for (const LiveRow& row : after) delta[{row.kind, row.className}] += row.live;
  for (const LiveRow& row : before) delta[{row.kind, row.className}] -= row.live;
  std::ostringstream out;
  for (const auto& [key, grown] : delta) {
    if (grown > 0) out << KindName(key.first) << ' ' << key.second << " +" << grown << '\n';
  }
  return out.str();
}

std::string LiveObjects::Table(const std::vector<LiveRow>& rows) {
  std::ostringstream out;
  out << "live  kind                class\n";
  for (const LiveRow& row : rows) {
    char count[24];
    std::snprintf(count, sizeof count, "%5lld", static_cast<long long>(row.live));
    std::string kind = KindName(row.kind);
    kind.resize(20, ' ');
    out << count << ' ' << kind << row.className << '\n';
  }
  return out.str();
}

void AllocationFaults::FailNth(int n, Mode mode, bool metaClassesToo) noexcept {
  FaultState& faults = Faults();
  faults.seen = 0;
  faults.injected = 0;
  faults.persistent = mode == Mode::FromThenOn;
  faults.metaClassesToo = metaClassesToo;
  faults.failAt = n > 0 ? n : 0;
}

void AllocationFaults::Disarm() noexcept {
  Faults().failAt = 0;
}
int AllocationFaults::AllocationsSeen() noexcept {
  return Faults().seen;
}
int AllocationFaults::FailuresInjected() noexcept {
  return Faults().injected;
}

}  // namespace zeb::standin
