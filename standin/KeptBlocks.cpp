// The component allocator (ZEBBaseUnknown::operator new and delete) and the blocks each thread
// keeps of it (KeptBlocks).
//
// The small blocks of the component allocator that a thread freed are kept, by size, for its next
// allocations: the adapters that every walk makes and drops come back at once, and the heap's own
// caches are not swept for them. Under AddressSanitizer a kept block is poisoned, so that a use
// after its release is still reported.
//
// Rules:
// * Everything here is the calling thread's own: a block is kept by the thread that frees it and
//   given again only to that thread, with no lock and no atomic operation; what a thread keeps is
//   freed when it ends, and its later blocks go back to the heap at once.
// * An allocation asks the fault simulator first (InjectFault, inline in RuntimeAccess.h) and is
//   counted in the live-object table (LiveCounter::Add, inline in RuntimeInternal.h).
// * The client core keeps the blocks of its authorized values here too (Take, Keep), and gives the
//   calling thread's blocks back when a session ends (GiveBack).
#include <malloc.h>

#include <cstddef>
#include <cstdlib>

#include "standin/RuntimeAccess.h"

namespace zeb::standin {
namespace {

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

const LiveCounter& AllocatorBlocks() noexcept {
  static const LiveCounter& counter =
      LiveCounterOf(LiveKind::AllocatorBlock, "ZEBBaseUnknown allocator");
  return counter;
}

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

void* ZEBBaseUnknown::operator new(std::size_t size) noexcept {
  if (zeb::standin::InjectFault(false)) return nullptr;
  void* block = zeb::standin::KeptBlocks::Take(size);
  if (!block) block = std::malloc(size);
  if (block) zeb::standin::AllocatorBlocks().Add(+1);
  return block;
}

void ZEBBaseUnknown::operator delete(void* block) noexcept {
  if (!block) return;
  zeb::standin::AllocatorBlocks().Add(-1);
  if (!zeb::standin::KeptBlocks::Keep(block)) std::free(block);
}
