#include "tests/support/HeapAllocations.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVANE_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVANE_SANITIZED_ALLOCATOR 1
#endif
#endif


namespace {

// Plain data, so that the first allocation of a thread needs no initialisation of its own.
thread_local std::uint64_t tAllocations = 0;

}  // namespace

std::uint64_t quorvane::testing::HeapAllocations() noexcept {
  return tAllocations;
}

#if defined(QUORVANE_SANITIZED_ALLOCATOR)

// The sanitizer owns malloc: its hooks see every allocation of its allocator.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t), void (*free_hook)(const volatile void*));

namespace {

void OnAllocation(const volatile void*, std::size_t) {
  ++tAllocations;
}
void OnRelease(const volatile void*) {}

[[maybe_unused]] const int kHooked =
    __sanitizer_install_malloc_and_free_hooks(&OnAllocation, &OnRelease);

}  // namespace

#else

// glibc lets a program replace malloc; these count and hand the work to glibc's own allocator,
// whose free, memalign and the rest stay in place.
extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;

void* malloc(std::size_t size) noexcept {
  ++tAllocations;
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  ++tAllocations;
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) noexcept {
  ++tAllocations;
  return __libc_realloc(block, size);
}
}

#endif
