// Filters of the lists the security objects hand out. A listing runs its filter on each view as
// it makes it, while the view's entity is at hand: a list walked a second time to filter it would
// wait on every element's memory again once the list outgrows the caches.
#pragma once

#include "platform/ZEBBaseUnknown.h"

namespace quorvane {

// A test of the views a listing makes, which keeps a view when it says S_OK and leaves it out when
// it says S_FALSE; E_OUTOFMEMORY, when memory ran short for the test, ends the listing. The
// default keeps every view. It refers to the test it is made from, which must outlive the
// listing.
class ViewFilter {
 public:
  ViewFilter() = default;
  template <class Test>
  explicit ViewFilter(const Test& test) noexcept
      : test_(&test), run_([](const void* test, const ZEBBaseUnknown_var& view) {
          return (*static_cast<const Test*>(test))(view);
        }) {}

  HRESULT Keeps(const ZEBBaseUnknown_var& view) const { return run_ ? run_(test_, view) : S_OK; }

 private:
  const void* test_ = nullptr;
  HRESULT (*run_)(const void*, const ZEBBaseUnknown_var&) = nullptr;
};

// The code filter of the listings: with a code other than -1, keeps the views whose code, read
// through interface I (its result is not looked at, unless memory ran short for it), equals it;
// views that do not answer I stay.
template <class I>
class CodeFilter {
 public:
  CodeFilter(int code, HRESULT (I::*read)(int&)) noexcept : code_(code), read_(read) {}

  // The code -1 filters nothing.
  operator ViewFilter() const noexcept {  // NOLINT(google-explicit-constructor)
    return code_ == -1 ? ViewFilter() : ViewFilter(*this);
  }

  HRESULT operator()(const ZEBBaseUnknown_var& view) const {
    auto answering = ZEBCast<I>(view);
    if (!answering) return S_OK;
    int code = -1;
    if ((answering.Get()->*read_)(code) == E_OUTOFMEMORY) return E_OUTOFMEMORY;
    return code == code_ ? S_OK : S_FALSE;
  }

 private:
  int code_;
  HRESULT (I::*read_)(int&);
};

}  // namespace quorvane
