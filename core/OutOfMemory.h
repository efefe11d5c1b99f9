// What an operation reports of a step it does not report otherwise: only that memory ran short.
// A step that made something and then found no memory to finish it leaves that thing half-made,
// which is no success; any other failure of such a step shows in the operation's outputs only.
// So every operation, whatever results its own comment names, may also answer E_OUTOFMEMORY:
// for a step that memory stopped here, or for what the standard library threw under it, which
// the boundary answers (core/Boundary.h). A list is then left empty.
//
//   return quorvane::OnlyOutOfMemory(self.AggregateItems(items, made));  // E_OUTOFMEMORY or S_OK
//   return quorvane::OutOfMemoryOr(created, written);  // E_OUTOFMEMORY, else what the write gave
#pragma once

#include "platform/ZEBTypes.h"

namespace quorvane {

// E_OUTOFMEMORY when the step gave it, otherwise.
constexpr HRESULT OutOfMemoryOr(HRESULT step, HRESULT otherwise) noexcept {
  return step == E_OUTOFMEMORY ? E_OUTOFMEMORY : otherwise;
}

// E_OUTOFMEMORY when the step gave it, S_OK for anything else.
constexpr HRESULT OnlyOutOfMemory(HRESULT step) noexcept {
  return OutOfMemoryOr(step, S_OK);
}

}  // namespace quorvane
