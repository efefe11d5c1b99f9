// Reading a model file: the JSON, its layout (ModelLayout.h) and the shape of the model it
// describes, with every error named by its place in the file. The file is read as it is parsed,
// one node at a time, so that a large model costs little more than the parse itself. Files come
// from anyone: every step is linear in the file whatever it holds (keys given twice are found by
// hashing, never by scanning what came before), and what the file gives reaches the messages
// escaped (ModelText.h).
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "inspect/JsonScan.h"
#include "inspect/ModelLayout.h"
#include "inspect/ModelText.h"
#include "inspect/QuorvaneLoader.h"

namespace quorvane::inspect {
namespace {

using Json = nlohmann::json;
using layout::InfoOf;
using text::Article;
using text::KindList;
using text::NodePointer;
using text::Quoted;

// A key as a token of a JSON pointer ("~" and "/" as "~0" and "~1"), escaped for printing.
std::string Child(std::string pointer, std::string_view key) {
  std::string token;
  for (const char c : key) {
    if (c == '~') {
      token += "~0";
    } else if (c == '/') {
      token += "~1";
    } else {
      token += c;
    }
  }
  pointer += '/';
  pointer += text::Escaped(token);
  return pointer;
}

std::string Child(std::string pointer, std::size_t position) {
  pointer += '/';
  pointer += std::to_string(position);
  return pointer;
}

// SipHash-1-3 of the text under a key drawn once per process, so that no file can be made of
// keys that collide in the sets below.
std::uint64_t KeyedHash(std::string_view text) {
  static const std::array<std::uint64_t, 2> kKey = [] {
    std::array<std::uint64_t, 2> key{0x0706050403020100, 0x0F0E0D0C0B0A0908};
    try {
      std::random_device device;
      for (std::uint64_t& half : key) half ^= std::uint64_t{device()} << 32 | device();
    } catch (...) {  // no source of randomness: the fixed key, and the process's layout
      key[0] ^= reinterpret_cast<std::uintptr_t>(&key);
    }
    return key;
  }();
  std::uint64_t v0 = 0x736F6D6570736575 ^ kKey[0], v1 = 0x646F72616E646F6D ^ kKey[1];
  std::uint64_t v2 = 0x6C7967656E657261 ^ kKey[0], v3 = 0x7465646279746573 ^ kKey[1];
  const auto rotate = [](std::uint64_t x, int bits) { return x << bits | x >> (64 - bits); };
  const auto round = [&] {
    v0 += v1, v1 = rotate(v1, 13), v1 ^= v0, v0 = rotate(v0, 32);
    v2 += v3, v3 = rotate(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotate(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotate(v1, 17), v1 ^= v2, v2 = rotate(v2, 32);
  };
  const auto take = [&](std::uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  };
  // Little-endian words of eight bytes (a load each, where the machine is little-endian), then
  // what is left.
  const auto bytes = [&](std::size_t at, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t byte = 0; byte < count; ++byte) {
      word |= std::uint64_t{static_cast<unsigned char>(text[at + byte])} << (8 * byte);
    }
    return word;
  };
  std::size_t at = 0;
  for (; text.size() - at >= 8; at += 8) take(bytes(at, 8));
  take(bytes(at, text.size() - at) | std::uint64_t{text.size() & 0xFF} << 56);
  v2 ^= 0xFF;
  round(), round(), round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// A set of keys (of one object, or the nodes' keys), held elsewhere and known here by their
// places there: open addressing over the keys' hashes, a few cache lines a key however many
// there are.
class KeySet {
 public:
  // Adds the key, which is held at the place, and returns the place; when an equal key was
  // added before, adds nothing and returns its place. keyAt(place) gives the key held at a
  // place added before.
  template <class KeyAt>
  std::size_t Add(std::string_view key, std::size_t place, const KeyAt& keyAt) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    const std::uint64_t hash = KeyedHash(key);
    for (std::size_t at = hash & Mask();; at = (at + 1) & Mask()) {
      Slot& slot = slots_[at];
      if (slot.place == kEmpty) {
        slot = {hash, place};
        ++count_;
        return place;
      }
      if (slot.hash == hash && keyAt(slot.place) == key) return slot.place;
    }
  }
  // The same; false when an equal key was added before.
  template <class KeyAt>
  bool Insert(std::string_view key, std::size_t place, const KeyAt& keyAt) {
    return Add(key, place, keyAt) == place;
  }

  // The place of the key, if it was added.
  template <class KeyAt>
  std::optional<std::size_t> Find(std::string_view key, const KeyAt& keyAt) const {
    if (count_ == 0) return std::nullopt;
    const std::uint64_t hash = KeyedHash(key);
    for (std::size_t at = hash & Mask();; at = (at + 1) & Mask()) {
      const Slot& slot = slots_[at];
      if (slot.place == kEmpty) return std::nullopt;
      if (slot.hash == hash && keyAt(slot.place) == key) return slot.place;
    }
  }

  // Forgets every key, at a cost of what it held: a set emptied in place would keep the slots of
  // the largest object, and cost them on every object after it.
  void Clear() {
    if (count_ == 0) return;
    slots_ = {};
    count_ = 0;
  }

 private:
  static constexpr std::size_t kEmpty = std::numeric_limits<std::size_t>::max();
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t place = kEmpty;
  };
  std::size_t Mask() const { return slots_.size() - 1; }
  void Grow() {
    std::vector<Slot> old(std::max<std::size_t>(16, 2 * slots_.size()));
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.place == kEmpty) continue;
      std::size_t at = slot.hash & Mask();
      while (slots_[at].place != kEmpty) at = (at + 1) & Mask();
      slots_[at] = slot;
    }
  }
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

// A scalar of the file, as the reader holds it until its node is read, or the mark of a list or
// an object. Its text is the file's own, or the reader's copy of what the file escaped.
struct Value {
  enum class Type { Null, Truth, Integer, Whole, Real, Text, List, Object };
  Type type = Type::Null;
  bool truth = false;
  std::int64_t integer = 0;
  std::uint64_t whole = 0;
  double real = 0;
  std::string_view text;

  static Value Of(Type type) {
    Value value;
    value.type = type;
    return value;
  }
  bool Is(Type wanted) const { return type == wanted; }
};

// A key of a node and its value: a scalar, or a list of scalars, or an object of which the
// flags' keys are kept (what lies deeper is only marked as a list or an object).
struct Member {
  std::string_view key;
  Value value;
  std::vector<Value> items;  // List
  unsigned flagsSeen = 0;    // Object: the flags it has, by flag
  std::array<Value, kFunctionFlagCount> flags;

  // The value of a flag of an object, or null.
  const Value* Flag(std::size_t flag) const {
    return flagsSeen & (1u << flag) ? &flags[flag] : nullptr;
  }
};

// What a value is, for "found ...": the value itself when it is short.
std::string Found(const Value& value) {
  switch (value.type) {
    case Value::Type::Null:
      return "null";
    case Value::Type::Truth:
      return value.truth ? "true" : "false";
    case Value::Type::Integer:
      return std::to_string(value.integer);
    case Value::Type::Whole:
      return std::to_string(value.whole);
    case Value::Type::Real:
      return Json(value.real).dump();
    case Value::Type::List:
      return "an array";
    case Value::Type::Object:
      return "an object";
    case Value::Type::Text:
      break;
  }
  constexpr std::size_t kShown = 40;
  if (value.text.size() <= kShown + 3) return Quoted(value.text);
  std::size_t cut = kShown;
  // Not inside a character of several bytes.
  while (cut > 0 && (static_cast<unsigned char>(value.text[cut]) & 0xC0) == 0x80) --cut;
  std::string text = Quoted(std::string_view(value.text).substr(0, cut));
  text.pop_back();
  return text + "...";
}

// An integer that fits in T, if the value is one: written as an integer, or, as JSON Schema
// reads integers, as a number without a fraction.
template <class T>
std::optional<T> Integer(const Value& value) {
  constexpr auto kLowest = static_cast<double>(std::numeric_limits<T>::min());
  if (value.Is(Value::Type::Real) && std::trunc(value.real) == value.real &&
      value.real >= kLowest && value.real < -kLowest) {
    return static_cast<T>(value.real);
  }
  if (value.Is(Value::Type::Integer) && value.integer >= std::numeric_limits<T>::min() &&
      value.integer <= std::numeric_limits<T>::max()) {
    return static_cast<T>(value.integer);
  }
  if (value.Is(Value::Type::Whole) &&
      value.whole <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
    return static_cast<T>(value.whole);
  }
  return std::nullopt;
}

std::string KeyList(std::span<const char* const> keys) {
  std::string list;
  for (std::size_t at = 0; at < keys.size(); ++at) {
    if (at > 0) list += at + 1 == keys.size() ? " and " : ", ";
    list += '"';
    list += keys[at];
    list += '"';
  }
  return list;
}

// The names as views, so that comparing with one does not measure it.
template <std::size_t count>
std::array<std::string_view, count> Views(const char* const (&names)[count]) {
  std::array<std::string_view, count> views;
  for (std::size_t at = 0; at < count; ++at) views[at] = names[at];
  return views;
}

std::string KindNames() {
  std::vector<const char*> names;
  for (const layout::KindInfo& kind : layout::kKinds) names.push_back(kind.name);
  std::string list = KeyList(names);
  return list.replace(list.rfind(" and "), 5, " or ");
}

std::string CodeExpectation(const layout::CodeDescription& described) {
  std::string text = std::string(described.what) + ": -1 (undefined)";
  for (std::size_t code = 0; code < described.names.size(); ++code) {
    text += code + 1 == described.names.size() ? " or " : ", ";
    text += std::to_string(code) + " " + described.names[code];
  }
  return text;
}

constexpr const char* kFlagExpectation = "a flag: -1 (unset), 0 (N) or 1 (Y)";

std::string Expectation(const layout::Field& field) {
  switch (field.type) {
    case layout::ValueType::Text:
      return "a text";
    case layout::ValueType::Code:
      return CodeExpectation(*field.codes);
    case layout::ValueType::Flag:
      return kFlagExpectation;
    case layout::ValueType::Truth:
      return "true or false";
    case layout::ValueType::Seconds:
      return "seconds since 1970 UTC as an integer, 0 for none";
    case layout::ValueType::Flags:
      return "an object of the seven flags " + KeyList(layout::kFlagNames);
  }
  return "";
}

std::string TargetExpectation(const layout::Slot& slot) {
  return "the key of " + Article(KindList(slot.targets)) + " node";
}

std::string LinkExpectation(const layout::Slot& slot) {
  const std::string target = TargetExpectation(slot);
  return InfoOf(slot.link).single ? target + ", or null" : "a list of " + target + "s";
}

// The keys a node of each kind has, in the order the inspector writes them.
std::vector<const char*> NodeKeys(const layout::KindInfo& kind) {
  std::vector<const char*> keys(std::begin(layout::kNodeKeys), std::end(layout::kNodeKeys));
  for (const layout::Field& field : kind.fields) keys.push_back(field.name);
  for (const layout::Slot& slot : kind.links) keys.push_back(InfoOf(slot.link).field);
  return keys;
}

// Follows the parser's events: the document's keys, its entities, and each node, read when its
// object ends.
class Reader final : public nlohmann::json_sax<Json> {
 public:
  Reader() {
    for (std::size_t kind = 0; kind < layout::kKindCount; ++kind) {
      kindNames_[kind] = layout::kKinds[kind].name;
      keys_[kind] = NodeKeys(layout::kKinds[kind]);
      for (const char* name : keys_[kind]) {
        const auto [found, added] = numbers_.try_emplace(name, static_cast<int>(numbers_.size()));
        if (added) names_.push_back(name);
        allowed_[kind] |= std::uint64_t{1} << found->second;
        numbersOf_[kind].push_back(found->second);
      }
    }
    following_.assign(names_.size() + 1, -1);
  }

  // Reads the events of the text (json::ScanJson's); Unsure when they are left to nlohmann's
  // parser, which a fresh reader must be given. The text outlives the reader.
  json::Scanned Scan(std::string_view text) {
    Begin(text);
    text_ = text;
    return json::ScanJson(text, *this);
  }
  // The same by nlohmann's parser.
  bool Parse(std::string_view text) {
    Begin(text);
    return Json::sax_parse(text.begin(), text.end(), this);
  }

  // The model of what was read, or nothing with the errors; parsed tells whether the parser
  // read the whole text.
  std::optional<Model> Finish(bool parsed, std::vector<LoadError>& oErrors) {
    if (!parsed) {
      // A file that is not JSON, or that gives a key twice, has that one error.
      oErrors.push_back(std::move(fatal_));
      return std::nullopt;
    }
    if (nodesRead_) {
      Connect();
      ListEntities();
      // The shape, once every reference is known to be sound.
      if (errors_.empty()) {
        CheckOwners();
        CheckReached();
      }
    }
    oErrors.insert(oErrors.end(), std::make_move_iterator(errors_.begin()),
                   std::make_move_iterator(errors_.end()));
    if (!errors_.empty() || !nodesRead_) return std::nullopt;
    return std::move(model_);
  }

  bool null() override { return Put(Value::Of(Value::Type::Null)); }
  bool boolean(bool truth) override {
    Value value = Value::Of(Value::Type::Truth);
    value.truth = truth;
    return Put(value);
  }
  bool number_integer(number_integer_t number) override {
    Value value = Value::Of(Value::Type::Integer);
    value.integer = number;
    return Put(value);
  }
  bool number_unsigned(number_unsigned_t number) override {
    Value value = Value::Of(Value::Type::Whole);
    value.whole = number;
    return Put(value);
  }
  bool number_float(number_float_t number, const string_t&) override {
    Value value = Value::Of(Value::Type::Real);
    value.real = number;
    return Put(value);
  }
  bool string(string_t& text) override { return string(Keep(text)); }
  // The scanner's texts, which lie in the text or in its buffer until its next one.
  bool string(std::string_view text) {
    Value value = Value::Of(Value::Type::Text);
    value.text = Keep(text);
    return Put(value);
  }
  bool binary(binary_t&) override { return Put(Value::Of(Value::Type::Null)); }
  bool start_object(std::size_t) override { return Open(Value::Type::Object); }
  bool start_array(std::size_t) override { return Open(Value::Type::List); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& key) override { return this->key(Keep(key)); }
  bool key(std::string_view key);
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
    std::string what = ex.what();
    if (const auto end = what.find("] ");
        what.starts_with("[json.exception.") && end != std::string::npos) {
      what.erase(0, end + 2);
    }
    // The parser shows the bytes it read last as they are.
    fatal_ = {"", "not JSON: " + text::Escaped(what)};
    return false;
  }

 private:
  // Where the parser is.
  enum class In {
    Document,  // the document's object
    Entities,  // its "entities"
    Nodes,     // its "nodes"
    Node,      // one node's object
    Member,    // a list or object that is the value of a node's key
    Skip,      // anything else: a value in the wrong place, already reported
  };
  struct Frame {
    In in;
    std::size_t count = 0;  // lists: the elements read so far
  };
  static constexpr const char* kTwice = "given twice in one object";
  // A key the layout does not have, and where it stands: after how many of the keys it has.
  struct Stranger {
    std::size_t before;
    std::string_view key;
  };
  // A link's target, found when every node is known.
  struct Reference {
    std::size_t node;
    layout::Slot slot;
    std::size_t position;  // in a list
    std::string_view key;
  };
  struct Listed {
    std::size_t position;  // in "entities"
    std::string_view key;
  };

  // About the bytes RenderJson writes for a node: a file it wrote reads without moving its nodes
  // as their list grows, and a file of fewer, larger nodes holds that room unused.
  static constexpr std::size_t kFileBytesPerNode = 256;
  void Begin(std::string_view text) {
    model_.nodes.reserve(text.size() / kFileBytesPerNode);
    kinds_.reserve(text.size() / kFileBytesPerNode);
  }

  // The text as it stays until the reader is done: the file's own, or a copy kept here of what
  // the file escaped or the parser holds.
  std::string_view Keep(std::string_view text) {
    const std::less_equal<const char*> atOrBefore;
    if (text.empty() || (atOrBefore(text_.data(), text.data()) &&
                         atOrBefore(text.data() + text.size(), text_.data() + text_.size()))) {
      return text;
    }
    return kept_.emplace_back(text);
  }

  void Error(std::string pointer, std::string message) {
    errors_.push_back({std::move(pointer), std::move(message)});
  }
  void Expect(std::string pointer, const std::string& expected, const Value& found) {
    Error(std::move(pointer), "expected " + expected + ", found " + Found(found));
  }
  bool Fatal(std::string pointer, std::string message) {
    fatal_ = {std::move(pointer), std::move(message)};
    return false;
  }

  // The place of a key among the document's keys, or none.
  static std::optional<std::size_t> DocumentKey(std::string_view key) {
    for (std::size_t at = 0; at < std::size(layout::kDocumentKeys); ++at) {
      if (key == layout::kDocumentKeys[at]) return at;
    }
    return std::nullopt;
  }

  // A scalar, or a list or object that has just begun.
  bool Put(const Value& value) {
    if (frames_.empty()) {
      Expect("", "an object with the keys " + KeyList(layout::kDocumentKeys), value);
      return true;
    }
    Frame& frame = frames_.back();
    switch (frame.in) {
      case In::Document:
        DocumentValue(value);
        break;
      case In::Entities: {
        const std::size_t position = frame.count++;
        if (value.Is(Value::Type::Text)) {
          entities_.push_back({position, value.text});
        } else {
          Expect(Child("/entities", position), "the key of a node", value);
        }
        break;
      }
      case In::Nodes:
        Expect(NodePointer(Current()),
               "a node: an object with " + KeyList(layout::kNodeKeys) + " and its kind's keys",
               value);
        model_.nodes.emplace_back();
        kinds_.emplace_back();
        break;
      case In::Node:
        if (!stranger_) members_[memberCount_ - 1].value = value;
        break;
      case In::Member: {
        Member& container = members_[memberCount_ - 1];
        if (container.value.Is(Value::Type::List)) {
          container.items.push_back(value);
        } else if (!strangerField_) {
          container.flags[flag_] = value;
        }
        break;
      }
      case In::Skip:
        break;
    }
    return true;
  }

  bool Open(Value::Type type) {
    const In in = frames_.empty() ? (type == Value::Type::Object ? In::Document : In::Skip)
                                  : Inside(frames_.back(), type);
    if (in == In::Skip || in == In::Member) Put(Value::Of(type));
    if (in == In::Node) {
      after_ = 0;
      memberCount_ = 0;
      seen_ = 0;
      strangerSet_.Clear();
      strangers_.clear();
      strangerFields_.clear();
    }
    if (in == In::Member) fieldSet_.Clear();
    frames_.push_back({in});
    return true;
  }

  // What a list or object begins, given where it is.
  In Inside(const Frame& frame, Value::Type type) const {
    const bool object = type == Value::Type::Object;
    switch (frame.in) {
      case In::Document:
        if (!object && documentKey_ == "entities") return In::Entities;
        if (!object && documentKey_ == "nodes") return In::Nodes;
        return In::Skip;
      case In::Nodes:
        return object ? In::Node : In::Skip;
      case In::Node:
        return stranger_ ? In::Skip : In::Member;
      default:
        return In::Skip;
    }
  }

  bool Close() {
    const In in = frames_.back().in;
    frames_.pop_back();
    if (in == In::Node) ReadNode();
    if (in == In::Nodes) nodesRead_ = true;
    if (in == In::Document) {
      for (std::size_t at = 0; at < std::size(layout::kDocumentKeys); ++at) {
        if (!(documentSeen_ & (1u << at))) Error(Child("", layout::kDocumentKeys[at]), "missing");
      }
    }
    return true;
  }

  void DocumentValue(const Value& value) {
    if (documentKey_ == "format") {
      if (!value.Is(Value::Type::Text) || value.text != layout::kFormat) {
        Expect("/format", Quoted(layout::kFormat), value);
      }
    } else if (documentKey_ == "version") {
      if (Integer<int>(value) != layout::kVersion) {
        Expect("/version", std::to_string(layout::kVersion) + ", the version this reader knows",
               value);
      }
    } else if (documentKey_ == "entities") {
      Expect("/entities", "a list of node keys", value);
    } else if (documentKey_ == "nodes") {
      Expect("/nodes", "a list of nodes", value);
    }
  }

  // The number of a key that nodes have, or -1. Nodes of a kind come one after another, with
  // their keys in one order: the key that followed the last one the time before is tried first.
  int Number(std::string_view key) {
    int& next = following_[after_];
    if (next >= 0 && names_[static_cast<std::size_t>(next)] == key) {
      after_ = static_cast<std::size_t>(next) + 1;
      return next;
    }
    const auto found = numbers_.find(key);
    if (found == numbers_.end()) return -1;
    next = found->second;
    after_ = static_cast<std::size_t>(next) + 1;
    return next;
  }

  // The key of a member of a node.
  bool NodeKey(std::string_view key) {
    const int number = Number(key);
    if (number >= 0 && (seen_ & (std::uint64_t{1} << number))) {
      return Fatal(Child(NodePointer(Current()), key), kTwice);
    }
    stranger_ = number < 0;
    if (stranger_) {
      const auto keyAt = [this](std::size_t place) { return strangers_[place].key; };
      if (!strangerSet_.Insert(key, strangers_.size(), keyAt)) {
        return Fatal(Child(NodePointer(Current()), key), kTwice);
      }
      strangers_.push_back({memberCount_, key});
      return true;
    }
    seen_ |= std::uint64_t{1} << number;
    memberOf_[static_cast<std::size_t>(number)] = memberCount_;
    if (memberCount_ == members_.size()) {
      members_.emplace_back();
      numberOf_.emplace_back();
    }
    numberOf_[memberCount_] = number;
    // Reused, so that a file of many nodes allocates little for them.
    Member& member = members_[memberCount_++];
    member.key = key;
    member.value = Value();
    member.items.clear();
    member.flagsSeen = 0;
    return true;
  }

  // The node being read.
  std::size_t Current() const { return model_.nodes.size(); }
  // The key of a node in index_.
  auto KeyOf() const {
    return [this](std::size_t node) -> std::string_view { return model_.nodes[node].key; };
  }

  // The node's member of a key that nodes have, by its number, or null.
  Member* Find(int number) {
    if (!(seen_ & (std::uint64_t{1} << number))) return nullptr;
    return &members_[memberOf_[static_cast<std::size_t>(number)]];
  }
  // The numbers of "key", "kind", "id" and "description", which every kind's keys begin with.
  static constexpr int kKeyNumber = 0, kKindNumber = 1, kIdNumber = 2, kDescriptionNumber = 3;

  // The message of an unknown key of what holds the keys, made once for all its unknown keys.
  static std::string UnknownKeyMessage(const std::string& holder,
                                       std::span<const char* const> keys) {
    return "unknown key: " + holder + " has " + KeyList(keys);
  }

  // The flag a key names, or none.
  static std::optional<std::size_t> Flag(std::string_view key) {
    static const auto kNames = Views(layout::kFlagNames);
    for (std::size_t flag = 0; flag < kFunctionFlagCount; ++flag) {
      if (key == kNames[flag]) return flag;
    }
    return std::nullopt;
  }

  // Every key of the flags object of a member is a flag's, and every flag is there.
  void KnownFlagKeys(const std::string& pointer, std::size_t member, const Member& flags) {
    static const std::string kUnknown =
        UnknownKeyMessage("a function ACI's flags object", layout::kFlagNames);
    for (const Stranger& stranger : strangerFields_) {
      if (stranger.before == member) Error(Child(pointer, stranger.key), kUnknown);
    }
    for (std::size_t flag = 0; flag < kFunctionFlagCount; ++flag) {
      if (!flags.Flag(flag)) Error(Child(pointer, layout::kFlagNames[flag]), "missing");
    }
  }

  // The same for the node being read, by the numbers of its keys.
  void KnownNodeKeys(std::size_t at, Kind kind) {
    const auto index = static_cast<std::size_t>(kind);
    // Made at the first unknown key: most nodes have none.
    std::string message;
    const auto unknown = [&](std::string_view key) {
      if (message.empty()) {
        message = UnknownKeyMessage(Article(InfoOf(kind).name) + " node", keys_[index]);
      }
      Error(Child(NodePointer(at), key), message);
    };
    // The keys the layout does not have among the others, in the file's order.
    std::size_t stranger = 0;
    for (std::size_t member = 0; member <= memberCount_; ++member) {
      for (; stranger < strangers_.size() && strangers_[stranger].before == member; ++stranger) {
        unknown(strangers_[stranger].key);
      }
      if (member == memberCount_) break;
      if (!(allowed_[index] & (std::uint64_t{1} << numberOf_[member]))) {
        unknown(members_[member].key);
      }
    }
    for (std::size_t key = 0; key < keys_[index].size(); ++key) {
      if (seen_ & (std::uint64_t{1} << numbersOf_[index][key])) continue;
      Error(Child(NodePointer(at), keys_[index][key]), "missing");
    }
  }

  // The node whose object has just ended, from its members.
  void ReadNode() {
    const std::size_t at = Current();
    model_.nodes.emplace_back();
    kinds_.emplace_back();
    Node& node = model_.nodes.back();
    const Member* key = Find(kKeyNumber);
    if (key && key->value.Is(Value::Type::Text) && !key->value.text.empty()) {
      const std::size_t first = index_.Add(key->value.text, at, KeyOf());
      if (first == at) {
        node.key = key->value.text;
      } else {
        Error(Child(NodePointer(at), "key"), "expected a key of its own, found " +
                                                 Quoted(key->value.text) + ", the key of " +
                                                 NodePointer(first));
      }
    } else if (key) {
      Expect(Child(NodePointer(at), "key"), "a non-empty text that names the node", key->value);
    }
    const Member* kind = Find(kKindNumber);
    for (std::size_t known = 0;
         kind && kind->value.Is(Value::Type::Text) && !kinds_.back() && known < layout::kKindCount;
         ++known) {
      if (kind->value.text == kindNames_[known]) kinds_.back() = static_cast<Kind>(known);
    }
    if (!kinds_.back()) {
      if (kind) Expect(Child(NodePointer(at), "kind"), "one of " + KindNames(), kind->value);
      if (!kind) Error(Child(NodePointer(at), "kind"), "missing");
      if (!key) Error(Child(NodePointer(at), "key"), "missing");
      return;  // its other keys depend on its kind
    }
    node.kind = *kinds_.back();
    const layout::KindInfo& info = InfoOf(node.kind);
    KnownNodeKeys(at, node.kind);

    ReadText(at, kIdNumber, node.id);
    ReadText(at, kDescriptionNumber, node.description);
    // The kind's keys are numbered in the order of its fields, then its links.
    const std::vector<int>& numbers = numbersOf_[static_cast<std::size_t>(node.kind)];
    std::size_t next = std::size(layout::kNodeKeys);
    for (const layout::Field& field : info.fields) {
      if (Member* member = Find(numbers[next++])) ReadField(at, field, *member, node);
    }
    for (const layout::Slot& slot : info.links) {
      if (Member* member = Find(numbers[next++])) ReadLink(at, slot, *member);
    }
  }

  void ReadText(std::size_t at, int number, std::string& text) {
    Member* member = Find(number);
    if (!member) return;
    if (member->value.Is(Value::Type::Text)) {
      text = member->value.text;
    } else {
      Expect(Child(NodePointer(at), member->key), "a text", member->value);
    }
  }

  // A code or flag: an integer from -1 to the table's last.
  static bool ReadNumber(const Value& value, int last, int& number) {
    const std::optional<int> read = Integer<int>(value);
    if (!read || *read < -1 || *read > last) return false;
    number = *read;
    return true;
  }

  void ReadField(std::size_t at, const layout::Field& field, Member& member, Node& node) {
    const Value& value = member.value;
    switch (field.type) {
      case layout::ValueType::Text:
        if (value.Is(Value::Type::Text)) return void(node.*field.text = value.text);
        break;
      case layout::ValueType::Code:
        if (ReadNumber(value, static_cast<int>(field.codes->names.size()) - 1,
                       node.*field.number)) {
          return;
        }
        break;
      case layout::ValueType::Flag:
        if (ReadNumber(value, 1, node.*field.number)) return;
        break;
      case layout::ValueType::Truth:
        if (value.Is(Value::Type::Truth)) return void(node.*field.truth = value.truth);
        break;
      case layout::ValueType::Seconds:
        if (const auto seconds = Integer<std::int64_t>(value)) {
          return void(node.*field.seconds = *seconds);
        }
        break;
      case layout::ValueType::Flags:
        if (!value.Is(Value::Type::Object)) break;
        return ReadFlags(Child(NodePointer(at), field.name),
                         static_cast<std::size_t>(&member - members_.data()), member, node);
    }
    Expect(Child(NodePointer(at), field.name), Expectation(field), value);
  }

  void ReadFlags(const std::string& pointer, std::size_t member, const Member& flags, Node& node) {
    KnownFlagKeys(pointer, member, flags);
    for (std::size_t flag = 0; flag < kFunctionFlagCount; ++flag) {
      const Value* value = flags.Flag(flag);
      if (value && !ReadNumber(*value, 1, node.flags[flag])) {
        Expect(Child(pointer, layout::kFlagNames[flag]), kFlagExpectation, *value);
      }
    }
  }

  void ReadLink(std::size_t at, const layout::Slot& slot, const Member& member) {
    const Value& value = member.value;
    const char* field = InfoOf(slot.link).field;
    if (InfoOf(slot.link).single) {
      if (value.Is(Value::Type::Null)) return;
      if (value.Is(Value::Type::Text)) {
        return references_.push_back({at, slot, 0, value.text});
      }
    } else if (value.Is(Value::Type::List)) {
      for (std::size_t position = 0; position < member.items.size(); ++position) {
        const Value& item = member.items[position];
        if (item.Is(Value::Type::Text)) {
          references_.push_back({at, slot, position, item.text});
        } else {
          Expect(Child(Child(NodePointer(at), field), position), TargetExpectation(slot), item);
        }
      }
      return;
    }
    Expect(Child(NodePointer(at), field), LinkExpectation(slot), value);
  }

  std::string ReferencePointer(const Reference& reference) const {
    const std::string pointer =
        Child(NodePointer(reference.node), InfoOf(reference.slot.link).field);
    return InfoOf(reference.slot.link).single ? pointer : Child(pointer, reference.position);
  }

  // Each link's target, in the order of the file, which is the order of the walk.
  void Connect() {
    // Each node's edges in one block.
    std::vector<std::size_t> edges(model_.nodes.size());
    for (const Reference& reference : references_) ++edges[reference.node];
    for (std::size_t at = 0; at < edges.size(); ++at) model_.nodes[at].edges.reserve(edges[at]);
    for (const Reference& reference : references_) {
      const std::optional<std::size_t> target = index_.Find(reference.key, KeyOf());
      if (!target) {
        Error(ReferencePointer(reference), "expected " + TargetExpectation(reference.slot) +
                                               ", found " + Quoted(reference.key) +
                                               ", which no node has");
        continue;
      }
      const std::optional<Kind> kind = kinds_[*target];
      if (kind && !(reference.slot.targets & layout::Bit(*kind))) {
        Error(ReferencePointer(reference), "expected " + TargetExpectation(reference.slot) +
                                               ", found " + Quoted(reference.key) + ", " +
                                               Article(InfoOf(*kind).name) + " node");
        continue;
      }
      model_.nodes[reference.node].edges.push_back({reference.slot.link, *target});
    }
  }

  void ListEntities() {
    std::vector<std::optional<std::size_t>> listed(model_.nodes.size());
    for (const Listed& entity : entities_) {
      const std::string pointer = Child("/entities", entity.position);
      const std::optional<std::size_t> target = index_.Find(entity.key, KeyOf());
      if (!target) {
        Error(pointer,
              "expected the key of a node, found " + Quoted(entity.key) + ", which no node has");
      } else if (const auto first = listed[*target]) {
        Error(pointer, "expected each entity once, found " + Quoted(entity.key) +
                           ", listed already at " + Child("/entities", *first));
      } else {
        listed[*target] = entity.position;
        model_.entities.push_back(*target);
      }
    }
  }

  // Where an edge of a node stands in the file: its link, and its place in the link's list.
  struct Place {
    std::size_t node;
    Link link;
    std::size_t position;
  };
  static std::string PointerOf(const Place& place) {
    const std::string pointer = Child(NodePointer(place.node), InfoOf(place.link).field);
    return InfoOf(place.link).single ? pointer : Child(pointer, place.position);
  }

  // Instances and authorizations lie under exactly one node.
  void CheckOwners() {
    const std::size_t count = model_.nodes.size();
    std::vector<std::optional<Place>> ownedAt(count);
    constexpr unsigned owned = layout::OwnedKinds();
    std::array<unsigned, layout::kKindCount> owners{};  // for each owned kind
    std::array<const char*, layout::kKindCount> ownerLink{};
    for (const layout::KindInfo& kind : layout::kKinds) {
      for (const layout::Slot& slot : kind.links) {
        if (!InfoOf(slot.link).owns) continue;
        for (std::size_t target = 0; target < layout::kKindCount; ++target) {
          if (!(slot.targets & (1u << target))) continue;
          owners[target] |= layout::Bit(static_cast<Kind>(&kind - layout::kKinds));
          ownerLink[target] = InfoOf(slot.link).field;
        }
      }
    }
    for (std::size_t at = 0; at < count; ++at) {
      // The edges of each link, counted as they come: their places in the link's list.
      std::array<std::size_t, std::size(layout::kLinks)> positions{};
      for (const Edge& edge : model_.nodes[at].edges) {
        const Place place{at, edge.link, positions[static_cast<std::size_t>(edge.link)]++};
        if (!InfoOf(edge.link).owns) continue;
        std::optional<Place>& first = ownedAt[edge.target];
        if (!first) {
          first = place;
          continue;
        }
        Error(PointerOf(place), Quoted(model_.nodes[edge.target].key) +
                                    " lies under one node only, and " + PointerOf(*first) +
                                    " lists it already");
      }
    }
    for (std::size_t at = 0; at < count; ++at) {
      const auto kind = static_cast<std::size_t>(model_.nodes[at].kind);
      if (!(owned & (1u << kind)) || ownedAt[at]) continue;
      const std::string under = KindList(owners[kind]);
      std::string message = Quoted(model_.nodes[at].key);
      message.append(" lies under no ").append(under).append(": list it in the ");
      message.append(ownerLink[kind]).append(" of one ").append(under).append(" node");
      Error(NodePointer(at), std::move(message));
    }
  }

  // Every node is reached from the entities, as the walk would reach it.
  void CheckReached() {
    std::vector<bool> reached(model_.nodes.size(), false);
    std::vector<std::size_t> queue(model_.entities.begin(), model_.entities.end());
    for (std::size_t given : queue) reached[given] = true;
    for (std::size_t next = 0; next < queue.size(); ++next) {
      for (const Edge& edge : model_.nodes[queue[next]].edges) {
        if (reached[edge.target]) continue;
        reached[edge.target] = true;
        queue.push_back(edge.target);
      }
    }
    for (std::size_t at = 0; at < reached.size(); ++at) {
      if (reached[at]) continue;
      Error(NodePointer(at), Quoted(model_.nodes[at].key) +
                                 " is not reached from \"entities\": list it there, or in a "
                                 "link of a node that is");
    }
  }

  std::string_view text_;
  std::deque<std::string> kept_;
  std::vector<Frame> frames_;
  std::string_view documentKey_;
  unsigned documentSeen_ = 0;  // the document's keys so far, by their places in the layout
  std::vector<std::string_view> documentStrangers_;  // the others
  KeySet documentSet_;
  std::vector<Listed> entities_;
  bool nodesRead_ = false;
  // The keys of the node being read: those of the layout with their values (reused from node to
  // node), and those the layout does not have, without them (a file may hold many).
  std::vector<Member> members_;
  std::vector<Stranger> strangers_;
  KeySet strangerSet_;
  bool stranger_ = false;  // the last key is one of strangers_
  // The keys of an object that is a member's value: a flag's, with its value, in the member's
  // flags; any other in strangerFields_, after the member's index.
  std::size_t flag_ = 0;  // the flag of the last key
  std::vector<Stranger> strangerFields_;
  KeySet fieldSet_;
  bool strangerField_ = false;
  std::size_t memberCount_ = 0;
  std::vector<Reference> references_;
  // The keys of each kind, and the numbers that tell a node's keys apart.
  std::array<std::vector<const char*>, layout::kKindCount> keys_;
  std::array<std::string_view, layout::kKindCount> kindNames_;
  std::unordered_map<std::string_view, int> numbers_;
  std::vector<std::string_view> names_;  // by number
  std::vector<int> following_;           // by after_: the number that came next, or -1
  std::size_t after_ = 0;                // the number of the node's last key and 1 (0: none)
  std::array<std::vector<int>, layout::kKindCount> numbersOf_;  // keys_ by number
  std::array<std::uint64_t, layout::kKindCount> allowed_{};
  std::vector<int> numberOf_;               // of each member of the node, -1 if unknown
  std::array<std::size_t, 64> memberOf_{};  // by number: the member, while seen_ has it
  std::uint64_t seen_ = 0;                  // the numbers of the node's keys so far
  std::vector<LoadError> errors_;
  LoadError fatal_;
  Model model_;
  std::vector<std::optional<Kind>> kinds_;
  KeySet index_;  // the nodes, by their keys
};

bool Reader::key(std::string_view key) {
  Frame& frame = frames_.back();
  switch (frame.in) {
    case In::Document: {
      if (const std::optional<std::size_t> known = DocumentKey(key)) {
        if (documentSeen_ & (1u << *known)) return Fatal(Child("", key), kTwice);
        documentSeen_ |= 1u << *known;
      } else {
        const auto keyAt = [this](std::size_t place) { return documentStrangers_[place]; };
        if (!documentSet_.Insert(key, documentStrangers_.size(), keyAt)) {
          return Fatal(Child("", key), kTwice);
        }
        static const std::string kUnknown =
            UnknownKeyMessage("a model file", layout::kDocumentKeys);
        Error(Child("", key), kUnknown);
        documentStrangers_.push_back(key);
      }
      documentKey_ = key;
      return true;
    }
    case In::Node:
      return NodeKey(key);
    case In::Member: {
      const std::optional<std::size_t> flag = Flag(key);
      const auto keyAt = [this](std::size_t place) { return strangerFields_[place].key; };
      Member& member = members_[memberCount_ - 1];
      if (flag ? (member.flagsSeen & (1u << *flag)) != 0
               : !fieldSet_.Insert(key, strangerFields_.size(), keyAt)) {
        return Fatal(Child(Child(NodePointer(Current()), member.key), key), kTwice);
      }
      strangerField_ = !flag;
      if (flag) {
        member.flagsSeen |= 1u << *flag;
        member.flags[*flag] = Value();
        flag_ = *flag;
      } else {
        strangerFields_.push_back({memberCount_ - 1, key});
      }
      return true;
    }
    default:  // keys of objects in the wrong place
      return true;
  }
}

}  // namespace

std::string Describe(const LoadError& error) {
  return error.pointer.empty() ? error.message : error.pointer + ": " + error.message;
}

std::optional<Model> ReadJson(std::string_view text, std::vector<LoadError>& oErrors) {
  Reader quick;
  const json::Scanned scanned = quick.Scan(text);
  if (scanned != json::Scanned::Unsure)
    return quick.Finish(scanned == json::Scanned::Read, oErrors);
  Reader reader;
  const bool parsed = reader.Parse(text);
  return reader.Finish(parsed, oErrors);
}

}  // namespace quorvane::inspect
