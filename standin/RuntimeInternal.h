// Runtime internals shared by the stand-in's translation units.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "standin/RuntimeHost.h"
#include "standin/ZEBComponent.h"

// The stand-in's thread-local variables: it is loaded with the program, so their offsets are fixed
// at load and reaching them is one instruction.
#define ZEB_FAST_THREAD_LOCAL thread_local __attribute__((tls_model("initial-exec")))

namespace zeb::standin {

// Runs End when a thread ends, on every thread that called Arm: a thread-local object of this
// type is made on its first use, and destroyed with the thread.
//
//   void ForgetThisThread() noexcept;
//   thread_local AtThreadEnd<&ForgetThisThread> tForget;
//   ... tForget.Arm();  // on the thread's first use of what ForgetThisThread undoes
template <void (*End)() noexcept>
class AtThreadEnd {
 public:
  AtThreadEnd() = default;
  AtThreadEnd(const AtThreadEnd&) = delete;
  AtThreadEnd& operator=(const AtThreadEnd&) = delete;
  ~AtThreadEnd() { End(); }
  void Arm() noexcept {}
};

// One of the runtime's tables that live to the end of the process, made in place on first use
// and never destroyed: making it allocates nothing, so its default constructor must not either.
template <class T>
T& Immortal() noexcept {
  alignas(T) static unsigned char storage[sizeof(T)];
  static T* const object = ::new (static_cast<void*>(storage)) T();
  return *object;
}

// The tallies of the live-object table that one thread keeps, by row, in chunks made on first use
// from the heap (never from the standard library's allocator): only their thread writes them, the
// table reads them.
struct LiveTallies {
  static constexpr std::uint32_t kChunk = 256;
  static constexpr std::uint32_t kChunks = 256;

  LiveTallies() = default;
  LiveTallies(const LiveTallies&) = delete;
  LiveTallies& operator=(const LiveTallies&) = delete;
  ~LiveTallies();
  std::int64_t Of(std::uint32_t row) const noexcept {
    const std::atomic<std::int64_t>* chunk = chunks[row / kChunk].load(std::memory_order_acquire);
    return chunk ? chunk[row % kChunk].load(std::memory_order_relaxed) : 0;
  }

  std::atomic<std::atomic<std::int64_t>*> chunks[kChunks] = {};
  LiveTallies* next = nullptr;  // the table's list of counting threads, under its lock
};

// The calling thread's tallies; null before its first count and once it is ending.
extern constinit ZEB_FAST_THREAD_LOCAL LiveTallies* tLiveTallies;

// One row of the live-object table (a kind and a class), found once and kept to the end of the
// process. Counting through it takes no lock and no atomic read-modify-write: every thread keeps
// its own tallies, which the table adds up when it is read.
class LiveCounter {
 public:
  constexpr LiveCounter(LiveKind kind, std::uint32_t row) noexcept : kind_(kind), row_(row) {}
  LiveCounter(const LiveCounter&) = delete;
  LiveCounter& operator=(const LiveCounter&) = delete;

  void Add(int delta) const noexcept {
    if (LiveTallies* tallies = tLiveTallies) {
      if (std::atomic<std::int64_t>* chunk =
              tallies->chunks[row_ / LiveTallies::kChunk].load(std::memory_order_relaxed)) {
        // Only this thread writes its tally: a load and a store, not a read-modify-write.
        std::atomic<std::int64_t>& tally = chunk[row_ % LiveTallies::kChunk];
        tally.store(tally.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
        return;
      }
    }
    AddFirst(delta);
  }
  LiveKind Kind() const noexcept { return kind_; }
  std::uint32_t Row() const noexcept { return row_; }

 private:
  // The thread's first count in this row's chunk, or a count after the thread's end.
  void AddFirst(int delta) const noexcept;

  LiveKind kind_;
  std::uint32_t row_;
};

// The counter of a kind and class, made on first use; null when memory cannot be had for its row
// (or the table has no row left).
const LiveCounter* MakeLiveCounter(LiveKind kind, const char* className) noexcept;
// The same, or when memory cannot be had for its row the kind's counter of the classes counted
// without a row of their own (WithoutRow), which the table always has: counting never fails.
const LiveCounter& LiveCounterOf(LiveKind kind, const char* className) noexcept;
const LiveCounter& WithoutRow(LiveKind kind) noexcept;

// The component allocator's blocks that the calling thread freed, kept for its next allocations
// of the same size.
class KeptBlocks {
 public:
  // A kept block that holds size bytes, or null.
  static void* Take(std::size_t size) noexcept;
  // False when the block is not kept (too large, too many kept, the thread is ending): the
  // caller frees it.
  static bool Keep(void* block) noexcept;
  // Frees the blocks the calling thread keeps.
  static void GiveBack() noexcept;
};

// The one lock of the runtime (recursive: factories call back into the runtime).
std::recursive_mutex& RuntimeLock() noexcept;

// True when the allocation about to be made must fail (AllocationFaults): for the stand-in's
// allocations that are not the component allocator's.
bool InjectAllocationFault() noexcept;

// Keeps, for the host's load of the library that holds the key registration
// (ComponentLibraries.cpp), that it was refused; nothing for a registration of no component
// library.
void RecordKeyRefusal(const void* registration, const char* package, const char* why) noexcept;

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
