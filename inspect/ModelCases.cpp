// Model tests: a cases file read and checked, with every error at its place, then each case run
// against the model through the inspector's queries.
#include <algorithm>
#include <exception>
#include <unordered_map>
#include <utility>

#include "inspect/ModelLayout.h"
#include "inspect/ModelText.h"
#include "inspect/QuorvaneCases.h"
#include "inspect/QuorvaneReview.h"

namespace quorvane::inspect {
namespace {

using Json = nlohmann::json;
using layout::InfoOf;
using text::Escaped;
using text::Quoted;

// The "format" member must equal this text exactly. Read compares the parsed value with it, so a
// change here makes it refuse cases files written with the old text.
constexpr const char* kFormat = "quorvane-model-cases";
// The description is handled apart from the kind's field table, in ReadValues when expectations
// are read and in CaseRunner::Values when they are compared. ValueNames adds it to the names it
// lists for the same reason.
constexpr const char* kDescription = "description";

// The assertions a case may make, by their key in the file, with what each names.
struct Assertion {
  const char* key;
  Case::What what;
  // Null for "absent", whose body is the entity itself. ReadCase returns for that assertion before
  // it would use this key.
  const char* entityKey;  // the key of the entity it is about
  unsigned kinds;         // the kinds that entity may be
  const char* shown;      // how a failure names what it is about: "members of"
};
// One low bit for each kind, so that three kinds would give binary 111. The number of kinds must
// stay below the bit width of unsigned, or the shift is no longer a constant expression and the
// build stops.
constexpr unsigned kAnyKind = (1u << layout::kKindCount) - 1;
constexpr Assertion kAssertions[] = {
    {"grants", Case::What::Grants, "grantee",
     layout::Bit(Kind::Person) | layout::Bit(Kind::Organization), "what is granted to"},
    {"values", Case::What::Values, "entity", kAnyKind, "values of"},
    {"members", Case::What::Members, "of",
     layout::Bit(Kind::AuthACI) | layout::Bit(Kind::FunctionACI), "members of"},
    {"holds", Case::What::Holds, "group", layout::Bit(Kind::FunctionACIGroup), "what is held by"},
    {"conditions", Case::What::Conditions, "of",
     layout::Bit(Kind::FunctionACI) | layout::Bit(Kind::ACIGroup), "conditions of"},
    {"absent", Case::What::Absent, nullptr, kAnyKind, "no"},
};
// In Case::What order, so that a case's assertion is its row.
constexpr bool InWhatOrder() {
  for (std::size_t row = 0; row < std::size(kAssertions); ++row) {
    // The enumerator's value must equal the row's index, so that row 0 holds the enumerator of
    // value 0, and so on.
    if (static_cast<std::size_t>(kAssertions[row].what) != row) return false;
  }
  return true;
}
// CaseRunner::Run takes a failure's wording from kAssertions by using the case's What as the
// index. Swapping two rows stops the build here instead of giving failures the wrong words. A new
// enumerator needs its own row as well.
static_assert(InWhatOrder());

// What a value of the file is, for "found ...": itself when it is short, escaped.
std::string Found(const Json& value) {
  // Dumped on one line. The replace handler puts a replacement character where the text is not
  // valid UTF-8, where the default handler would throw in the middle of reporting an error.
  std::string shown =
      text::WithoutControls(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  constexpr std::size_t kShown = 40;
  if (shown.size() <= kShown) return shown;
  std::size_t cut = kShown;
  // Not inside a character of several bytes, nor an escape.
  while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
  const std::size_t escape = shown.rfind('\\', cut);
  if (escape != std::string::npos && cut - escape < 6) cut = escape;
  return shown.substr(0, cut) + "...";
}

// Appends one step to a JSON pointer. The parent pointer is already in its final form and is left
// as it is; only the new key is escaped. The key "a/b" under "/cases/0" gives "/cases/0/a~1b".
std::string Child(const std::string& pointer, std::string_view key) {
  std::string token;
  // Each character is replaced in one pass, so the "~" that "~1" brings in is not itself turned
  // into "~0". Two successive replacements would have to run in the right order to get this.
  for (const char c : key) token += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
  return pointer + "/" + Escaped(token);
}

// The reader builds expected members with this and the runner builds the model's with it, and the
// two texts are compared. The first entity of an identifier carries no number, so a file that
// leaves out "nth" and one that gives 1 read alike.
std::string Label(Kind kind, const std::string& id, std::size_t nth) {
  std::string label = std::string(KindName(kind)) + " " + Quoted(id);
  if (nth > 1) label += " #" + std::to_string(nth);
  return label;
}

std::string List(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) list += (list.empty() ? "" : ", ") + item;
  return "[" + list + "]";
}

// Read goes down the document through ReadCase, which reads the entity first and then the
// expectations. The helpers append to errors_ and mostly carry on, so one pass can report several
// mistakes. Expected values are turned at once into the text that CaseRunner makes from the model,
// which leaves the runner plain strings to compare.
class CaseReader {
 public:
  // The list belongs to the caller and must outlive the reader.
  explicit CaseReader(std::vector<LoadError>& errors) : errors_(errors) {}

  std::optional<std::vector<Case>> Read(std::string_view json) {
    Json document;
    try {
      document = Json::parse(json.begin(), json.end());
    } catch (const std::exception& error) {
      std::string what = error.what();
      // The library's messages open with a bracketed name such as
      // "[json.exception.parse_error.101] ". Everything up to and including "] " goes, which
      // leaves the part that tells the place and the problem.
      if (const auto end = what.find("] "); end != std::string::npos) what.erase(0, end + 2);
      errors_.push_back({"", "not JSON: " + Escaped(what)});
      return std::nullopt;
    }
    // Nothing below can be looked up by key in a value that is not an object, so reading ends here
    // with this one error.
    if (!Object(document, "", "an object with the keys \"format\", \"version\" and \"cases\"")) {
      return std::nullopt;
    }
    Keys(document, "", {"format", "version", "cases"}, {});
    // Keys has already reported a missing member. The contains test avoids a second error and also
    // matters because operator[] on a non-const document would insert a null under a missing key.
    if (document.contains("format") && document["format"] != kFormat) {
      Expect("/format", Quoted(kFormat), document["format"]);
    }
    // The library compares numbers by value, so 1.0 passes as well as 1, while the text "1" does
    // not.
    if (document.contains("version") && document["version"] != 1) {
      Expect("/version", "1, the version this reader knows", document["version"]);
    }
    std::vector<Case> cases;
    if (document.contains("cases")) {
      const Json& list = document["cases"];
      if (!list.is_array()) {
        Expect("/cases", "a list of cases", list);
      } else {
        for (std::size_t at = 0; at < list.size(); ++at) {
          // A case that fails leaves its errors behind and reading goes on with the next, so
          // mistakes in later cases are reported too. The index in the pointer is the place in the
          // file's list.
          if (std::optional<Case> read = ReadCase(list[at], "/cases/" + std::to_string(at))) {
            cases.push_back(std::move(*read));
          }
        }
      }
    }
    // A single error withholds all the cases. The test looks at the whole list, so the caller has
    // to pass it in empty: an entry already there would also give no result.
    if (!errors_.empty()) return std::nullopt;
    return cases;
  }

 private:
  void Error(std::string pointer, std::string message) {
    errors_.push_back({std::move(pointer), std::move(message)});
  }
  void Expect(std::string pointer, const std::string& expected, const Json& found) {
    Error(std::move(pointer), "expected " + expected + ", found " + Found(found));
  }
  // Reports the mismatch itself, so a caller that gets false has only to return.
  bool Object(const Json& value, const std::string& pointer, const std::string& expected) {
    if (value.is_object()) return true;
    Expect(pointer, expected, value);
    return false;
  }
  // Every key of the object is known, and the required ones are there.
  void Keys(const Json& object, const std::string& pointer,
            std::initializer_list<const char*> required,
            std::initializer_list<const char*> optional) {
    for (const auto& item : object.items()) {
      const std::string& key = item.key();
      // The key is a std::string, so this compares characters and not the addresses of the
      // literals.
      const auto known = [&](const char* name) { return key == name; };
      if (std::none_of(required.begin(), required.end(), known) &&
          std::none_of(optional.begin(), optional.end(), known)) {
        Error(Child(pointer, key), "unknown key");
      }
    }
    for (const char* name : required) {
      // The error's pointer is the one the key would have if it were there.
      if (!object.contains(name)) Error(Child(pointer, name), "missing");
    }
  }
  std::optional<std::string> Text(const Json& object, const std::string& pointer, const char* key) {
    // at() throws when the key is absent, so callers test for the key before they call this.
    const Json& value = object.at(key);
    if (value.is_string()) return value.get<std::string>();
    Expect(Child(pointer, key), "a text", value);
    return std::nullopt;
  }

  std::optional<Case> ReadCase(const Json& value, const std::string& pointer) {
    if (!Object(value, pointer, "a case: an object with \"name\" and one assertion")) {
      return std::nullopt;
    }
    // The errors counted on entry. The case is returned only if reading it added none, so the
    // errors of an earlier case do not discard this one.
    const std::size_t before = errors_.size();
    Case read;
    const Assertion* assertion = nullptr;
    // The library keeps an object's keys sorted, not in file order. When a case holds both
    // "values" and "grants", "grants" is met first and becomes its assertion, and the error lands
    // on "values".
    for (const auto& item : value.items()) {
      const std::string& key = item.key();
      if (key == "name") continue;
      const auto found = std::find_if(std::begin(kAssertions), std::end(kAssertions),
                                      [&](const Assertion& known) { return key == known.key; });
      if (found == std::end(kAssertions)) {
        Error(Child(pointer, key),
              "unknown key: a case has \"name\" and one of \"grants\", \"values\", \"members\", "
              "\"holds\", \"conditions\" or \"absent\"");
      } else if (assertion) {
        Error(Child(pointer, key),
              std::string("a case makes one assertion, and this one makes \"") + assertion->key +
                  "\" already");
      } else {
        // The pointer leads into the static table, so it stays valid after the loop.
        assertion = &*found;
      }
    }
    if (!value.contains("name")) Error(Child(pointer, "name"), "missing");
    if (value.contains("name")) {
      const std::optional<std::string> name = Text(value, pointer, "name");
      // An empty name is reported here. It is still stored below, but the error keeps the case
      // from being returned.
      if (name && name->empty())
        Expect(Child(pointer, "name"), "a name that says what is checked", value["name"]);
      if (name) read.name = *name;
    }
    // The body's key, the kinds allowed and the shape of "expect" all come from the assertion, so
    // without one there is nothing further to check.
    if (!assertion) {
      Error(pointer,
            "no assertion: give one of \"grants\", \"values\", \"members\", \"holds\", "
            "\"conditions\" or \"absent\"");
      return std::nullopt;
    }
    read.what = assertion->what;
    const std::string at = Child(pointer, assertion->key);
    const Json& body = value[assertion->key];
    // The body is the entity itself, with no "expect" beside it, so its errors stand at pointers
    // such as "/cases/0/absent/kind".
    if (assertion->what == Case::What::Absent) {
      ReadEntity(body, at, assertion->kinds, read.entity);
      return errors_.size() == before ? std::optional<Case>(std::move(read)) : std::nullopt;
    }
    if (!Object(body, at, "an object")) return std::nullopt;
    switch (assertion->what) {
      case Case::What::Grants:
        Keys(body, at, {"grantee", "at", "expect"}, {});
        // The false refuses the text "never", since a grant's state has to be judged at some
        // moment.
        if (body.contains("at")) ReadTime(body["at"], Child(at, "at"), false, read.at);
        break;
      case Case::What::Values:
        Keys(body, at, {"entity", "expect"}, {});
        break;
      case Case::What::Members:
      case Case::What::Conditions:
        Keys(body, at, {"of", "expect"}, {});
        break;
      case Case::What::Holds:
        Keys(body, at, {"group", "expect"}, {});
        break;
      case Case::What::Absent:
        break;
    }
    // False when the entity is missing or has an error. Only "values" depends on it below, because
    // the entity's kind decides which values exist. The other assertions check their lists even
    // then, so those errors are reported in the same pass.
    const bool named = body.contains(assertion->entityKey) &&
                       ReadEntity(body[assertion->entityKey], Child(at, assertion->entityKey),
                                  assertion->kinds, read.entity);
    if (body.contains("expect")) {
      const Json& expect = body["expect"];
      const std::string where = Child(at, "expect");
      if (assertion->what == Case::What::Values) {
        if (named && Object(expect, where, "an object of the entity's values")) {
          ReadValues(expect, where, read);
        }
      } else if (!expect.is_array()) {
        Expect(where, "a list", expect);
      } else {
        for (std::size_t item = 0; item < expect.size(); ++item) {
          ReadExpected(assertion->what, expect[item], where + "/" + std::to_string(item), read);
        }
      }
    }
    return errors_.size() == before ? std::optional<Case>(std::move(read)) : std::nullopt;
  }

  // Returns true only if this call added no error. On false the entity may be partly filled, so
  // callers drop it. A missing "nth" leaves the entity's own default in place.
  bool ReadEntity(const Json& value, const std::string& pointer, unsigned kinds,
                  CaseEntity& entity) {
    const std::string expected =
        "an entity: {\"kind\": \"" + std::string(layout::kKinds[0].name) + "\", \"id\": \"...\"}";
    if (!Object(value, pointer, expected)) return false;
    const std::size_t before = errors_.size();
    Keys(value, pointer, {"kind", "id"}, {"nth"});
    if (value.contains("kind")) {
      const Json& kind = value["kind"];
      bool known = false;
      for (std::size_t at = 0; at < layout::kKindCount; ++at) {
        // A kind's row in kKinds serves as its bit in the mask and as its enumerator's value, so
        // the three orders must agree. A kind that exists but is not allowed here gets the same
        // error as an unknown one, with the allowed kinds listed.
        if (kind.is_string() && kind == layout::kKinds[at].name && (kinds & (1u << at))) {
          entity.kind = static_cast<Kind>(at);
          known = true;
        }
      }
      if (!known) Expect(Child(pointer, "kind"), "the kind " + text::KindList(kinds), kind);
    }
    if (value.contains("id")) {
      if (const std::optional<std::string> id = Text(value, pointer, "id")) entity.id = *id;
    }
    if (value.contains("nth")) {
      const Json& nth = value["nth"];
      // The parser stores whole numbers of zero or more as unsigned, so -1 and 2.0 fail the first
      // test and 0 fails the second. CaseRunner::Find subtracts 1 from this number, so 0 must not
      // get through.
      if (nth.is_number_unsigned() && nth.get<std::uint64_t>() >= 1) {
        entity.nth = nth.get<std::size_t>();
      } else {
        Expect(Child(pointer, "nth"), "1 or more: which of the entities of that identifier", nth);
      }
    }
    return errors_.size() == before;
  }

  // A time: a text ParseTime reads, or seconds; "never" for none, where that is allowed.
  bool ReadTime(const Json& value, const std::string& pointer, bool never, std::int64_t& seconds) {
    // Whole seconds are taken as they stand, while a fraction such as 1.5 ends in the error below.
    // On failure the output is left untouched.
    if (value.is_number_integer()) {
      seconds = value.get<std::int64_t>();
      return true;
    }
    if (value.is_string()) {
      const std::string text = value.get<std::string>();
      if (never && text == "never") {
        // No expiry is stored as 0, so the number 0 and the text "never" mean the same to the
        // comparison.
        seconds = 0;
        return true;
      }
      if (const std::optional<std::int64_t> parsed = ParseTime(text)) {
        seconds = *parsed;
        return true;
      }
    }
    Expect(pointer,
           std::string("a time: \"2026-01-01\", \"2026-01-01T08:00:00Z\" or seconds") +
               (never ? ", or \"never\"" : ""),
           value);
    return false;
  }

  // A code by its name ("Write", "undefined") or its number, as the text tree shows it.
  std::optional<std::string> ReadCode(const Json& value, const std::string& pointer,
                                      const layout::CodeDescription& codes) {
    // A number goes through the same CodeName as the model's own code in CaseRunner::Given, so a
    // case written with the number and one written with the name compare equal.
    if (value.is_number_integer()) return text::CodeName(codes, value.get<int>());
    if (value.is_string()) {
      for (const char* name : codes.names) {
        if (value == name) return name;
      }
      if (value == "undefined") return "undefined";
    }
    std::string names;
    for (const char* name : codes.names) names += std::string(name) + ", ";
    Expect(pointer, std::string(codes.what) + ": " + names + "or undefined", value);
    return std::nullopt;
  }

  std::optional<std::string> ReadFlag(const Json& value, const std::string& pointer) {
    // The type is tested first because get<int>() throws on a value that is not a number.
    if (value.is_number_integer() && value.get<int>() >= -1 && value.get<int>() <= 1) {
      return text::FlagText(value.get<int>());
    }
    if (value == "Y" || value == "N" || value == "unset") return value.get<std::string>();
    Expect(pointer, "a flag: \"Y\", \"N\" or \"unset\" (1, 0 or -1)", value);
    return std::nullopt;
  }

  // Needs the entity's kind already read, since the kind's fields say how each value is to be
  // understood. Each accepted value is stored as the text that CaseRunner::Values will compare
  // with the model's.
  void ReadValues(const Json& expect, const std::string& pointer, Case& read) {
    const layout::KindInfo& kind = InfoOf(read.entity.kind);
    for (const auto& [name, value] : expect.items()) {
      const std::string where = Child(pointer, name);
      std::optional<std::string> shown;
      const layout::Field* field = nullptr;
      for (const layout::Field& known : kind.fields) {
        // A field of type Flags is not addressed by its own name. A case names the single flags in
        // it, which the next loop looks for, and only in kinds that have such a field.
        if (known.type != layout::ValueType::Flags && name == known.name) field = &known;
      }
      bool flag = false;
      for (const layout::Field& known : kind.fields) {
        if (known.type != layout::ValueType::Flags) continue;
        for (const char* flagName : layout::kFlagNames) flag = flag || name == flagName;
      }
      if (name == kDescription) {
        if (value.is_string()) shown = Quoted(value.get<std::string>());
        if (!shown) Expect(where, "a text", value);
      } else if (flag) {
        shown = ReadFlag(value, where);
      } else if (!field) {
        Error(where, "unknown value: " + Article(kind.name) + " has " + ValueNames(kind));
      } else {
        switch (field->type) {
          case layout::ValueType::Text:
            if (value.is_string()) shown = Quoted(value.get<std::string>());
            if (!shown) Expect(where, "a text", value);
            break;
          case layout::ValueType::Code:
            shown = ReadCode(value, where, *field->codes);
            break;
          case layout::ValueType::Flag:
            shown = ReadFlag(value, where);
            break;
          case layout::ValueType::Truth:
            if (value.is_boolean()) shown = value.get<bool>() ? "yes" : "no";
            if (!shown) Expect(where, "true or false", value);
            break;
          case layout::ValueType::Seconds: {
            std::int64_t seconds = 0;
            if (ReadTime(value, where, true, seconds)) shown = text::Expiry(seconds);
            break;
          }
          case layout::ValueType::Flags:
            // The search above leaves out fields of this type, so none arrives here; the label
            // completes the switch.
            break;
        }
      }
      // A value with an error has no text and is left out; its error already keeps the case from
      // being returned.
      if (shown) read.values.push_back({name, *shown});
    }
  }

  static std::string Article(const char* word) { return text::Article(word); }
  static std::string ValueNames(const layout::KindInfo& kind) {
    std::string names;
    for (const layout::Field& field : kind.fields) {
      // A Flags field is replaced by the names of its flags, the names a case can use. Each name
      // brings a comma after it, so "description" can close the list.
      if (field.type == layout::ValueType::Flags) {
        for (const char* flag : layout::kFlagNames) names += std::string("\"") + flag + "\", ";
      } else {
        names += std::string("\"") + field.name + "\", ";
      }
    }
    return names + "\"description\"";
  }

  // Turns one item of "expect" into at most one text in read.expected. An item with an error adds
  // errors and no text.
  void ReadExpected(Case::What what, const Json& item, const std::string& pointer, Case& read) {
    switch (what) {
      case Case::What::Grants: {
        if (!Object(item, pointer, "a grant: {\"aci\", \"privilege\", \"expires\", \"state\"}"))
          return;
        Keys(item, pointer, {"aci", "privilege", "expires", "state"}, {});
        // Keys has reported what is missing. The reads below need all four members, since Text
        // throws without its key and operator[] on a const object requires the key to exist.
        if (!item.contains("aci") || !item.contains("privilege") || !item.contains("expires") ||
            !item.contains("state")) {
          return;
        }
        // The identifier, privilege and expiry are all read before any of them is judged, so an
        // item with several mistakes reports them together.
        const std::optional<std::string> aci = Text(item, pointer, "aci");
        const std::optional<std::string> privilege =
            ReadCode(item["privilege"], Child(pointer, "privilege"), layout::kPrivilege);
        std::int64_t expires = 0;
        const bool timed = ReadTime(item["expires"], Child(pointer, "expires"), true, expires);
        const Json& state = item["state"];
        if (state != "active" && state != "expired") {
          Expect(Child(pointer, "state"), "\"active\" or \"expired\"", state);
          return;
        }
        if (aci && privilege && timed) {
          // The state is the one the file claims. The runner works out its own from the expiry and
          // the case's "at", and a difference shows up as two unequal texts.
          read.expected.push_back(GrantText(*aci, *privilege, expires, state == "expired"));
        }
        return;
      }
      case Case::What::Members:
      case Case::What::Holds: {
        CaseEntity entity;
        // An expected member may be of any kind here, even though the assertion limits the kind of
        // the entity that contains it.
        if (ReadEntity(item, pointer, kAnyKind, entity)) {
          read.expected.push_back(Label(entity.kind, entity.id, entity.nth));
        }
        return;
      }
      case Case::What::Conditions: {
        if (!Object(item, pointer, "a condition: {\"condition\", \"type\"}")) return;
        Keys(item, pointer, {"condition", "type"}, {});
        if (!item.contains("condition") || !item.contains("type")) return;
        const std::optional<std::string> condition = Text(item, pointer, "condition");
        const std::optional<std::string> type =
            ReadCode(item["type"], Child(pointer, "type"), layout::kConditionType);
        if (condition && type) read.expected.push_back(ConditionText(*condition, *type));
        return;
      }
      case Case::What::Values:
      case Case::What::Absent:
        return;
    }
  }

 public:
  // What a grant, a condition, looks like on both sides of a comparison.
  static std::string GrantText(const std::string& aciId, const std::string& privilege,
                               std::int64_t expiration, bool expired) {
    // These texts are both the sort key and the unit of comparison in CaseRunner::Run. Both sides
    // must be built here, or equal grants would stop matching.
    return "auth-aci " + Quoted(aciId) + ": " + privilege + ", expires " +
           text::Expiry(expiration) + ", " + (expired ? "expired" : "active");
  }
  static std::string ConditionText(const std::string& condition, const std::string& type) {
    return "condition " + Quoted(condition) + " as " + type;
  }

 private:
  std::vector<LoadError>& errors_;
};

// The model as the cases ask it: entities by kind and identifier, each node's place among the
// entities of its kind and identifier, and what each grantee holds.
class CaseRunner {
 public:
  // Nodes with the same kind and identifier are numbered from 1 in model order. If nodes 4 and 9
  // share both, their index_ entry is {4, 9} and nth_[9] is 2, so an entity with nth 2 finds node
  // 9.
  explicit CaseRunner(const Model& model) : model_(model), nth_(model.nodes.size(), 1) {
    for (std::size_t at = 0; at < model.nodes.size(); ++at) {
      std::vector<std::size_t>& same = index_[NameOf(model.nodes[at].kind, model.nodes[at].id)];
      same.push_back(at);
      nth_[at] = same.size();
    }
  }

  CaseResult Run(const Case& run) {
    CaseResult result;
    // Only the address is kept, so the case must outlive the result; RenderCaseResults reads its
    // name through this pointer.
    result.run = &run;
    const std::optional<std::size_t> node = Find(run.entity);
    const std::string named = Label(run.entity.kind, run.entity.id, run.entity.nth);
    if (run.what == Case::What::Absent) {
      // The lookup includes nth, so "absent" with nth 2 passes when the model has just one entity
      // of that kind and identifier.
      result.passed = !node;
      if (node)
        result.failure =
            "expected no " + named + ", the model has " + Escaped(model_.nodes[*node].key);
      return result;
    }
    if (!node) {
      result.failure = "names nothing in the model: " + named;
      return result;
    }
    // Values are compared one by one, so the failure can name the fields that differ. The other
    // assertions compare whole lists.
    if (run.what == Case::What::Values) return Values(run, *node, std::move(result));
    std::vector<std::string> given = Given(run, *node);
    std::vector<std::string> expected = run.expected;
    // Kept before sorting, so that a failure shows the model's list in its own order, next to the
    // file's.
    const std::vector<std::string> shown = given;
    std::sort(given.begin(), given.end());
    std::sort(expected.begin(), expected.end());
    // Sorting both sides makes order irrelevant, but repeats still count: an expected [a, a] does
    // not match a given [a].
    result.passed = given == expected;
    if (!result.passed) {
      result.failure = std::string(kAssertions[static_cast<std::size_t>(run.what)].shown) + " " +
                       named + ": expected " + List(run.expected) + ", the model gives " +
                       List(shown);
    }
    return result;
  }

 private:
  static std::string NameOf(Kind kind, const std::string& id) {
    // The number ends at the first colon, so an identifier that contains colons cannot be mistaken
    // for another kind: kind 1 with "2:x" gives "1:2:x", and kind 12 with "x" gives "12:x".
    return std::to_string(static_cast<int>(kind)) + ":" + id;
  }
  std::optional<std::size_t> Find(const CaseEntity& entity) const {
    const auto found = index_.find(NameOf(entity.kind, entity.id));
    // Fewer entities than nth counts as not found. nth has to be at least 1, as the next line
    // subtracts from it; ReadEntity refuses 0.
    if (found == index_.end() || found->second.size() < entity.nth) return std::nullopt;
    return found->second[entity.nth - 1];
  }
  std::string LabelOf(std::size_t node) const {
    return Label(model_.nodes[node].kind, model_.nodes[node].id, nth_[node]);
  }
  // What the model gives for a case, shown as its expectations are.
  std::vector<std::string> Given(const Case& run, std::size_t node) {
    std::vector<std::string> given;
    if (run.what == Case::What::Grants) {
      // The audit covers the whole model and runs at the first "grants" case; later cases reuse
      // it. It is made without a time because each case has its own "at", which is applied to each
      // grant below.
      if (grants_.empty()) grants_ = AuditAll(model_, 0);
      for (const Grant& grant : grants_[node]) {
        given.push_back(CaseReader::GrantText(grant.aciId,
                                              text::CodeName(layout::kPrivilege, grant.privilege),
                                              grant.expiration, Expired(grant.expiration, run.at)));
      }
      return given;
    }
    for (const Edge& edge : model_.nodes[node].edges) {
      // Only the direct links count. What a member itself contains is not followed.
      if (run.what == Case::What::Members &&
          (edge.link == Link::Member || edge.link == Link::Item)) {
        given.push_back(LabelOf(edge.target));
      }
      if (run.what == Case::What::Holds && edge.link == Link::ItemInstance) {
        // A group links to instances, not to the function ACIs themselves. The second step follows
        // InstanceOf, so the label is that of the function ACI a case would name.
        for (const Edge& of : model_.nodes[edge.target].edges) {
          if (of.link == Link::InstanceOf) given.push_back(LabelOf(of.target));
        }
      }
      if (run.what == Case::What::Conditions && edge.link == Link::Condition) {
        const Node& instance = model_.nodes[edge.target];
        // The identifier comes from what the instance is an instance of, while the type belongs to
        // the instance. Without an InstanceOf link the identifier stays empty.
        std::string condition;
        for (const Edge& of : instance.edges) {
          if (of.link == Link::InstanceOf) condition = model_.nodes[of.target].id;
        }
        given.push_back(CaseReader::ConditionText(
            condition, text::CodeName(layout::kConditionType, instance.type)));
      }
    }
    return given;
  }

  CaseResult Values(const Case& run, std::size_t at, CaseResult result) const {
    const Node& node = model_.nodes[at];
    std::string failures;
    for (const CaseValue& value : run.values) {
      std::string given;
      if (value.field == kDescription) given = Quoted(node.description);
      for (const layout::Field& field : InfoOf(node.kind).fields) {
        if (field.type != layout::ValueType::Flags && value.field == field.name) {
          given = text::Shown(node, field);
        }
        if (field.type != layout::ValueType::Flags) continue;
        // Flags are matched by position: the name at an index in kFlagNames belongs to the same
        // index in the node's flags.
        for (std::size_t flag = 0; flag < kFunctionFlagCount; ++flag) {
          if (value.field == layout::kFlagNames[flag]) given = text::FlagText(node.flags[flag]);
        }
      }
      if (given == value.shown) continue;
      // Each mismatch is collected, joined by "; ", so one run shows all the values of the entity
      // that differ.
      failures += (failures.empty() ? "" : "; ") + value.field + ": expected " + value.shown +
                  ", the model gives " + given;
    }
    result.passed = failures.empty();
    if (!result.passed) result.failure = LabelOf(at) + ": " + failures;
    return result;
  }

  // Held by reference. The indexes below are places in its nodes, so the model must stay alive and
  // unchanged while the runner is used.
  const Model& model_;
  std::unordered_map<std::string, std::vector<std::size_t>> index_;
  // Counted from 1 and parallel to the model's nodes, so that LabelOf writes the same number a
  // case gives as "nth".
  std::vector<std::size_t> nth_;
  std::vector<std::vector<Grant>> grants_;  // each node's, found once (with no time: see Given)
};

}  // namespace

// Gives either every case in the file or nothing, with the reasons in oErrors. An empty "cases"
// list is valid and gives an empty result.
std::optional<std::vector<Case>> ReadCases(std::string_view json, std::vector<LoadError>& oErrors) {
  return CaseReader(oErrors).Read(json);
}

std::vector<CaseResult> RunCases(const std::vector<Case>& cases, const Model& model) {
  // One runner serves all the cases, so the index is built once and the audit at most once.
  CaseRunner runner(model);
  std::vector<CaseResult> results;
  results.reserve(cases.size());
  // The results follow the order of the cases and point into the caller's vector, which must not
  // be destroyed or resized while they are in use.
  for (const Case& run : cases) results.push_back(runner.Run(run));
  return results;
}

std::string RenderCaseResults(const std::vector<CaseResult>& results) {
  std::string text;
  std::size_t passed = 0;
  for (const CaseResult& result : results) {
    // A bool adds as 0 or 1. With three results of which two passed, the last line reads "2
    // passed, 1 failed".
    passed += result.passed;
    text += result.passed ? "ok   " + Escaped(result.run->name)
                          : "FAIL " + Escaped(result.run->name) + ": " + result.failure;
    text += "\n";
  }
  return text + std::to_string(passed) + " passed, " + std::to_string(results.size() - passed) +
         " failed\n";
}

}  // namespace quorvane::inspect
