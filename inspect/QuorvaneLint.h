// The linter: what in a security model is probably a mistake, as one table of rules with stable
// codes (docs/LINT.md documents each), and the findings as text, JSON or SARIF 2.1.0 (the format
// code-scanning services read).
//
//   const quorvane::inspect::FileModel file = quorvane::inspect::LoadForReview(text, admin,
//   resolve); quorvane::inspect::LintOptions options; options.at = std::time(nullptr); //
//   expirations judged now const auto findings = quorvane::inspect::Lint(file.model, options);
//   std::cout << quorvane::inspect::RenderLintText(file, findings, "model.json");
//   // model.json:/nodes/6/expiration: QL001 warning authorization-2 "": expired on 2024-01-01 ...
//
// Each rule reads what the model holds, in one pass or a few over it: linting is linear in the
// model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/QuorvaneInspect.h"
#include "inspect/QuorvaneReview.h"

namespace quorvane::inspect {

enum class Severity { Error, Warning, Note };
// "error", "warning", "note": the names SARIF gives the levels too.
QUORVANE_INSPECT_API const char* SeverityName(Severity severity) noexcept;

struct LintRule {
  const char* code;  // "QL001": never reused for another rule
  const char* name;  // "expired-authorization"
  Severity severity;
  const char* summary;  // what it finds, in one sentence
};

// Every rule, in the order of their codes.
QUORVANE_INSPECT_API std::span<const LintRule> LintRules() noexcept;
// The rule of a code or a name, or null.
QUORVANE_INSPECT_API const LintRule* FindLintRule(std::string_view codeOrName) noexcept;

struct LintOptions {
  std::int64_t at = 0;                    // the time expirations are judged at: seconds since 1970
  std::vector<const LintRule*> disabled;  // rules not to run
};

struct Finding {
  const LintRule* rule = nullptr;
  std::size_t node = 0;  // in the model
  std::string place;     // within the node, as JSON pointer tokens: "expiration", "grantees/1"; ""
  std::string message;   // one line, its texts escaped
};

// The findings of the rules not disabled, in the order of the model's nodes, then of the rules.
QUORVANE_INSPECT_API std::vector<Finding> Lint(const Model& model, const LintOptions& options);

// One line per finding: FILE:POINTER: CODE severity KEY "IDENTIFIER": MESSAGE.
QUORVANE_INSPECT_API std::string RenderLintText(const FileModel& file,
                                                const std::vector<Finding>& findings,
                                                const std::string& fileName);
// A JSON document of the findings (inspect/REVIEW.md, inspect/quorvane-lint.schema.json).
QUORVANE_INSPECT_API std::string RenderLintJson(const FileModel& file,
                                                const std::vector<Finding>& findings,
                                                const std::string& fileName,
                                                const LintOptions& options);
// A SARIF 2.1.0 log: the rules in tool.driver.rules, each finding a result with its rule, level
// and message, the file as its artifact, the JSON pointer as its logical location and, found in
// the file's text, the line and column of the node or key it names.
QUORVANE_INSPECT_API std::string RenderLintSarif(const FileModel& file,
                                                 const std::vector<Finding>& findings,
                                                 const std::string& fileName,
                                                 std::string_view fileText);

}  // namespace quorvane::inspect
