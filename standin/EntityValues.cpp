#include "standin/EntityValues.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace zeb::standin {

EntityValues::~EntityValues() {
  if (!slots_) return;
  const std::size_t count = Count();
  for (std::size_t at = 0; at < count; ++at) Free(slots_[at]);
  ::operator delete(reinterpret_cast<std::uint64_t*>(slots_) - 1);
}

void EntityValues::Make(std::size_t count) {
  if (count == 0) return;
  void* block = ::operator new(sizeof(std::uint64_t) + count * sizeof(Slot));
  *static_cast<std::uint64_t*>(block) = count;
  slots_ = reinterpret_cast<Slot*>(static_cast<std::uint64_t*>(block) + 1);
  for (std::size_t at = 0; at < count; ++at) new (slots_ + at) Slot();
}

// Texts of up to kInPlace bytes are made without a block: pieced together, they fill out's own.
void EntityValues::AssignText(ZEBUnicodeString& out, const char* bytes, std::size_t length) {
  if (out.Str().capacity() < length) {
    out = ZEBUnicodeString(std::string(bytes, length));  // the one block, made before out changes
    return;
  }
  out = ZEBUnicodeString();
  for (std::size_t at = 0; at < length; at += kInPlace) {
    out.Append(ZEBUnicodeString(std::string(bytes + at, std::min(kInPlace, length - at))));
  }
}

EntityValues::Slot EntityValues::TextSlot(std::size_t at, const std::string& utf8) const {
  Slot made;
  if (utf8.size() <= kInPlace) {
    made.tag = static_cast<std::uint8_t>(kShortText + utf8.size());
    std::memcpy(made.bytes, utf8.data(), utf8.size());
    return made;
  }
  if (utf8.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  made.SetLength(static_cast<std::uint32_t>(utf8.size()));
  const std::size_t count = Count();
  for (std::size_t other = 0; other < count; ++other) {
    const Slot& held = slots_[other];
    if (other != at && (held.tag == kLongText || held.tag == kSharedText) &&
        held.Length() == utf8.size() &&
        std::memcmp(held.Pointer<char>(), utf8.data(), utf8.size()) == 0) {
      made.tag = kSharedText;
      made.SetPointer(held.Pointer<char>());
      return made;
    }
  }
  made.tag = kLongText;
  char* bytes = new char[utf8.size()];
  std::memcpy(bytes, utf8.data(), utf8.size());
  made.SetPointer(bytes);
  return made;
}

void EntityValues::Set(std::size_t at, const Value& value) {
  std::visit(
      [&](const auto& single) {
        if constexpr (std::is_same_v<std::decay_t<decltype(single)>, std::monostate>) {
          Reset(at);
        } else {
          Set(at, single);
        }
      },
      value);
}

void EntityValues::SetList(std::size_t at, std::vector<Value> values) {
  Slot made;
  made.tag = kList;
  made.SetPointer(new std::vector<Value>(std::move(values)));
  Replace(at, made);
}

Value EntityValues::Single(std::size_t at) const {
  Value single;
  const auto take = [&](auto value) {
    if (!Get(at, value)) return false;
    single = std::move(value);
    return true;
  };
  if (!take(ZEBUnicodeString()) && !take(int{}) && !take(ZEBBinary()) && !take(double{}) &&
      !take(ZEBTime()) && !take(ZEBBoolean{})) {
    single = std::monostate();
  }
  return single;
}

void EntityValues::Replace(std::size_t at, const Slot& made) noexcept {
  const Slot held = slots_[at];
  slots_[at] = made;
  if (held.tag == kLongText) {
    // Another attribute that shares the text takes it over.
    const std::size_t count = Count();
    for (std::size_t other = 0; other < count; ++other) {
      Slot& sharing = slots_[other];
      if (sharing.tag == kSharedText && sharing.Pointer<char>() == held.Pointer<char>()) {
        sharing.tag = kLongText;
        return;
      }
    }
  }
  Free(held);
}

void EntityValues::Free(const Slot& slot) noexcept {
  switch (slot.tag) {
    case kLongText:
      delete[] slot.Pointer<char>();
      break;
    case kBinary:
      delete slot.Pointer<ZEBBinary>();
      break;
    case kList:
      delete slot.Pointer<std::vector<Value>>();
      break;
    default:
      break;
  }
}

}  // namespace zeb::standin
