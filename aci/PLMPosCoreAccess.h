// The access code of "V_access", shared by authorization ACIs and function ACIs: the names of
// kAccessNames (core/QuorvaneCodes.h) for 0 to 3; any other code is written as undefined and
// reads back as -1 with E_FAIL.
#pragma once

#include "core/CodeTable.h"
#include "core/PLMPosCoreObject.h"
#include "core/QuorvaneCodes.h"

namespace quorvane {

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
