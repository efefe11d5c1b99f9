// The documents that name the library's codes against core/QuorvaneCodes.h: the README,
// inspect/MODEL.md, inspect/quorvane-model.schema.json and the cases file's schema
// (inspect/quorvane-cases.schema.json) keep their own texts, and each must give
// every name of a code as the header has it, in the form that document uses. A name changed in
// the header and not in a document fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/QuorvaneCodes.h"

namespace {

struct Code {
  const char* field;       // its key in a model file and in MODEL.md
  const char* definition;  // its entry in the schema's $defs
  const char* what;        // what the loader's messages call it
  std::span<const char* const> names;
};
constexpr Code kAccess{"access", "access", "an access code", quorvane::kAccessNames};
constexpr Code kPrivilege{"privilege", "privilege", "a privilege code", quorvane::kPrivilegeNames};
constexpr Code kConditionType{"type", "conditionType", "a condition type",
                              quorvane::kConditionTypeNames};
constexpr Code kCodes[] = {kAccess, kPrivilege, kConditionType};

// "0 Neutral, 1 Read, 2 Write, 3 Delete", the last name after `last`.
std::string Listed(const Code& code, const char* last = ", ") {
  std::string text;
  for (std::size_t value = 0; value < code.names.size(); ++value) {
    if (value > 0) text += value + 1 == code.names.size() ? last : ", ";
    text += std::to_string(value) + " " + code.names[value];
  }
  return text;
}

std::string Name(const Code& code, int value) {
  return code.names[static_cast<std::size_t>(value)];
}

std::string Contents(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The text with each run of white space as one space: a form may be wrapped over lines.
std::string Flowed(const std::string& text) {
  std::string flowed;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (!space) {
      flowed += c;
    } else if (!flowed.empty() && flowed.back() != ' ') {
      flowed += ' ';
    }
  }
  return flowed;
}

struct Mention {
  const char* file;
  std::string text;
};

// Every place the README and MODEL.md give a code's names, as the header has them.
std::vector<Mention> Mentions() {
  const std::string accessExpected =
      "expected " + std::string(kAccess.what) + ": -1 (undefined), " + Listed(kAccess, " or ");
  std::vector<Mention> mentions = {
      // The loader's message for a code outside the table.
      {QUORVANE_README, accessExpected + ", found 7"},
      {QUORVANE_MODEL_DOC, accessExpected + ", found 7"},
      // The walkthrough's steps and the inspector's tree and audit, as the README shows them.
      {QUORVANE_README,
       "CreateFunctionACI(\"Part\", \"Promote\", " + Name(kAccess, quorvane::kAccessWrite) + ","},
      {QUORVANE_README, "AddCondition(WorkingHours, " +
                            Name(kConditionType, quorvane::kConditionMask) + ") -> S_OK, type " +
                            std::to_string(quorvane::kConditionMask)},
      {QUORVANE_README, "access " + Name(kAccess, quorvane::kAccessRead) + ", public yes"},
      {QUORVANE_README, "access " + Name(kAccess, quorvane::kAccessWrite) + ", cond_required"},
      {QUORVANE_README, "privilege " + Name(kPrivilege, quorvane::kPrivilegeGrant) + ", expires"},
      {QUORVANE_README, "type " + Name(kConditionType, quorvane::kConditionMask)},
      {QUORVANE_README, "\": " + Name(kPrivilege, quorvane::kPrivilegeGrant) + ", expires"},
  };
  // MODEL.md's list of the values: "`access` 0 Neutral, 1 Read, 2 Write, 3 Delete;".
  for (const Code& code : kCodes) {
    mentions.push_back(
        {QUORVANE_MODEL_DOC, "`" + std::string(code.field) + "` " + Listed(code) + ";"});
  }
  return mentions;
}

TEST(CodeNames, TheReadmeAndTheModelLayoutNameEachCodeAsTheHeaderDoes) {
  for (const Mention& mention : Mentions()) {
    const std::string text = Flowed(Contents(mention.file));
    EXPECT_TRUE(text.find(mention.text) != std::string::npos)
        << mention.file << " does not say: " << mention.text;
  }
}

// Each code's definition: its values from -1 to the last, and a description that names them.
TEST(CodeNames, TheSchemaDefinesEachCodeWithTheHeadersNames) {
  const nlohmann::json schema = nlohmann::json::parse(Contents(QUORVANE_MODEL_SCHEMA));
  for (const Code& code : kCodes) {
    SCOPED_TRACE(code.definition);
    const nlohmann::json& definition = schema.at("$defs").at(code.definition);
    EXPECT_EQ(definition.value("description", ""), "-1 undefined, " + Listed(code) + ".");
    std::vector<int> values = {-1};
    for (std::size_t value = 0; value < code.names.size(); ++value) {
      values.push_back(static_cast<int>(value));
    }
    EXPECT_EQ(definition.value("enum", std::vector<int>()), values);
  }
}

// A cases file names codes as the text tree shows them: each of the header's names, or
// "undefined".
TEST(CodeNames, TheCasesSchemaTakesEachCodeByTheHeadersNames) {
  const nlohmann::json schema = nlohmann::json::parse(Contents(QUORVANE_CASES_SCHEMA));
  for (const Code& code : kCodes) {
    SCOPED_TRACE(code.definition);
    std::vector<std::string> names(code.names.begin(), code.names.end());
    names.emplace_back("undefined");
    EXPECT_EQ(schema.at("$defs").at(code.definition).at("anyOf").at(0).at("enum"), names);
  }
}

}  // namespace
