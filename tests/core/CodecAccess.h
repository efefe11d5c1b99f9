// PLMPosObjectBase's protected members, opened to the codec's tests as a derived class sees them.
#pragma once

#include "core/PLMPosObjectBase.h"

namespace quorvane::testing {

class CodecAccess : public PLMPosObjectBase {
 public:
  using PLMPosObjectBase::ModifyAttribute;
};

}  // namespace quorvane::testing
