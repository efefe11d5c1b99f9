// Model tests: assertions kept beside a security model in a cases file (JSON, its layout in
// inspect/REVIEW.md and inspect/quorvane-cases.schema.json) and run against the model, through
// the inspector's queries: what a grantee holds at a time, an entity's values, an ACI's members,
// what a group holds, a function ACI's conditions, and that something is absent.
//
//   std::vector<quorvane::inspect::LoadError> errors;
//   const auto cases = quorvane::inspect::ReadCases(text, errors);   // nothing, with the errors
//   const auto results = quorvane::inspect::RunCases(*cases, file.model);
//   std::cout << quorvane::inspect::RenderCaseResults(results);
//   // ok   jdoe holds the 2030 grant
//   // FAIL the night shift needs a condition: conditions of function-aci "Part::Promote (night
//   //      shift)": expected [condition "WorkingHours" as Mask], the model gives []
//   // 1 passed, 1 failed
//
// Reading a cases file takes time linear in it, and running the cases time linear in the model
// and the cases: entities are found by hashing, and what each grantee holds is found once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/QuorvaneInspect.h"
#include "inspect/QuorvaneLoader.h"

namespace quorvane::inspect {

// An entity as a case names it: its kind and identifier, and which of the entities of that kind
// and identifier (from 1, in the model's order) where the identifier repeats.
struct CaseEntity {
  Kind kind = Kind::Object;
  std::string id;
  std::size_t nth = 1;
};

// A value a case expects of an entity, by the model file's name of it ("access", "expiration",
// "cond_required", a function ACI's flag's name, "description"), as the text tree shows values
// ("Write", "Y", "2030-01-01 00:00:00 UTC", "never", a text quoted).
struct CaseValue {
  std::string field;
  std::string shown;
};

struct Case {
  enum class What { Grants, Values, Members, Holds, Conditions, Absent };
  std::string name;
  What what = What::Absent;
  CaseEntity entity;    // the grantee, the entity, the ACI, the group; or what is absent
  std::int64_t at = 0;  // Grants: the time
  std::vector<std::string> expected;  // Grants, Members, Holds, Conditions: shown as the model's
  std::vector<CaseValue> values;      // Values
};

// The cases of a file, or nothing with every error (each at its JSON pointer in the file).
QUORVANE_INSPECT_API std::optional<std::vector<Case>> ReadCases(std::string_view json,
                                                                std::vector<LoadError>& oErrors);

struct CaseResult {
  const Case* run = nullptr;
  bool passed = false;
  std::string failure;  // what was expected and what the model gives; "" when it passed
};

QUORVANE_INSPECT_API std::vector<CaseResult> RunCases(const std::vector<Case>& cases,
                                                      const Model& model);

// One line per case, "ok   NAME" or "FAIL NAME: WHAT", then "N passed, M failed".
QUORVANE_INSPECT_API std::string RenderCaseResults(const std::vector<CaseResult>& results);

}  // namespace quorvane::inspect
