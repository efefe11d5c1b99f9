// The attribute values of one entity: a slot of 16 bytes for each attribute of its type, side by
// side in one block. A slot holds a number, a date, a flag or a text of up to 15 bytes in place
// (most values are such), and points at a block of its own for a longer text, a byte string or
// a list of values. The same longer text given to two attributes of one entity (an identifier
// and its external identifier) is kept once.
//
//   values.Make(type.Attributes().size());   // every attribute without a value
//   values.Set(index, ZEBUnicodeString("Y"));
//   values.With<ZEBUnicodeString>(index, [&](const ZEBUnicodeString& text) { out = text; });
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/ZEBBinary.h"
#include "platform/ZEBString.h"

namespace zeb::standin {

using Value =
    std::variant<std::monostate, ZEBUnicodeString, int, ZEBBinary, double, ZEBTime, ZEBBoolean>;

class EntityValues {
 public:
  EntityValues() noexcept = default;
  EntityValues(const EntityValues&) = delete;
  EntityValues& operator=(const EntityValues&) = delete;
  ~EntityValues();

  // Room for count attributes, none valuated; throws std::bad_alloc when memory cannot be had.
  void Make(std::size_t count);

  bool Valuated(std::size_t at) const noexcept { return slots_[at].tag != kUnset; }

  // Calls use with the single value of the attribute, when it holds one of type T; false
  // otherwise. A text kept in place is handed over in a text of its own, made without a block.
  template <class T, class Use>
  bool With(std::size_t at, Use&& use) const {
    const Slot& slot = slots_[at];
    if constexpr (std::is_same_v<T, ZEBUnicodeString>) {
      if (slot.tag >= kShortText) {
        const ZEBUnicodeString text(std::string(slot.bytes, slot.tag - kShortText));
        use(text);
        return true;
      }
      if (slot.tag != kLongText) return false;
      use(slot.Pointer<LongText>()->text);
    } else if constexpr (std::is_same_v<T, ZEBBinary>) {
      if (slot.tag != kBinary) return false;
      use(*slot.Pointer<ZEBBinary>());
    } else {
      if (slot.tag != TagOf<T>()) return false;
      T value;
      std::memcpy(&value, slot.bytes, sizeof value);
      use(static_cast<const T&>(value));
    }
    return true;
  }

  // Gives the attribute the value; throws std::bad_alloc, the value as it was, when memory
  // cannot be had.
  template <class T>
  void Set(std::size_t at, const T& value) {
    Slot made;
    if constexpr (std::is_same_v<T, ZEBUnicodeString>) {
      made = TextSlot(at, value.Str());
      if (!made.Pointer<LongText>() && made.tag == kLongText) made.SetPointer(new LongText{value});
    } else if constexpr (std::is_same_v<T, ZEBBinary>) {
      made.tag = kBinary;
      made.SetPointer(new ZEBBinary(value));
    } else {
      static_assert(sizeof(T) <= sizeof made.bytes && std::is_trivially_copyable_v<T>);
      made.tag = TagOf<T>();
      std::memcpy(made.bytes, &value, sizeof value);
    }
    Replace(at, made);
  }
  // The same for a value of any type; monostate leaves the attribute without a value.
  void Set(std::size_t at, const Value& value);
  // Takes the text; one that stores nothing leaves the attribute without a value.
  void SetText(std::size_t at, ZEBUnicodeString&& text);
  void SetList(std::size_t at, std::vector<Value> values);
  void Reset(std::size_t at) noexcept { Replace(at, Slot{}); }

  // The single value, or monostate; the list of a multi-valued attribute, or null.
  Value Single(std::size_t at) const;
  const std::vector<Value>* List(std::size_t at) const noexcept {
    return slots_[at].tag == kList ? slots_[at].Pointer<std::vector<Value>>() : nullptr;
  }

 private:
  enum Tag : std::uint8_t {
    kUnset,
    kInteger,
    kReal,
    kDate,
    kBoolean,
    kLongText,
    kBinary,
    kList,
    kShortText = 16,  // plus the length of the text kept in place
  };
  static constexpr std::size_t kInPlace = 15;

  // A longer text, shared by the attributes of the entity that hold it.
  struct LongText {
    ZEBUnicodeString text;
    std::uint32_t holders = 1;
  };

  struct alignas(8) Slot {
    char bytes[kInPlace] = {};
    std::uint8_t tag = kUnset;

    template <class T>
    T* Pointer() const noexcept {
      T* pointer;
      std::memcpy(&pointer, bytes, sizeof pointer);
      return pointer;
    }
    template <class T>
    void SetPointer(T* pointer) noexcept {
      std::memcpy(bytes, &pointer, sizeof pointer);
    }
  };
  static_assert(sizeof(Slot) == 16);

  template <class T>
  static constexpr Tag TagOf() {
    if constexpr (std::is_same_v<T, int>) return kInteger;
    if constexpr (std::is_same_v<T, double>) return kReal;
    if constexpr (std::is_same_v<T, ZEBTime>) return kDate;
    if constexpr (std::is_same_v<T, ZEBBoolean>) return kBoolean;
  }

  // The slot of a text kept in place or shared with another attribute; for a longer text that
  // is new, one of kLongText without a pointer yet.
  Slot TextSlot(std::size_t at, const std::string& utf8) noexcept;
  // Puts the slot in place of the attribute's, and lets go of what that one held.
  void Replace(std::size_t at, const Slot& made) noexcept;
  static void Release(const Slot& slot) noexcept;
  std::size_t Count() const noexcept {
    return slots_ ? reinterpret_cast<const std::uint64_t*>(slots_)[-1] : 0;
  }

  Slot* slots_ = nullptr;  // after the count, in the same block
};

}  // namespace zeb::standin
