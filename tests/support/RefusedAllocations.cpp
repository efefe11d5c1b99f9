// The replaced global operator new of tests/support/RefusedAllocations.h.
#include "tests/support/RefusedAllocations.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool tRefusing = false;
thread_local int tAllowed = 0;
thread_local int tRefused = 0;

void* Allocate(std::size_t size) {
  if (tRefusing) {
    if (tAllowed > 0) {
      --tAllowed;
    } else {
      ++tRefused;
      throw std::bad_alloc();
    }
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

namespace quorvane::testing {

RefusedAllocations::RefusedAllocations(int allowed) noexcept {
  tRefused = 0;
  tAllowed = allowed;
  tRefusing = true;
}
RefusedAllocations::~RefusedAllocations() {
  tRefusing = false;
}
int RefusedAllocations::Count() noexcept {
  return tRefused;
}

}  // namespace quorvane::testing

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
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
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
