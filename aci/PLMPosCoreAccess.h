// The access code of "V_access", shared by authorization ACIs and function ACIs: 0 "Neutral",
// 1 "Read", 2 "Write", 3 "Delete"; any other code is written as "Undefined" and reads back as -1
// with E_FAIL.
#pragma once

#include "core/CodeTable.h"
#include "core/PLMPosCoreObject.h"

namespace quorvane {

inline constexpr const char* kAccessNames[] = {"Neutral", "Read", "Write", "Delete"};
inline constexpr CodeTable kAccessCodes(kAccessNames);

}  // namespace quorvane

// GetAccess and SetAccess as members of the classes that have an access.
template <class Base>
class PLMPosCoreAccessOperations : public Base {
 public:
  // The code read from "V_access": S_OK, or E_FAIL with -1 outside the table (unset included).
  HRESULT GetAccess(int& oAccess) {
    return this->ReadCode("V_access", quorvane::kAccessCodes, oAccess);
  }
  // S_OK whatever the write gave.
  HRESULT SetAccess(const int& iAccess) {
    return this->WriteCode("V_access", quorvane::kAccessCodes, iAccess);
  }
};
