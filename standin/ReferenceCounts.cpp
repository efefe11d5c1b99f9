// The reference counts of the stand-in's objects: ZEBBaseUnknown's AddRef and Release, and the
// counts that ZEBRuntimeAccess keeps in ZEBBaseUnknown's count storage, from the one it starts
// in every new object (StartCount, called by ZEBBaseUnknown's constructor in Components.cpp).
//
// An object's count is kept in two parts (SplitCount): the thread that made it counts in its own
// part with plain loads and stores, every other thread in the shared part with atomic operations.
// The shared part alone may go below zero, when another thread releases a reference the owning
// thread counted; the sum is what counts. When the own part is spent the owning thread joins the
// two (one compare-and-swap) and the object is counted in the shared part from then on. When
// another thread takes the shared part below zero it cannot know the sum, so it pins the object
// (one reference in the shared part, flag kQueued) and hands it to the owning thread, which joins
// the two parts on its next release, when it reads the live-object table, or when it ends; at once
// when that thread has ended already.
//
// Rules:
// * The own part is written by its thread only; a thread's number is given once and its record
//   never freed, so a number found in an object always finds its thread.
// * The counting threads' locks are taken last, one at a time, and guard only the table of
//   numbers and each thread's hand-over list.
// * AddRefCount and ReleaseCount stay inline (RuntimeAccess.h): the components' unit counts on its
//   own hot paths; what they leave to this unit is out of their way.
// * This unit calls on components only to destroy one whose count reached zero.
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "standin/RuntimeAccess.h"

namespace zeb::standin {
namespace {

// A count far from zero, set while a component is destroyed.
constexpr std::int32_t kStabilisedCount = 1 << 30;

struct CountingThreads {
  std::mutex lock;
  std::vector<CountingThread*> byNumber;  // number n at n - 1
};

CountingThreads& TheCountingThreads() noexcept {
  return Immortal<CountingThreads>();
}

}  // namespace

constinit ZEB_FAST_THREAD_LOCAL CountingThread* tCountingThread = nullptr;
constinit ZEB_FAST_THREAD_LOCAL std::uint32_t tCountingNumber = 0;  // 0: owns nothing

namespace {

constinit ZEB_FAST_THREAD_LOCAL bool tCountingEnded = false;

CountingThread* CountingThreadOf(std::uint32_t number) noexcept {
  CountingThreads& threads = TheCountingThreads();
  std::lock_guard guard(threads.lock);
  return number != 0 && number <= threads.byNumber.size() ? threads.byNumber[number - 1] : nullptr;
}

// The hand-over of what the thread still owns, when it ends.
void EndCounting() noexcept {
  CountingThread* thread = std::exchange(tCountingThread, nullptr);
  tCountingNumber = 0;
  tCountingEnded = true;
  if (thread) ZEBRuntimeAccess::EndCounting(*thread);
}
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

void ZEBRuntimeAccess::StartCount(ZEBBaseUnknown& object) noexcept {
  auto* count = ::new (static_cast<void*>(object.zebCount_)) zeb::standin::SplitCount;
  if (const std::uint32_t thread = zeb::standin::ThisCountingThread()) {
    count->owner.store(thread, std::memory_order_relaxed);
    count->own.store(1, std::memory_order_relaxed);
  } else {
    count->shared.store(zeb::standin::kUnit | zeb::standin::kJoined, std::memory_order_relaxed);
  }
}

std::int32_t ZEBRuntimeAccess::Count(const ZEBBaseUnknown& object) noexcept {
  const zeb::standin::SplitCount& count = CountIn(object);
  return static_cast<std::int32_t>(
      count.own.load(std::memory_order_relaxed) +
      zeb::standin::CountOf(count.shared.load(std::memory_order_acquire)));
}

// The owning thread spent its part: the shared part is the whole count from now on.
std::uint32_t ZEBRuntimeAccess::JoinSpent(ZEBBaseUnknown& object) noexcept {
  zeb::standin::SplitCount& count = CountIn(object);
  count.owner.store(0, std::memory_order_relaxed);
  const std::int64_t shared =
      count.shared.fetch_or(zeb::standin::kJoined, std::memory_order_acq_rel) |
      zeb::standin::kJoined;
  return Left(object, zeb::standin::CountOf(shared));
}

// A release on a thread that does not own the object.
std::uint32_t ZEBRuntimeAccess::ReleaseShared(ZEBBaseUnknown& object) noexcept {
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
void ZEBRuntimeAccess::HandOver(ZEBBaseUnknown& object) noexcept {
  using namespace zeb::standin;
  CountingThread* owner = CountingThreadOf(CountIn(object).owner.load(std::memory_order_relaxed));
  if (!owner) RuntimeFatal("the count of an object handed to no thread");
  {
    std::lock_guard guard(owner->lock);
    if (!owner->ended) {
      if (!owner->HandOver(&object)) return;  // kept pinned: see CountingThread::HandOver
      owner->pending.store(true, std::memory_order_release);
      return;
    }
  }
  Join(object);  // the thread's end came first: its part is settled and visible
}

// The objects other threads handed to this one, joined. The list's block is given back to it,
// so that a hand-over seldom needs memory.
void ZEBRuntimeAccess::TakeOver(zeb::standin::CountingThread& thread) noexcept {
  std::vector<ZEBBaseUnknown*> objects;
  zeb::standin::CountingThread::Spare spare;
  {
    std::lock_guard guard(thread.lock);
    objects.swap(thread.handedOver);
    spare = thread.TakeSpare();
    thread.pending.store(false, std::memory_order_relaxed);
  }
  for (ZEBBaseUnknown* object : objects) Join(*object);
  for (std::size_t at = 0; at < spare.count; ++at) Join(*spare.objects[at]);
  objects.clear();
  std::lock_guard guard(thread.lock);
  if (thread.handedOver.empty()) objects.swap(thread.handedOver);
}

// Joins the two parts of a pinned object's count and drops the pin.
void ZEBRuntimeAccess::Join(ZEBBaseUnknown& object) noexcept {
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
std::uint32_t ZEBRuntimeAccess::Left(ZEBBaseUnknown& object, std::int64_t count) noexcept {
  if (count > 0) return static_cast<std::uint32_t>(count);
  return ReleaseLast(object, count);
}

// Out of the way of every other release.
std::uint32_t ZEBRuntimeAccess::ReleaseLast(ZEBBaseUnknown& object, std::int64_t count) noexcept {
  if (count < 0) zeb::standin::RuntimeFatal("Release of an object whose count is already zero");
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

void ZEBRuntimeAccess::EndCounting(zeb::standin::CountingThread& thread) noexcept {
  std::vector<ZEBBaseUnknown*> objects;
  zeb::standin::CountingThread::Spare spare;
  {
    std::lock_guard guard(thread.lock);
    thread.ended = true;
    objects.swap(thread.handedOver);
    spare = thread.TakeSpare();
    thread.pending.store(false, std::memory_order_relaxed);
  }
  for (ZEBBaseUnknown* object : objects) Join(*object);
  for (std::size_t at = 0; at < spare.count; ++at) Join(*spare.objects[at]);
}

void ZEBRuntimeAccess::TakeOverHere() noexcept {
  if (zeb::standin::CountingThread* thread = zeb::standin::tCountingThread;
      thread && thread->pending.load(std::memory_order_acquire)) {
    TakeOver(*thread);
  }
}

// ---- ZEBBaseUnknown ----

std::uint32_t ZEBBaseUnknown::AddRef() {
  ZEBBaseUnknown* counted = zebPrincipal_ ? zebPrincipal_ : this;
  return ZEBRuntimeAccess::AddRefCount(*counted);
}

std::uint32_t ZEBBaseUnknown::Release() {
  ZEBBaseUnknown* counted = zebPrincipal_ ? zebPrincipal_ : this;
  return ZEBRuntimeAccess::ReleaseCount(*counted);
}
