/*
 * Builds, changes and frees the block behind an entity's values. Setters share one order: MakeRoom
 * may grow the block, the new slot is built aside, and only then does Put, which cannot throw,
 * release the old value and install the new one, so a failed allocation leaves the values as they
 * were. Slots are packed at the front in no attribute order, and the place table leads from
 * attribute to slot. Make must have built a block before anything looks up an attribute, since
 * Place reads it unchecked.
 */
#include "standin/EntityValues.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "standin/ModelerKeys.h"

// Writes the bytes into a text as its copy assignment would: into the text's own block when that
// is large enough, the text as it was when memory runs short, and no key's identity kept.
struct ZEBUnicodeStringBytes {
  static void Assign(ZEBUnicodeString& text, const char* bytes, std::size_t length) {
    text.utf8_.assign(bytes, length);
    // Comes after the assignment, so a throw there leaves the serial alone; the exchange zeroes it
    // first, so the same serial is not reported again for this text.
    if (text.keySerial_ != 0) ZEBModelerKeys::OnKeyTextDestroyed(std::exchange(text.keySerial_, 0));
  }
};

namespace zeb::standin {

EntityValues::~EntityValues() {
  if (!block_) return;
  Slot* slots = Slots();
  // Free rather than Release: every slot goes, so no text needs a new owner, and shared slots free
  // nothing.
  for (std::size_t at = 0; at < block_->used; ++at) Free(slots[at]);
  ::operator delete(block_);
}

void EntityValues::Make(TypeValues& shared) {
  const std::size_t count = shared.known.size();
  if (count == 0) return;
  if (count > std::numeric_limits<std::uint16_t>::max()) throw std::bad_alloc();
  // Places run from 0 to count, so 255 attributes still fit one byte each and 256 need two.
  const bool wide = count > std::numeric_limits<std::uint8_t>::max();
  const std::size_t room =
      std::min<std::size_t>(count, shared.hint.load(std::memory_order_relaxed));
  void* made = ::operator new(BlockSize(count, wide, room));
  block_ = new (made)
      Header{&shared, static_cast<std::uint16_t>(count), 0, static_cast<std::uint16_t>(room), wide};
  // Place 0 means no value; the slots stay uninitialized, as only the first used ones are read.
  std::memset(Places(), 0, PlacesSize(count, wide));
}

void EntityValues::SetPlace(std::size_t at, std::size_t place) noexcept {
  if (!block_->wide) {
    Places()[at] = static_cast<unsigned char>(place);
    return;
  }
  const auto wide = static_cast<std::uint16_t>(place);
  std::memcpy(Places() + 2 * at, &wide, sizeof wide);
}

// With 4 slots used, 1 more wanted and a hint of 9, the new block gets room for 9. Slots hold
// plain bytes and pointers, so copying them moves ownership along.
void EntityValues::MakeRoom(std::size_t more) {
  if (block_->used + more <= block_->room) return;
  const Header& held = *block_;
  // As many as asked for, or as many as the type's entities have held.
  const std::size_t room =
      std::max<std::size_t>(held.used + more, held.shared->hint.load(std::memory_order_relaxed));
  void* made = ::operator new(BlockSize(held.count, held.wide, room));
  const std::size_t kept = BlockSize(held.count, held.wide, held.used);
  std::memcpy(made, block_, kept);
  ::operator delete(block_);
  block_ = static_cast<Header*>(made);
  block_->room = static_cast<std::uint16_t>(room);
}

void EntityValues::Put(std::size_t at, const Slot& made) noexcept {
  if (made.tag == kUnset) return Reset(at);
  if (const std::size_t place = Place(at)) {
    Release(Slots()[place - 1]);
    Slots()[place - 1] = made;
    return;
  }
  Slots()[block_->used] = made;
  SetPlace(at, ++block_->used);
  // Relaxed order is enough, as the hint only sizes blocks and MakeRoom still grows one that is
  // too small.
  std::atomic<std::uint16_t>& hint = block_->shared->hint;
  if (hint.load(std::memory_order_relaxed) < block_->used) {
    hint.store(block_->used, std::memory_order_relaxed);
  }
}

void EntityValues::Reset(std::size_t at) noexcept {
  const std::size_t place = Place(at);
  if (place == 0) return;
  Slot* slots = Slots();
  Release(slots[place - 1]);
  // The last slot fills the hole.
  const std::size_t last = block_->used;
  // With 5 used and place 2 freed, slot 5 moves to 2 and the attribute whose place was 5 gets 2.
  // Slots don't name their attribute, hence the search.
  if (place != last) {
    slots[place - 1] = slots[last - 1];
    for (std::size_t other = 0; other < block_->count; ++other) {
      if (Place(other) == last) {
        SetPlace(other, place);
        break;
      }
    }
  }
  SetPlace(at, 0);
  --block_->used;
}

void EntityValues::AssignText(ZEBUnicodeString& out, const char* bytes, std::size_t length) {
  ZEBUnicodeStringBytes::Assign(out, bytes, length);
}

EntityValues::Slot EntityValues::TextSlot(std::size_t at, const std::string& utf8,
                                          std::size_t also) const {
  Slot made;
  const std::vector<ZEBUnicodeString>& known = block_->shared->known[at];
  // The number is kept in one byte, so only the first 256 known texts can be referred to.
  for (std::size_t text = 0; text < known.size() && text <= 0xFF; ++text) {
    if (known[text].Str() == utf8) {
      made.tag = kKnownText;
      made.bytes[0] = static_cast<char>(text);
      return made;
    }
  }
  if (utf8.size() <= kInPlace) {
    // A 3-byte text gets tag 19, and an empty one 16, which still counts as a value.
    made.tag = static_cast<std::uint8_t>(kShortText + utf8.size());
    std::copy(utf8.begin(), utf8.end(), made.bytes);
    return made;
  }
  if (utf8.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  made.SetLength(static_cast<std::uint32_t>(utf8.size()));
  const Slot* slots = Slots();
  const std::size_t own = Place(at);
  const std::size_t other = Place(also);
  for (std::size_t place = 1; place <= block_->used; ++place) {
    const Slot& held = slots[place - 1];
    // The attribute's own slot is skipped because Put is about to release it. A slot already
    // sharing that text may match: Release then makes it the owner before the new slot goes in.
    if (place != own && place != other && (held.tag == kLongText || held.tag == kSharedText) &&
        held.Length() == utf8.size() &&
        std::memcmp(held.Pointer<char>(), utf8.data(), utf8.size()) == 0) {
      made.tag = kSharedText;
      made.SetPointer(held.Pointer<char>());
      return made;
    }
  }
  made.tag = kLongText;
  char* bytes = new char[utf8.size()];
  std::copy(utf8.begin(), utf8.end(), bytes);
  made.SetPointer(bytes);
  return made;
}

void EntityValues::Set(std::size_t at, const Value& value) {
  std::visit(
      [&](const auto& single) {
        if constexpr (std::is_same_v<std::decay_t<decltype(single)>, std::monostate>) {
          Reset(at);
        } else {
          // The template matches the held type exactly and so wins over this overload, which would
          // otherwise call itself.
          Set(at, single);
        }
      },
      value);
}

void EntityValues::SetTexts(std::size_t first, const ZEBUnicodeString& firstText,
                            std::size_t second, const ZEBUnicodeString& secondText) {
  // Counts only texts that need a new slot: a null text, or an attribute that already has a place,
  // adds none.
  MakeRoom(static_cast<std::size_t>(!firstText.IsNull() && Place(first) == 0) +
           static_cast<std::size_t>(!secondText.IsNull() && Place(second) == 0));
  // Neither shares the other's value, which the first Put may free.
  const Slot madeFirst = firstText.IsNull() ? Slot{} : TextSlot(first, firstText.Str(), second);
  Slot madeSecond;
  try {
    if (!secondText.IsNull()) madeSecond = TextSlot(second, secondText.Str(), first);
  } catch (...) {
    // The first slot is not in the block yet, so nothing else would free its text.
    Free(madeFirst);
    throw;
  }
  Put(first, madeFirst);
  Put(second, madeSecond);
}

void EntityValues::SetList(std::size_t at, std::vector<Value> values) {
  MakeRoom(Place(at) == 0 ? 1 : 0);
  Slot made;
  made.tag = kList;
  made.SetPointer(new std::vector<Value>(std::move(values)));
  Put(at, made);
}

Value EntityValues::Single(std::size_t at) const {
  Value single;
  const auto take = [&](auto value) {
    if (!Get(at, value)) return false;
    single = std::move(value);
    return true;
  };
  // Get succeeds only for the type the slot holds, so the first success ends the chain; a list
  // matches none and gives monostate.
  if (!take(ZEBUnicodeString()) && !take(int{}) && !take(ZEBBinary()) && !take(double{}) &&
      !take(ZEBTime()) && !take(ZEBBoolean{})) {
    single = std::monostate();
  }
  return single;
}

// If two slots share the text, the first found becomes kLongText and the other stays shared, so
// one owner remains.
void EntityValues::Release(Slot& slot) noexcept {
  if (slot.tag == kLongText) {
    Slot* slots = Slots();
    for (std::size_t other = 0; other < block_->used; ++other) {
      Slot& sharing = slots[other];
      if (sharing.tag == kSharedText && sharing.Pointer<char>() == slot.Pointer<char>()) {
        sharing.tag = kLongText;
        slot = Slot{};
        return;
      }
    }
  }
  Free(slot);
  slot = Slot{};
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
