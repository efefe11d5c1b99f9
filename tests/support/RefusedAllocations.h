// Allocation failure for code whose memory comes from the standard allocator (std::string,
// std::vector, the containers), which the runtime's allocation faults do not reach. A program
// that links tests/support/RefusedAllocations.cpp replaces every form of the global operator new
// (plain and array, throwing and nothrow, aligned or not) with one that fails, on every thread of
// the process, the k-th allocation from the moment it is armed: once, or from then on. A failing
// form that throws throws std::bad_alloc; a nothrow form gives null.
//
//   RefusedAllocations::FailNth(3, RefusedAllocations::Mode::Once);
//   const HRESULT result = object->GetID(id);      // its third allocation fails
//   const bool reached = RefusedAllocations::Refused() > 0;
//   RefusedAllocations::Disarm();
//
//   {
//     RefusedAllocations refused(2);  // the next two allocations succeed, then none
//     result = binary.Resize(64);
//   }
//   EXPECT_GT(RefusedAllocations::Count(), 0);
//
// While armed nothing may report a test failure: GoogleTest needs memory for that. What a test
// allocates for itself while armed goes under a PausedAllocationFaults: the calling thread's
// allocations are then neither counted nor failed. An exception caught while armed is kept as
// it is (std::current_exception allocates nothing) and described once the fault is disarmed:
//
//   std::exception_ptr escaped;
//   try { result = call(); } catch (...) { escaped = std::current_exception(); }
//   RefusedAllocations::Disarm();
//   if (escaped) problems += "let " + Described(escaped) + " escape";
#pragma once

#include <exception>
#include <string>

namespace quorvane::testing {

class RefusedAllocations {
 public:
  enum class Mode { Once, FromThenOn };

  // The allocation k from now on fails (1: the next one), once or from then on.
  static void FailNth(int k, Mode mode) noexcept;
  static void Disarm() noexcept;
  // The allocations counted and refused since FailNth.
  static int Seen() noexcept;
  static int Refused() noexcept;

  // Refuses, while it lives, every allocation after the first `allowed` ones.
  explicit RefusedAllocations(int allowed = 0) noexcept;
  RefusedAllocations(const RefusedAllocations&) = delete;
  RefusedAllocations& operator=(const RefusedAllocations&) = delete;
  ~RefusedAllocations();
  // The allocations refused so far.
  static int Count() noexcept;
};

// The calling thread's allocations are not counted or failed while one lives.
class PausedAllocationFaults {
 public:
  PausedAllocationFaults() noexcept;
  PausedAllocationFaults(const PausedAllocationFaults&) = delete;
  PausedAllocationFaults& operator=(const PausedAllocationFaults&) = delete;
  ~PausedAllocationFaults();
};

// The exception's what(), or a word for one of no standard type.
std::string Described(const std::exception_ptr& escaped);

}  // namespace quorvane::testing
