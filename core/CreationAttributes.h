// The attribute values of a creation, as the parallel lists of names and texts that the
// creation helpers of PLMPosCoreObject take (CreateReferenceOfType, CreateConnectionUnder,
// CreateParentReference, ApplyCreationAttributes): name i goes with value i.
//
//   const quorvane::CreationAttributes attributes = {{kExternalIdAttribute, name},
//                                                    {kIdAttribute, name}};
//   PLMPosCoreObject::CreateReferenceOfType(type, attributes.Names(), attributes.Values(), iid,
//                                           made);
#pragma once

#include <initializer_list>

#include "platform/ZEBLists.h"
#include "platform/ZEBString.h"

namespace quorvane {

class CreationAttributes {
 public:
  // A value is referred to, not copied: the lists take their one copy of it.
  struct Attribute {
    const char* name;
    const ZEBUnicodeString& value;
  };

  CreationAttributes(std::initializer_list<Attribute> attributes) {
    names_.Reserve(static_cast<int>(attributes.size()));
    values_.Reserve(static_cast<int>(attributes.size()));
    for (const Attribute& attribute : attributes) {
      names_.Append(attribute.name);
      values_.Append(attribute.value);
    }
  }

  const ZEBListValZEBString& Names() const noexcept { return names_; }
  const ZEBListValZEBUnicodeString& Values() const noexcept { return values_; }

 private:
  ZEBListValZEBString names_;
  ZEBListValZEBUnicodeString values_;
};

}  // namespace quorvane
