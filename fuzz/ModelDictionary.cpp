// Writes the libFuzzer dictionary of the model-file target from the model layout table
// (inspect/ModelLayout.h): every key and kind a file may hold, as JSON strings, and the numbers
// and tokens its values are made of. The build runs it, so the dictionary follows the layout.
//
//   quorvane_model_dictionary > model-file.dict
#include <cstdio>
#include <set>
#include <string>

#include "inspect/ModelLayout.h"

namespace {

namespace layout = quorvane::inspect::layout;

// A word as a JSON string, as an entry of a libFuzzer dictionary: "\"format\"".
std::string Entry(const std::string& word) {
  std::string entry = "\"\\\"";
  for (const char c : word) {
    if (c == '"' || c == '\\') entry += '\\';
    entry += c;
  }
  return entry + "\\\"\"";
}

}  // namespace

int main() {
  std::set<std::string> words(std::begin(layout::kDocumentKeys), std::end(layout::kDocumentKeys));
  words.insert(std::begin(layout::kNodeKeys), std::end(layout::kNodeKeys));
  words.insert(std::begin(layout::kFlagNames), std::end(layout::kFlagNames));
  words.insert(layout::kFormat);
  for (const layout::KindInfo& kind : layout::kKinds) {
    words.insert(kind.name);
    // The key of a node of the kind, as the inspector writes the first one.
    words.insert(std::string(kind.name) + "-1");
    for (const layout::Field& field : kind.fields) words.insert(field.name);
  }
  for (const layout::LinkInfo& link : layout::kLinks) words.insert(link.field);
  for (const std::string& word : words) std::printf("%s\n", Entry(word).c_str());
  // What values are made of: codes and flags, the version, texts and lists.
  for (const char* token : {"-1", "0", "1", "2", "3", "4", "1.0", "1e3", "9223372036854775807",
                            "null", "true", "false", "[]", "{}", "\": ", ", ", "\"\"", "::"}) {
    std::string escaped;
    for (const char* c = token; *c; ++c)
      escaped += *c == '"' ? std::string("\\\"") : std::string(1, *c);
    std::printf("\"%s\"\n", escaped.c_str());
  }
  return 0;
}
