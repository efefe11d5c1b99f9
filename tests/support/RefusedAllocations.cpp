// The replaced global operator new of tests/support/RefusedAllocations.h: every form, with its
// matching deletes, hands the block to malloc (posix_memalign for an alignment beyond malloc's),
// unless the armed fault refuses it.
#include "tests/support/RefusedAllocations.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Plain atomics: every thread asks them, and asking them allocates nothing.
std::atomic<int> gFailAt{0};  // 0: disarmed
std::atomic<bool> gPersistent{false};
// Counts only while a fault is armed and the calling thread is not paused.
std::atomic<int> gSeen{0};
std::atomic<int> gRefused{0};
// A depth, not a flag, so that nested pauses end with the outermost one; constinit spares the
// allocator any initialisation on first use.
constinit thread_local int tPaused = 0;

// Numbers each allocation from 1 and compares it with the armed position. With position 3, Once
// refuses number 3 alone, while FromThenOn refuses 3, 4 and on.
bool Refuse() noexcept {
  // Acquire pairs with the last store of FailNth: a thread that sees the new position also sees
  // its mode and the zeroed counters.
  const int failAt = gFailAt.load(std::memory_order_acquire);
  if (failAt == 0 || tPaused != 0) return false;
  // The atomic increment gives concurrent threads distinct numbers, so Once cannot refuse two
  // allocations with the same number.
  const int number = gSeen.fetch_add(1, std::memory_order_relaxed) + 1;
  const bool refuse =
      gPersistent.load(std::memory_order_relaxed) ? number >= failAt : number == failAt;
  if (refuse) gRefused.fetch_add(1, std::memory_order_relaxed);
  return refuse;
}

void* Block(std::size_t size, std::size_t alignment) noexcept {
  if (Refuse()) return nullptr;
  // malloc(0) may return null, which Throwing would take for a failure.
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* block = nullptr;
  // posix_memalign reports failure by its return value, and its blocks go back through free like
  // those of malloc.
  return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

void* Throwing(std::size_t size, std::size_t alignment) {
  if (void* block = Block(size, alignment)) return block;
  throw std::bad_alloc();
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

namespace quorvane::testing {

void RefusedAllocations::FailNth(int k, Mode mode) noexcept {
  // Disarms first, so that allocations which find 0 here leave the counters alone while they are
  // reset.
  gFailAt.store(0, std::memory_order_release);
  gSeen.store(0, std::memory_order_relaxed);
  gRefused.store(0, std::memory_order_relaxed);
  gPersistent.store(mode == Mode::FromThenOn, std::memory_order_relaxed);
  // Stored last, since this arms the fault; a k of zero or less leaves it disarmed.
  gFailAt.store(k > 0 ? k : 0, std::memory_order_release);
}

void RefusedAllocations::Disarm() noexcept {
  // The counters keep their values until the next FailNth, so a test can read them after
  // disarming.
  gFailAt.store(0, std::memory_order_release);
}

int RefusedAllocations::Seen() noexcept {
  return gSeen.load(std::memory_order_relaxed);
}

int RefusedAllocations::Refused() noexcept {
  return gRefused.load(std::memory_order_relaxed);
}

RefusedAllocations::RefusedAllocations(int allowed) noexcept {
  // With allowed = 2 this arms position 3: allocations 1 and 2 succeed, and the third and later
  // ones are refused.
  FailNth(allowed + 1, Mode::FromThenOn);
}

RefusedAllocations::~RefusedAllocations() {
  Disarm();
}

int RefusedAllocations::Count() noexcept {
  return Refused();
}

// Needs a non-null pointer, as rethrow_exception does. The returned string may itself allocate,
// hence the call after disarming.
std::string Described(const std::exception_ptr& escaped) {
  try {
    std::rethrow_exception(escaped);
  } catch (const std::exception& thrown) {
    return thrown.what();
  } catch (...) {
    return "an exception of no standard type";
  }
}

PausedAllocationFaults::PausedAllocationFaults() noexcept {
  ++tPaused;
}

PausedAllocationFaults::~PausedAllocationFaults() {
  --tPaused;
}

}  // namespace quorvane::testing

void* operator new(std::size_t size) {
  return Throwing(size, kPlain);
}
void* operator new[](std::size_t size) {
  return Throwing(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return Throwing(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return Throwing(size, static_cast<std::size_t>(alignment));
}
// A refusal comes back as null, without an exception.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Block(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Block(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Block(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Block(size, static_cast<std::size_t>(alignment));
}

// Every delete form can ignore size and alignment, because free takes blocks of malloc and
// posix_memalign alike, and null too.
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}
// The nothrow deletes run when a constructor throws after the matching nothrow new.
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
