// Models for the tests of the diff, the linter and the model tests: the golden model file as a
// document to change, and its model as the reader gives it (plain values, no session).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/QuorvaneLoader.h"

namespace quorvane::testing {

using Document = nlohmann::ordered_json;

// tests/inspect/golden/model.json, with its people among the entities too, so that a change may
// leave one of them unlinked.
inline Document GoldenDocument() {
  std::ifstream file(std::string(QUORVANE_INSPECT_GOLDEN_DIR) + "/model.json", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  Document document = Document::parse(text.str());
  for (const char* person : {"organization-1", "project-1", "person-1", "person-2"}) {
    document["entities"].push_back(person);
  }
  return document;
}

// The document with every key renamed ("auth-aci-1" to PREFIX "auth-aci-1", wherever it is
// named) and its nodes in the reverse order: the same model, written otherwise.
inline Document Rewritten(const Document& document, const std::string& prefix) {
  std::string text = document.dump();
  for (const auto& node : document["nodes"]) {
    const std::string key = "\"" + node["key"].get<std::string>() + "\"";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      text.replace(at, key.size(), "\"" + prefix + key.substr(1));
    }
  }
  Document rewritten = Document::parse(text);
  std::reverse(rewritten["nodes"].begin(), rewritten["nodes"].end());
  return rewritten;
}

// A second function ACI in the group G, a copy of function-aci-1 as function-aci-2 (under the
// identifier given) without its conditions; the copy, to change.
inline Document& AddSecondFunctionACI(Document& document, const std::string& id);

// The node of that key; fails the test when there is none.
inline Document& NodeOf(Document& document, const std::string& key) {
  for (Document& node : document["nodes"]) {
    if (node["key"] == key) return node;
  }
  ADD_FAILURE() << "no node " << key;
  static Document none;
  return none = Document::object();
}

inline Document& AddSecondFunctionACI(Document& document, const std::string& id) {
  NodeOf(document, "function-aci-group-1")["instances"].push_back("function-aci-instance-2");
  document["nodes"].push_back({{"key", "function-aci-instance-2"},
                               {"kind", "function-aci-instance"},
                               {"id", ""},
                               {"description", ""},
                               {"instance_of", "function-aci-2"}});
  Document copy = NodeOf(document, "function-aci-1");
  copy["key"] = "function-aci-2";
  copy["id"] = id;
  copy["conditions"] = Document::array();
  document["nodes"].push_back(std::move(copy));
  return document["nodes"].back();
}

inline void RemoveNode(Document& document, const std::string& key) {
  Document& nodes = document["nodes"];
  for (auto node = nodes.begin(); node != nodes.end(); ++node) {
    if ((*node)["key"] == key) {
      nodes.erase(node);
      return;
    }
  }
  ADD_FAILURE() << "no node " << key;
}

// The document's model, as the reader gives it; fails the test when it does not read.
inline quorvane::inspect::Model ModelOf(const Document& document) {
  std::vector<quorvane::inspect::LoadError> errors;
  std::optional<quorvane::inspect::Model> model =
      quorvane::inspect::ReadJson(document.dump(), errors);
  for (const auto& error : errors) ADD_FAILURE() << quorvane::inspect::Describe(error);
  return model ? *model : quorvane::inspect::Model();
}

}  // namespace quorvane::testing
