// The attribute values of a creation, name i with value i, in two forms: a braced list in the
// very call that creates, which refers to the names and values and copies none
// (CreationAttributeList: PLMPosCoreObject::CreateReferenceOfType, ApplyAttributeValues of
// core/AttributeText.h); and the parallel lists of names and texts that the other creation
// helpers of PLMPosCoreObject take (CreateConnectionUnder, CreateParentReference,
// ApplyCreationAttributes), made from such a list.
//
//   PLMPosCoreObject::CreateReferenceOfType(type, {{kExternalIdAttribute, name},
//                                                  {kIdAttribute, name}}, iid, made);
//   const quorvane::CreationAttributes attributes = {{kExternalIdAttribute, name}};
//   CreateConnectionUnder(type, attributes.Names(), attributes.Values(), iid, made);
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

// A braced list of attributes, read where it stands: each value lives as long as the list.
using CreationAttributeList = std::initializer_list<CreationAttributes::Attribute>;

}  // namespace quorvane
