// The attribute values of one entity, in one block: for each attribute of its type, the place of
// its value (or none), and a slot of 16 bytes for each value held. A slot holds a number, a date,
// a flag, one of the texts the attribute is known to take (its authorized values, kept once by
// the type), or another text of up to 15 bytes in place; a longer text is a block of its bytes
// alone, and a byte string or a list of values a block of its own. The same longer text given to
// two attributes of one entity (an identifier and its external identifier) is kept once. The
// block is made with room for as many values as an entity of the type has held at most, so that
// making an entity like the last one does not grow it.
//
//   values.Make(shared);                      // every attribute without a value
//   values.Set(index, ZEBUnicodeString("Y"));
//   values.Get(index, text);  // into the text's own block when it is large enough
#pragma once

#include <atomic>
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

// What the entities of one type share: the texts each attribute is known to take, and how many
// values an entity of the type has held at most.
struct TypeValues {
  std::vector<std::vector<ZEBUnicodeString>> known;  // by attribute, as the type orders them
  std::atomic<std::uint16_t> hint{0};
};

class EntityValues {
 public:
  EntityValues() noexcept = default;
  EntityValues(const EntityValues&) = delete;
  EntityValues& operator=(const EntityValues&) = delete;
  ~EntityValues();

  // Room for the type's attributes, none valuated; throws std::bad_alloc when memory cannot be
  // had. What the type shares outlives the values.
  void Make(TypeValues& shared);

  bool Valuated(std::size_t at) const noexcept { return Place(at) != 0; }

  // The single value of the attribute into out, when it holds one of type T; false, out
  // untouched, otherwise. Throws std::bad_alloc, out as it was, when memory cannot be had: a text
  // goes into out's own block when that is large enough, and takes none otherwise.
  template <class T>
  bool Get(std::size_t at, T& out) const {
    const std::size_t place = Place(at);
    if (place == 0) return false;
    const Slot& slot = Slots()[place - 1];
    if constexpr (std::is_same_v<T, ZEBUnicodeString>) {
      if (slot.tag == kKnownText) {
        out = block_->shared->known[at][static_cast<unsigned char>(slot.bytes[0])];
      } else if (slot.tag >= kShortText) {
        AssignText(out, slot.bytes, slot.tag - kShortText);
      } else if (slot.tag == kLongText || slot.tag == kSharedText) {
        AssignText(out, slot.Pointer<char>(), slot.Length());
      } else {
        return false;
      }
    } else if constexpr (std::is_same_v<T, ZEBBinary>) {
      if (slot.tag != kBinary) return false;
      out = *slot.Pointer<ZEBBinary>();
    } else {
      if (slot.tag != TagOf<T>()) return false;
      std::memcpy(&out, slot.bytes, sizeof out);
    }
    return true;
  }

  // Gives the attribute the value; throws std::bad_alloc, the value as it was, when memory
  // cannot be had.
  template <class T>
  void Set(std::size_t at, const T& value) {
    MakeRoom(Place(at) == 0 ? 1 : 0);
    Slot made;
    if constexpr (std::is_same_v<T, ZEBUnicodeString>) {
      made = TextSlot(at, value.Str());
    } else if constexpr (std::is_same_v<T, ZEBBinary>) {
      made.tag = kBinary;
      made.SetPointer(new ZEBBinary(value));
    } else {
      static_assert(sizeof(T) <= sizeof made.bytes && std::is_trivially_copyable_v<T>);
      made.tag = TagOf<T>();
      std::memcpy(made.bytes, &value, sizeof value);
    }
    Put(at, made);
  }
  // The same for a value of any type; monostate leaves the attribute without a value.
  void Set(std::size_t at, const Value& value);
  // A text that stores nothing leaves the attribute without a value.
  void SetText(std::size_t at, const ZEBUnicodeString& text) {
    if (text.IsNull()) {
      Reset(at);
    } else {
      Set(at, text);
    }
  }
  // Gives two attributes of the entity their texts, as SetText does, both or neither: throws
  // std::bad_alloc, both as they were, when memory cannot be had.
  void SetTexts(std::size_t first, const ZEBUnicodeString& firstText, std::size_t second,
                const ZEBUnicodeString& secondText);
  void SetList(std::size_t at, std::vector<Value> values);
  void Reset(std::size_t at) noexcept;

  // The single value, or monostate; the list of a multi-valued attribute, or null.
  Value Single(std::size_t at) const;
  const std::vector<Value>* List(std::size_t at) const noexcept {
    const std::size_t place = Place(at);
    if (place == 0 || Slots()[place - 1].tag != kList) return nullptr;
    return Slots()[place - 1].Pointer<std::vector<Value>>();
  }

 private:
  enum Tag : std::uint8_t {
    kUnset,
    kInteger,
    kReal,
    kDate,
    kBoolean,
    kLongText,    // the block of a longer text, which the slot frees
    kSharedText,  // the block of another attribute's kLongText
    kBinary,
    kList,
    kKnownText,       // one of the attribute's known texts, by its number
    kShortText = 16,  // plus the length of the text kept in place
  };
  static constexpr std::size_t kInPlace = 15;

  // A pointer, and for a longer text its length, or the bytes of a value kept in place.
  struct alignas(8) Slot {
    char bytes[kInPlace] = {};
    std::uint8_t tag = kUnset;

    template <class T>
    T* Pointer() const noexcept {
      static_assert(sizeof(T*) == sizeof(void*));
      T* pointer;
      std::memcpy(&pointer, bytes, sizeof(void*));
      return pointer;
    }
    template <class T>
    void SetPointer(T* pointer) noexcept {
      std::memcpy(bytes, &pointer, sizeof(void*));
    }
    std::uint32_t Length() const noexcept {
      std::uint32_t length;
      std::memcpy(&length, bytes + sizeof(void*), sizeof length);
      return length;
    }
    void SetLength(std::uint32_t length) noexcept {
      std::memcpy(bytes + sizeof(void*), &length, sizeof length);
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

  // What the block holds first; the places follow (one byte each, two past 255 attributes),
  // then the slots.
  struct Header {
    TypeValues* shared;
    std::uint16_t count;
    std::uint16_t used;
    std::uint16_t room;
    bool wide;
  };
  static_assert(sizeof(Header) % alignof(Slot) == 0);

  static std::size_t PlacesSize(std::size_t count, bool wide) noexcept {
    return (count * (wide ? 2 : 1) + 7) / 8 * 8;
  }
  static std::size_t BlockSize(std::size_t count, bool wide, std::size_t room) noexcept {
    return sizeof(Header) + PlacesSize(count, wide) + room * sizeof(Slot);
  }
  unsigned char* Places() const noexcept { return reinterpret_cast<unsigned char*>(block_ + 1); }
  Slot* Slots() const noexcept {
    return reinterpret_cast<Slot*>(Places() + PlacesSize(block_->count, block_->wide));
  }
  // The slot of the attribute's value plus one, 0 for none.
  std::size_t Place(std::size_t at) const noexcept {
    if (!block_->wide) return Places()[at];
    std::uint16_t place;
    std::memcpy(&place, Places() + 2 * at, sizeof place);
    return place;
  }
  void SetPlace(std::size_t at, std::size_t place) noexcept;

  static void AssignText(ZEBUnicodeString& out, const char* bytes, std::size_t length);
  // The slot of the text for the attribute: known, in place, shared with an attribute other than
  // at and also, or in a block of its own.
  Slot TextSlot(std::size_t at, const std::string& utf8, std::size_t also) const;
  Slot TextSlot(std::size_t at, const std::string& utf8) const { return TextSlot(at, utf8, at); }
  // Room for that many more values (the block grows, or throws std::bad_alloc as it was).
  void MakeRoom(std::size_t more);
  // Puts the slot as the attribute's value, in the room made, and lets go of what it held; an
  // unset slot takes the value away.
  void Put(std::size_t at, const Slot& made) noexcept;
  // Lets go of the slot's value: another attribute that shares its text takes the text over.
  void Release(Slot& slot) noexcept;
  // Frees the blocks the slot holds (none when it shares another's).
  static void Free(const Slot& slot) noexcept;

  Header* block_ = nullptr;
};

}  // namespace zeb::standin
