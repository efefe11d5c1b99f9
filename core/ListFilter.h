// Filters of the lists the security objects hand out. A filter keeps the kept elements in their
// order and runs in one pass: the result is that of walking the list backwards and removing,
// without shifting the rest of the list at every removal.
#pragma once

#include <utility>

#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBLists.h"

namespace quorvane {

// Keeps the elements for which keep(element) is true.
template <class Keep>
void KeepInPlace(ZEBListValZEBBaseUnknown_var& list, Keep&& keep) {
  int kept = 0;
  for (int position = 1; position <= list.Size(); ++position) {
    if (!keep(list[position])) continue;
    if (++kept != position) list[kept] = std::move(list[position]);
  }
  // Removing from the end moves nothing.
  while (list.Size() > kept) list.RemovePosition(list.Size());
}

// The code filter of the listings: with a filter other than -1, keeps the elements whose code,
// read through interface I (its result is not looked at), equals the filter; elements that do not
// answer I stay.
template <class I>
void FilterByCode(ZEBListValZEBBaseUnknown_var& list, int filter, HRESULT (I::*read)(int&)) {
  if (filter == -1) return;
  KeepInPlace(list, [&](const ZEBBaseUnknown_var& element) {
    auto view = ZEBCast<I>(element);
    if (!view) return true;
    int code = -1;
    (view.Get()->*read)(code);
    return code == filter;
  });
}

}  // namespace quorvane
