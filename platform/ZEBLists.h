// The platform's lists.
//
// ZEBListVal<T> is a 1-based list of values (handles or texts): positions run from 1 to Size().
// Locate finds a value by equality (handles: the same pointer), from a start position, and gives
// 0 when it is absent. ZEBListPtr<T> is a 1-based list of raw pointers that counts nothing: when
// the platform fills one with interface pointers, each element holds a reference that the
// receiver releases.
//
// A position outside 1..Size() given to operator[] or RemovePosition throws std::out_of_range:
// that is a programming error, never a way to report a missing element.
#pragma once

#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBString.h"

template <class T>
class ZEBListVal {
 public:
  ZEBListVal() = default;

  int Size() const noexcept { return static_cast<int>(items_.size()); }
  T& operator[](int position) { return items_.at(Index(position)); }
  const T& operator[](int position) const { return items_.at(Index(position)); }
  void Append(const T& value) {
    Grow();
    items_.push_back(value);
  }
  void Append(T&& value) {
    Grow();
    items_.push_back(std::move(value));
  }
  // Position of the first element equal to value at or after start, or 0.
  int Locate(const T& value, int start = 1) const {
    for (int position = start < 1 ? 1 : start; position <= Size(); ++position) {
      if (items_[position - 1] == value) return position;
    }
    return 0;
  }
  // Later elements move down by one.
  void RemovePosition(int position) { items_.erase(items_.begin() + Index(position)); }
  void RemoveAll() noexcept {
    // Releasing many handles waits on each one's object: the one kReleaseAhead places on is
    // asked for while this one goes.
    if constexpr (requires(const T& handle) { handle.Get(); }) {
      for (std::size_t at = 0; at < items_.size(); ++at) {
        if (at + kReleaseAhead < items_.size())
          __builtin_prefetch(items_[at + kReleaseAhead].Get());
        items_[at] = T();
      }
    }
    items_.clear();
  }
  void Reserve(int count) { items_.reserve(count > 0 ? static_cast<std::size_t>(count) : 0u); }

 private:
  static constexpr std::size_t kReleaseAhead = 8;
  std::size_t Index(int position) const {
    if (position < 1 || position > Size()) throw std::out_of_range("ZEBListVal position");
    return static_cast<std::size_t>(position - 1);
  }
  // A first block for a few elements, where growing one at a time would take several.
  void Grow() {
    if (items_.capacity() == 0) items_.reserve(kFirstBlock);
  }
  static constexpr std::size_t kFirstBlock = 8;
  std::vector<T> items_;
};

template <class T>
class ZEBListPtr {
 public:
  int Size() const noexcept { return static_cast<int>(items_.size()); }
  T* operator[](int position) const {
    if (position < 1 || position > Size()) throw std::out_of_range("ZEBListPtr position");
    return items_[static_cast<std::size_t>(position - 1)];
  }
  T*& At(int position) {
    if (position < 1 || position > Size()) throw std::out_of_range("ZEBListPtr position");
    return items_[static_cast<std::size_t>(position - 1)];
  }
  void Append(T* pointer) {
    if (items_.capacity() == 0) items_.reserve(kFirstBlock);  // as ZEBListVal
    items_.push_back(pointer);
  }
  void RemoveAll() noexcept { items_.clear(); }
  void Reserve(int count) { items_.reserve(count > 0 ? static_cast<std::size_t>(count) : 0u); }

 private:
  static constexpr std::size_t kFirstBlock = 8;
  std::vector<T*> items_;
};

// A raw pointer collection: counts nothing.
using ZEBRawCollPV = ZEBListPtr<void>;

using ZEBListValZEBBaseUnknown_var = ZEBListVal<ZEBBaseUnknown_var>;
using ZEBListValZEBString = ZEBListVal<ZEBString>;
using ZEBListValZEBUnicodeString = ZEBListVal<ZEBUnicodeString>;
