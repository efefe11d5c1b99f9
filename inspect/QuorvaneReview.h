// Models under review: a model file loaded into a session and read back through the published
// interfaces, as the diff, the linter and the model tests take it (QuorvaneDiff.h,
// QuorvaneLint.h, QuorvaneCases.h).
//
//   const quorvane::inspect::FileModel file = quorvane::inspect::LoadForReview(text, admin,
//   resolve); if (!file.errors.empty()) ...;                // the file does not pass Check: its
//   errors file.model.nodes[3];                          // what the library gives of the file's
//   /nodes/3
//
// The model is the inspector's reading of what the load made, not the file's text: a value the
// library reads back otherwise than the file wrote it shows as the library gives it. Its first
// nodes are the file's, in the file's order and under the file's keys, so that what is said of a
// node can name its place in the file (/nodes/3).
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

struct FileModel {
  std::vector<LoadError> errors;  // the load's: when there is one, the model is empty
  // Nodes 0 to fileNodes - 1 are the file's nodes, at their places and with their keys; after
  // them comes whatever else the walk met (nothing, for a session that held nothing before).
  Model model;
  std::size_t fileNodes = 0;
};

// Loads the file (Load) and walks what it made from every node's entity (Inspect). Time and
// memory are linear in the file.
QUORVANE_INSPECT_API FileModel LoadForReview(std::string_view json,
                                             const PLMIPosCoreSecurityAdmin_var& admin,
                                             const PeopleResolver& resolver);

// The place of a node in a file, as a JSON pointer ("/nodes/3"), and of one of its keys
// ("/nodes/3/expiration"); "" for a node that is not the file's.
QUORVANE_INSPECT_API std::string NodePointer(const FileModel& file, std::size_t node,
                                             std::string_view key = {});

// A time as an administrator writes it: "2026-01-01", "2026-01-01T08:30:00Z" (UTC), or seconds
// since 1970-01-01 00:00:00 UTC ("1767225600"); nothing for anything else.
QUORVANE_INSPECT_API std::optional<std::int64_t> ParseTime(std::string_view text);

}  // namespace quorvane::inspect
