// Counts the heap allocations of the calling thread: every call that reaches malloc, operator new
// included. Link the object library Quorvane::HeapAllocations into a program to count there; it
// hooks the allocator of the whole program (malloc itself, or the sanitizer's allocator hooks
// under AddressSanitizer and ThreadSanitizer).
//
//   const auto before = quorvane::testing::HeapAllocations();
//   aci->GetID(id);
//   EXPECT_EQ(quorvane::testing::HeapAllocations() - before, 0u);
#pragma once

#include <cstdint>

namespace quorvane::testing {

// The allocations this thread has made so far.
std::uint64_t HeapAllocations() noexcept;

}  // namespace quorvane::testing
