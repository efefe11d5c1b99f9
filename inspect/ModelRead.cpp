// Reading a model file: the JSON, its layout (ModelLayout.h) and the shape of the model it
// describes, with every error named by its place in the file.
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "inspect/ModelLayout.h"
#include "inspect/ModelText.h"
#include "inspect/QuorvaneLoader.h"

namespace quorvane::inspect {
namespace {

using Json = nlohmann::json;
using layout::InfoOf;

std::string Escaped(const std::string& key) {
  std::string escaped;
  for (const char c : key) {
    if (c == '~') {
      escaped += "~0";
    } else if (c == '/') {
      escaped += "~1";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

using text::Article;
using text::KindList;
using text::NodePointer;
using text::Quoted;

// Builds the document as nlohmann's own parser does, and refuses a key given twice in one
// object, which that parser would take as the last value given.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
 public:
  explicit DocumentBuilder(Json& root) : root_(root) {}

  bool null() override { return Place(Json(nullptr)); }
  bool boolean(bool value) override { return Place(Json(value)); }
  bool number_integer(number_integer_t value) override { return Place(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Place(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return Place(Json(value)); }
  bool string(string_t& value) override { return Place(Json(std::move(value))); }
  bool binary(binary_t& value) override { return Place(Json::binary(std::move(value))); }
  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& key) override {
    Frame& frame = open_.back();
    if (frame.value->contains(key)) {
      error_ = {Pointer() + "/" + Escaped(key), "given twice in one object"};
      return false;
    }
    frame.key = std::move(key);
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
    std::string what = ex.what();
    if (const auto end = what.find("] ");
        what.starts_with("[json.exception.") && end != std::string::npos) {
      what.erase(0, end + 2);
    }
    error_ = {"", "not JSON: " + what};
    return false;
  }

  const LoadError& Error() const { return error_; }

 private:
  struct Frame {
    Json* value;
    std::string key;  // objects: the key of the value being read
  };

  Json* Put(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = open_.back();
    if (frame.value->is_array()) {
      frame.value->push_back(std::move(value));
      return &frame.value->back();
    }
    return &((*frame.value)[frame.key] = std::move(value));
  }
  bool Place(Json&& value) {
    Put(std::move(value));
    return true;
  }
  bool Open(Json&& container) {
    open_.push_back({Put(std::move(container)), {}});
    return true;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }
  // Where the innermost open object lies: the containers read so far lead to it.
  std::string Pointer() const {
    std::string pointer;
    for (std::size_t at = 0; at + 1 < open_.size(); ++at) {
      const Frame& frame = open_[at];
      pointer += "/" + (frame.value->is_array() ? std::to_string(frame.value->size() - 1)
                                                : Escaped(frame.key));
    }
    return pointer;
  }

  Json& root_;
  std::vector<Frame> open_;
  LoadError error_;
};

// What a value is, for "found ...": the value itself when it is short.
std::string Found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::binary:
      return "binary data";
    default:
      break;
  }
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  constexpr std::size_t kShown = 40;
  if (text.size() > kShown + 3) {
    std::size_t cut = kShown;
    // Not inside a character of several bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut) + "...";
  }
  return text;
}

std::string KeyList(const std::vector<const char*>& keys) {
  std::string list;
  for (std::size_t at = 0; at < keys.size(); ++at) {
    if (at > 0) list += at + 1 == keys.size() ? " and " : ", ";
    list += "\"" + std::string(keys[at]) + "\"";
  }
  return list;
}

std::string CodeExpectation(const layout::CodeTable& table) {
  std::string text = std::string(table.what) + ": -1 (undefined)";
  for (std::size_t code = 0; code < table.names.size(); ++code) {
    text += code + 1 == table.names.size() ? " or " : ", ";
    text += std::to_string(code) + " " + table.names[code];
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
      return "an object of the seven flags " +
             KeyList({std::begin(layout::kFlagNames), std::end(layout::kFlagNames)});
  }
  return "";
}

std::string LinkExpectation(const layout::Slot& slot) {
  const std::string target = "the key of " + Article(KindList(slot.targets)) + " node";
  return InfoOf(slot.link).single ? target + ", or null" : "a list of " + target + "s";
}

// An integer that fits in T, if the value is one.
template <class T>
std::optional<T> Integer(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    const auto number = value.get<std::int64_t>();
    if (number >= std::numeric_limits<T>::min() && number <= std::numeric_limits<T>::max()) {
      return static_cast<T>(number);
    }
  } else if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return static_cast<T>(number);
    }
  }
  return std::nullopt;
}

class Reader {
 public:
  explicit Reader(std::vector<LoadError>& errors) : errors_(errors) {}

  std::optional<Model> Read(const Json& document) {
    if (!document.is_object()) {
      Expect("", "an object with the keys " + KeyList(DocumentKeys()), document);
      return std::nullopt;
    }
    if (!KnownKeys("", document, DocumentKeys(), "a model file")) return std::nullopt;
    const Json& format = document.at("format");
    if (format != layout::kFormat) Expect("/format", Quoted(layout::kFormat), format);
    const Json& version = document.at("version");
    if (Integer<int>(version) != layout::kVersion) {
      Expect("/version", std::to_string(layout::kVersion) + ", the version this reader knows",
             version);
    }
    const Json& nodes = document.at("nodes");
    if (!nodes.is_array()) {
      Expect("/nodes", "a list of nodes", nodes);
      return std::nullopt;
    }
    ReadKeysAndKinds(nodes);
    for (std::size_t at = 0; at < nodes.size(); ++at) ReadNode(at, nodes[at]);
    ReadEntities(document.at("entities"));
    if (!errors_.empty()) return std::nullopt;
    // The shape, once every reference is known to be sound.
    CheckOwners();
    CheckReached();
    if (!errors_.empty()) return std::nullopt;
    return std::move(model_);
  }

 private:
  static std::vector<const char*> DocumentKeys() {
    return {std::begin(layout::kDocumentKeys), std::end(layout::kDocumentKeys)};
  }

  void Error(std::string pointer, std::string message) {
    errors_.push_back({std::move(pointer), std::move(message)});
  }
  void Expect(const std::string& pointer, const std::string& expected, const Json& found) {
    Error(pointer, "expected " + expected + ", found " + Found(found));
  }

  // Every key of the object is one of the keys, and every one of them is there; false when one
  // is missing.
  bool KnownKeys(const std::string& pointer, const Json& object,
                 const std::vector<const char*>& keys, const std::string& holder) {
    for (const auto& [key, value] : object.items()) {
      bool known = false;
      for (const char* name : keys) known = known || key == name;
      if (!known)
        Error(pointer + "/" + Escaped(key), "unknown key: " + holder + " has " + KeyList(keys));
    }
    bool complete = true;
    for (const char* name : keys) {
      if (object.contains(name)) continue;
      Error(pointer + "/" + Escaped(name), "missing");
      complete = false;
    }
    return complete;
  }

  // The keys and kinds first: links may lead to nodes further down.
  void ReadKeysAndKinds(const Json& nodes) {
    model_.nodes.resize(nodes.size());
    kinds_.assign(nodes.size(), std::nullopt);
    for (std::size_t at = 0; at < nodes.size(); ++at) {
      const Json& node = nodes[at];
      if (!node.is_object()) continue;  // ReadNode says so
      const auto key = node.find("key");
      if (key != node.end() && key->is_string() && !key->get_ref<const std::string&>().empty()) {
        const std::string& text = key->get_ref<const std::string&>();
        const auto [first, added] = index_.try_emplace(text, at);
        if (added) {
          model_.nodes[at].key = text;
        } else {
          Error(NodePointer(at) + "/key", "expected a key of its own, found " + Quoted(text) +
                                              ", the key of " + NodePointer(first->second));
        }
      } else if (key != node.end()) {
        Expect(NodePointer(at) + "/key", "a non-empty text that names the node", *key);
      }
      const auto kind = node.find("kind");
      if (kind == node.end()) continue;
      for (std::size_t known = 0; known < layout::kKindCount; ++known) {
        if (*kind == layout::kKinds[known].name) kinds_[at] = static_cast<Kind>(known);
      }
      if (!kinds_[at]) {
        Expect(NodePointer(at) + "/kind", "one of " + KindNames(), *kind);
      }
    }
  }

  static std::string KindNames() {
    std::vector<const char*> names;
    for (const layout::KindInfo& kind : layout::kKinds) names.push_back(kind.name);
    std::string list = KeyList(names);
    return list.replace(list.rfind(" and "), 5, " or ");
  }

  void ReadNode(std::size_t at, const Json& json) {
    const std::string pointer = NodePointer(at);
    if (!json.is_object()) {
      Expect(pointer, "a node: an object with " + KeyList(CommonKeys()) + " and its kind's keys",
             json);
      return;
    }
    if (!kinds_[at]) {
      if (!json.contains("kind")) Error(pointer + "/kind", "missing");
      if (!json.contains("key")) Error(pointer + "/key", "missing");
      return;  // its other keys depend on its kind
    }
    Node& node = model_.nodes[at];
    node.kind = *kinds_[at];
    const layout::KindInfo& kind = InfoOf(node.kind);
    std::vector<const char*> keys = CommonKeys();
    for (const layout::Field& field : kind.fields) keys.push_back(field.name);
    for (const layout::Slot& slot : kind.links) keys.push_back(InfoOf(slot.link).field);
    KnownKeys(pointer, json, keys, Article(std::string(kind.name)) + " node");

    ReadText(pointer + "/id", json, "id", node.id);
    ReadText(pointer + "/description", json, "description", node.description);
    for (const layout::Field& field : kind.fields) {
      const auto value = json.find(field.name);
      if (value != json.end()) ReadField(pointer + "/" + field.name, field, *value, node);
    }
    for (const layout::Slot& slot : kind.links) {
      const char* name = InfoOf(slot.link).field;
      const auto value = json.find(name);
      if (value != json.end()) ReadLink(pointer + "/" + name, slot, *value, node);
    }
  }

  static std::vector<const char*> CommonKeys() {
    return {std::begin(layout::kNodeKeys), std::end(layout::kNodeKeys)};
  }

  void ReadText(const std::string& pointer, const Json& json, const char* key, std::string& text) {
    const auto value = json.find(key);
    if (value == json.end()) return;
    if (value->is_string()) {
      text = value->get<std::string>();
    } else {
      Expect(pointer, "a text", *value);
    }
  }

  // A code or flag: an integer from -1 to the table's last.
  void ReadNumber(const std::string& pointer, const Json& value, int last,
                  const std::string& expected, int& number) {
    const std::optional<int> read = Integer<int>(value);
    if (read && *read >= -1 && *read <= last) {
      number = *read;
    } else {
      Expect(pointer, expected, value);
    }
  }

  void ReadField(const std::string& pointer, const layout::Field& field, const Json& value,
                 Node& node) {
    switch (field.type) {
      case layout::ValueType::Text:
        if (value.is_string()) return void(node.*field.text = value.get<std::string>());
        break;
      case layout::ValueType::Code:
        return ReadNumber(pointer, value, static_cast<int>(field.codes->names.size()) - 1,
                          Expectation(field), node.*field.number);
      case layout::ValueType::Flag:
        return ReadNumber(pointer, value, 1, Expectation(field), node.*field.number);
      case layout::ValueType::Truth:
        if (value.is_boolean()) return void(node.*field.truth = value.get<bool>());
        break;
      case layout::ValueType::Seconds:
        if (const auto seconds = Integer<std::int64_t>(value)) {
          return void(node.*field.seconds = *seconds);
        }
        break;
      case layout::ValueType::Flags:
        if (!value.is_object()) break;
        KnownKeys(pointer, value, {std::begin(layout::kFlagNames), std::end(layout::kFlagNames)},
                  "a function ACI's flags object");
        for (std::size_t flag = 0; flag < kFunctionFlagCount; ++flag) {
          const auto found = value.find(layout::kFlagNames[flag]);
          if (found == value.end()) continue;
          ReadNumber(pointer + "/" + layout::kFlagNames[flag], *found, 1, kFlagExpectation,
                     node.flags[flag]);
        }
        return;
    }
    Expect(pointer, Expectation(field), value);
  }

  void ReadLink(const std::string& pointer, const layout::Slot& slot, const Json& value,
                Node& node) {
    if (InfoOf(slot.link).single) {
      if (value.is_null()) return;
      if (value.is_string()) return Connect(pointer, slot, value, node);
    } else if (value.is_array()) {
      for (std::size_t at = 0; at < value.size(); ++at) {
        Connect(pointer + "/" + std::to_string(at), slot, value[at], node);
      }
      return;
    }
    Expect(pointer, LinkExpectation(slot), value);
  }

  void Connect(const std::string& pointer, const layout::Slot& slot, const Json& reference,
               Node& node) {
    const std::string expected = "the key of " + Article(KindList(slot.targets)) + " node";
    if (!reference.is_string()) return Expect(pointer, expected, reference);
    const auto target = index_.find(reference.get_ref<const std::string&>());
    if (target == index_.end()) {
      return Error(pointer,
                   "expected " + expected + ", found " + Found(reference) + ", which no node has");
    }
    const std::optional<Kind> kind = kinds_[target->second];
    if (kind && !(slot.targets & layout::Bit(*kind))) {
      return Error(pointer, "expected " + expected + ", found " + Found(reference) + ", " +
                                Article(InfoOf(*kind).name) + " node");
    }
    node.edges.push_back({slot.link, target->second});
  }

  void ReadEntities(const Json& entities) {
    if (!entities.is_array()) return Expect("/entities", "a list of node keys", entities);
    std::vector<std::optional<std::size_t>> listed(model_.nodes.size());
    for (std::size_t at = 0; at < entities.size(); ++at) {
      const std::string pointer = "/entities/" + std::to_string(at);
      const Json& reference = entities[at];
      if (!reference.is_string()) {
        Expect(pointer, "the key of a node", reference);
        continue;
      }
      const auto target = index_.find(reference.get_ref<const std::string&>());
      if (target == index_.end()) {
        Error(pointer,
              "expected the key of a node, found " + Found(reference) + ", which no node has");
      } else if (const auto first = listed[target->second]) {
        Error(pointer, "expected each entity once, found " + Found(reference) +
                           ", listed already at /entities/" + std::to_string(*first));
      } else {
        listed[target->second] = at;
        model_.entities.push_back(target->second);
      }
    }
  }

  // Where each edge of a node stands in the file.
  static std::vector<std::string> EdgePointers(std::size_t at, const Node& node) {
    std::vector<std::string> pointers;
    std::array<std::size_t, std::size(layout::kLinks)> counts{};
    for (const Edge& edge : node.edges) {
      const layout::LinkInfo& link = InfoOf(edge.link);
      std::string pointer = NodePointer(at) + "/" + link.field;
      const std::size_t position = counts[static_cast<std::size_t>(edge.link)]++;
      if (!link.single) pointer += "/" + std::to_string(position);
      pointers.push_back(std::move(pointer));
    }
    return pointers;
  }

  // Instances and authorizations lie under exactly one node.
  void CheckOwners() {
    const std::size_t count = model_.nodes.size();
    std::vector<std::string> ownedAt(count);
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
      const Node& node = model_.nodes[at];
      const std::vector<std::string> pointers = EdgePointers(at, node);
      for (std::size_t edge = 0; edge < node.edges.size(); ++edge) {
        if (!InfoOf(node.edges[edge].link).owns) continue;
        const std::size_t target = node.edges[edge].target;
        if (ownedAt[target].empty()) {
          ownedAt[target] = pointers[edge];
        } else {
          Error(pointers[edge], Quoted(model_.nodes[target].key) +
                                    " lies under one node only, and " + ownedAt[target] +
                                    " lists it already");
        }
      }
    }
    for (std::size_t at = 0; at < count; ++at) {
      const auto kind = static_cast<std::size_t>(model_.nodes[at].kind);
      if (!(owned & (1u << kind)) || !ownedAt[at].empty()) continue;
      const std::string under = KindList(owners[kind]);
      Error(NodePointer(at), Quoted(model_.nodes[at].key) + " lies under no " + under +
                                 ": list it in the " + ownerLink[kind] + " of one " + under +
                                 " node");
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

  std::vector<LoadError>& errors_;
  Model model_;
  std::vector<std::optional<Kind>> kinds_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace

std::string text::Quoted(const std::string& text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string text::Article(const std::string& word) {
  return (word.find_first_of("aeiou") == 0 ? "an " : "a ") + word;
}

std::string text::KindList(unsigned kinds) {
  std::vector<const char*> names;
  for (std::size_t kind = 0; kind < layout::kKindCount; ++kind) {
    if (kinds & (1u << kind)) names.push_back(layout::kKinds[kind].name);
  }
  std::string list;
  for (std::size_t at = 0; at < names.size(); ++at) {
    if (at > 0) list += at + 1 == names.size() ? " or " : ", ";
    list += names[at];
  }
  return list;
}

std::string text::NodePointer(std::size_t node) {
  return "/nodes/" + std::to_string(node);
}

std::string Describe(const LoadError& error) {
  return error.pointer.empty() ? error.message : error.pointer + ": " + error.message;
}

std::optional<Model> ReadJson(std::string_view json, std::vector<LoadError>& oErrors) {
  Json document;
  DocumentBuilder builder(document);
  if (!Json::sax_parse(json.begin(), json.end(), &builder)) {
    oErrors.push_back(builder.Error());
    return std::nullopt;
  }
  std::vector<LoadError> errors;
  std::optional<Model> model = Reader(errors).Read(document);
  oErrors.insert(oErrors.end(), errors.begin(), errors.end());
  return model;
}

}  // namespace quorvane::inspect
