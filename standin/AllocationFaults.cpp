// The allocation fault simulator: the host arms it (AllocationFaults) to fail the Nth allocation
// from now on, once or from then on; the component allocator, the metaclass allocator (when asked)
// and the client core's making of an entity's core view ask it before they allocate.
//
// Rules:
// * Its state is a few atomics and takes no lock; it calls on no other job.
// * Disarmed, asking costs one load (InjectFault, inline in RuntimeAccess.h).
#include "standin/RuntimeAccess.h"

namespace zeb::standin {

constinit FaultState gAllocationFaults;

bool InjectAllocationFault() noexcept {
  return InjectFault(false);
}

void AllocationFaults::FailNth(int n, Mode mode, bool metaClassesToo) noexcept {
  FaultState& faults = gAllocationFaults;
  faults.seen = 0;
  faults.injected = 0;
  faults.persistent = mode == Mode::FromThenOn;
  faults.metaClassesToo = metaClassesToo;
  faults.failAt = n > 0 ? n : 0;
}

void AllocationFaults::Disarm() noexcept {
  gAllocationFaults.failAt = 0;
}
int AllocationFaults::AllocationsSeen() noexcept {
  return gAllocationFaults.seen;
}
int AllocationFaults::FailuresInjected() noexcept {
  return gAllocationFaults.injected;
}

}  // namespace zeb::standin
