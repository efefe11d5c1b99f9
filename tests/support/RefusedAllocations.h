// Allocation failure for code whose memory comes from the standard allocator (std::string,
// std::vector, the containers), which the runtime's allocation faults do not reach. A program
// that links tests/support/RefusedAllocations.cpp replaces the global operator new with one that
// a test can make refuse the allocations of its thread for a while.
//
//   {
//     RefusedAllocations refused(2);  // the next two allocations succeed, then none
//     result = binary.Resize(64);
//   }
//   EXPECT_GT(RefusedAllocations::Count(), 0);
//
// Nothing in its scope may report a test failure: GoogleTest needs memory for that.
#pragma once

namespace quorvane::testing {

class RefusedAllocations {
 public:
  explicit RefusedAllocations(int allowed = 0) noexcept;
  RefusedAllocations(const RefusedAllocations&) = delete;
  RefusedAllocations& operator=(const RefusedAllocations&) = delete;
  ~RefusedAllocations();
  // The allocations refused so far.
  static int Count() noexcept;
};

}  // namespace quorvane::testing
