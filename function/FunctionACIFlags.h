// The yes/no flags of function ACIs and function ACI groups: one table of (operation stem,
// attribute) and one getter and one setter shape over it. Each flag is held as "Y" or "N":
//
//   QUORVANE_FUNCTION_ACI_FLAGS(QUORVANE_FLAG_OPERATIONS)
//   // SetIsGlobal(int) writes FlagToYN of the flag to "V_is_global" (2 clears it);
//   // GetIsGlobal(int&) reads it back as 1, 0 or -1 (unset or any other text).
//
// Both return S_OK whatever the client core gave. The table is the home of the flags' attribute
// names: each is also named k<stem>Attribute (quorvane::kConditionRequiredAttribute).
#pragma once

// clang-format off
#define QUORVANE_FUNCTION_ACI_FLAGS(X)         \
  X(IsGlobal, "V_is_global")                   \
  X(IsObject, "V_is_object")                   \
  X(IsQuery, "V_is_query")                     \
  X(IsExpand, "V_is_expand")                   \
  X(IsMask, "V_is_mask")                       \
  X(ConditionRequired, "V_cond_required")      \
  X(UserFunction, "V_user_function")
// clang-format on

namespace quorvane {
#define QUORVANE_FLAG_ATTRIBUTE(stem, attribute) \
  inline constexpr const char* k##stem##Attribute = attribute;
QUORVANE_FUNCTION_ACI_FLAGS(QUORVANE_FLAG_ATTRIBUTE)
#undef QUORVANE_FLAG_ATTRIBUTE
}  // namespace quorvane

// Set<stem> and Get<stem>, as members of a PLMPosCoreObject class.
#define QUORVANE_FLAG_OPERATIONS(stem, attribute) \
  HRESULT Set##stem(int iFlag) {                  \
    return this->WriteFlag(attribute, iFlag);     \
  }                                               \
  HRESULT Get##stem(int& oFlag) {                 \
    return this->ReadFlag(attribute, oFlag);      \
  }
