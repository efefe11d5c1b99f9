#include "standin/EntityValues.h"

#include <utility>

namespace zeb::standin {

EntityValues::~EntityValues() {
  if (!slots_) return;
  const std::size_t count = Count();
  for (std::size_t at = 0; at < count; ++at) Release(slots_[at]);
  ::operator delete(reinterpret_cast<std::uint64_t*>(slots_) - 1);
}

void EntityValues::Make(std::size_t count) {
  if (count == 0) return;
  void* block = ::operator new(sizeof(std::uint64_t) + count * sizeof(Slot));
  *static_cast<std::uint64_t*>(block) = count;
  slots_ = reinterpret_cast<Slot*>(static_cast<std::uint64_t*>(block) + 1);
  for (std::size_t at = 0; at < count; ++at) new (slots_ + at) Slot();
}

EntityValues::Slot EntityValues::TextSlot(std::size_t at, const std::string& utf8) noexcept {
  Slot made;
  if (utf8.size() <= kInPlace) {
    made.tag = static_cast<std::uint8_t>(kShortText + utf8.size());
    std::memcpy(made.bytes, utf8.data(), utf8.size());
    return made;
  }
  made.tag = kLongText;
  const std::size_t count = Count();
  for (std::size_t other = 0; other < count; ++other) {
    const Slot& held = slots_[other];
    if (other == at || held.tag != kLongText) continue;
    if (LongText* shared = held.Pointer<LongText>(); shared->text.Str() == utf8) {
      ++shared->holders;
      made.SetPointer(shared);
      return made;
    }
  }
  return made;
}

void EntityValues::SetText(std::size_t at, ZEBUnicodeString&& text) {
  if (text.IsNull()) return Reset(at);
  Slot made = TextSlot(at, text.Str());
  if (made.tag == kLongText && !made.Pointer<LongText>()) {
    made.SetPointer(new LongText{std::move(text)});
  }
  Replace(at, made);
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
  const auto take = [&](const auto& value) { single = value; };
  With<ZEBUnicodeString>(at, take) || With<int>(at, take) || With<ZEBBinary>(at, take) ||
      With<double>(at, take) || With<ZEBTime>(at, take) || With<ZEBBoolean>(at, take);
  return single;
}

void EntityValues::Replace(std::size_t at, const Slot& made) noexcept {
  Release(slots_[at]);
  slots_[at] = made;
}

void EntityValues::Release(const Slot& slot) noexcept {
  switch (slot.tag) {
    case kLongText:
      if (LongText* text = slot.Pointer<LongText>(); --text->holders == 0) delete text;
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
