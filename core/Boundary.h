// The boundary of the library: what a published entry point answers whatever the standard library
// throws under it. The library throws nothing of its own, but its lists, texts and vectors, and
// the client core's, allocate through the standard library, which reports running out of memory
// as std::bad_alloc; an exception must not cross a component interface, whose caller may be built
// by another compiler. So every operation of the adapters and of the administration object, and
// every exported member of PLMPosObjectBase, runs its body through Answer, written once here:
// std::bad_alloc gives E_OUTOFMEMORY; anything else, which no code of the library means to throw,
// gives E_UNEXPECTED, which every sweep refuses. Either way the out lists of the call are left
// empty: a list is handed out whole or not at all.
//
//   HRESULT ListGrantees(ZEBListValZEBBaseUnknown_var& oGrantees) override {
//     return quorvane::Answer([&] { return implementation.ListGrantees(oGrantees); },
//                             QUORVANE_EMPTY_OUT_LISTS((oGrantees)));
//   }
//
// Entry points without a result code (the factories, the adapter metaclass) give null instead
// (OrNull). On the path that throws nothing, Answer costs nothing: its handler is found through
// tables, and what it does is out of line.
#pragma once

#include <cxxabi.h>

#include <new>
#include <utility>

#include "core/PublishedOperations.h"
#include "platform/ZEBLists.h"
#include "platform/ZEBTypes.h"

namespace quorvane {

namespace boundary {

inline void EmptyIfOutList(ZEBListValZEBBaseUnknown_var& list) noexcept {
  list.RemoveAll();
}
template <class T>
void EmptyIfOutList(const T&) noexcept {}

// The result for the exception being handled, out of the way of the calls that throw nothing.
[[gnu::cold, gnu::noinline]] inline HRESULT ResultOfCaught() {
  try {
    throw;
  } catch (abi::__forced_unwind&) {
    throw;  // a cancelled thread goes on ending
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace boundary

// Empties each argument that is an out list of handles; the others stay as they are.
template <class... Arguments>
void EmptyOutLists(Arguments&... arguments) noexcept {
  (boundary::EmptyIfOutList(arguments), ...);
}

// The body's result; E_OUTOFMEMORY or E_UNEXPECTED, with the out lists emptied, when it throws.
template <class Body, class EmptyOutputs>
HRESULT Answer(Body&& body, EmptyOutputs&& emptyOutputs) {
  try {
    return body();
  } catch (...) {
    const HRESULT result = boundary::ResultOfCaught();
    emptyOutputs();
    return result;
  }
}

// The same for a call without out lists.
template <class Body>
HRESULT Answer(Body&& body) {
  return Answer(std::forward<Body>(body), []() noexcept {});
}

// The body's result, or null when it throws.
template <class Body>
auto OrNull(Body&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace quorvane

// What Answer is given to empty the out lists among a call's arguments, from the parenthesized
// argument list of an operation list's entry: QUORVANE_EMPTY_OUT_LISTS((oList, iType)).
#define QUORVANE_EMPTY_OUT_LISTS(arguments) [&]() noexcept { ::quorvane::EmptyOutLists arguments; }

// One operation of a class that answers its interface itself (a code extension, which the
// object adapter hands out as it is), forwarded to the class's Operations through Answer, from
// the interface's operation list:
//
//   class PLMPosCoreSecurityAdmin final : public PLMIPosCoreSecurityAdmin {
//     using Operations = quorvane::SecurityAdminOperations;
//    public:
//     PLMIPosCoreSecurityAdmin_OPERATIONS(QUORVANE_ANSWERED_OPERATION)
//   };
#define QUORVANE_ANSWERED_OPERATION(name, parameters, arguments)                             \
  HRESULT name parameters override {                                                         \
    return ::quorvane::Answer([&] { return Operations::name QUORVANE_WITH_SELF arguments; }, \
                              QUORVANE_EMPTY_OUT_LISTS(arguments));                          \
  }
