// The names of the library's codes, as they are held in authorized values: the access of
// "V_access" (authorization ACIs and function ACIs), the privilege of "V_privilege"
// (authorizations) and the type of "V_type" (condition instances). Code n is written as the n-th
// name of its table, any other code as kUndefinedCodeName.
//
// This is the one home of those names: the library's code tables (core/CodeTable.h), the
// inspector and its loader, the tools, the walkthrough and the benchmarks read them here. It
// needs nothing but the language, so that the inspector, which otherwise includes only the
// platform's interfaces, may include it too.
//
//   admin->CreateAuthACI("ACI-1", quorvane::kAccessRead, aci, "");
//   std::printf("%s\n", quorvane::kAccessNames[quorvane::kAccessRead]);  // Read
#pragma once

#include <iterator>

namespace quorvane {

enum AccessCode : int { kAccessNeutral, kAccessRead, kAccessWrite, kAccessDelete };
inline constexpr const char* kAccessNames[] = {"Neutral", "Read", "Write", "Delete"};
static_assert(std::size(kAccessNames) == kAccessDelete + 1);

enum PrivilegeCode : int { kPrivilegeRevoke, kPrivilegeGrant, kPrivilegePublic };
inline constexpr const char* kPrivilegeNames[] = {"Revoke", "Grant", "Public"};
static_assert(std::size(kPrivilegeNames) == kPrivilegePublic + 1);

enum ConditionTypeCode : int {
  kConditionPrivilege,
  kConditionMask,
  kConditionPreFilter,
  kConditionPostFilter
};
inline constexpr const char* kConditionTypeNames[] = {"Privilege", "Mask", "PreFilter",
                                                      "PostFilter"};
static_assert(std::size(kConditionTypeNames) == kConditionPostFilter + 1);

// What is written for a code outside its table; it reads back as no code.
inline constexpr const char* kUndefinedCodeName = "Undefined";

}  // namespace quorvane
