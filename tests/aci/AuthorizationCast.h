// A cast of entities named by one letter each, so that a table of cases reads as short texts:
// "ABA" is A, then B, then A again. The letter '0' stands for a null handle, and an entity that
// is not in the cast reads back as '?'.
//
//   cast.Add('A', Make("PLMPosPersonRef", "A"));
//   authorization->AddGrantees(cast.List("AB"));
//   EXPECT_EQ(cast.Letters(session_.LinkTargets(entity, "V_grantees")), "AB");
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBLists.h"

namespace quorvane::testing {

// One member of a cast: its letter, and the PLM type and "V_id" (none when null) it is made with.
struct Role {
  char letter;
  const char* type;
  const char* id;
};

class Cast {
 public:
  void Add(char letter, ZEBBaseUnknown_var entity) { entities_[letter] = std::move(entity); }

  ZEBBaseUnknown_var operator[](char letter) const {
    if (letter == '0') return nullptr;
    auto found = entities_.find(letter);
    return found == entities_.end() ? nullptr : found->second;
  }
  ZEBListValZEBBaseUnknown_var List(const std::string& letters) const {
    ZEBListValZEBBaseUnknown_var list;
    for (char letter : letters) list.Append((*this)[letter]);
    return list;
  }

  // The letter of the entity that a handle is a view of.
  char LetterOf(const ZEBBaseUnknown_var& handle) const {
    const ZEBBaseUnknown* base = ZEBCast<ZEBBaseUnknown>(handle).Get();
    for (const auto& [letter, entity] : entities_) {
      if (ZEBCast<ZEBBaseUnknown>(entity).Get() == base) return letter;
    }
    return '?';
  }
  std::string Letters(const std::vector<ZEBBaseUnknown_var>& handles) const {
    std::string letters;
    for (const auto& handle : handles) letters += LetterOf(handle);
    return letters;
  }
  std::string Letters(const ZEBListValZEBBaseUnknown_var& handles) const {
    std::string letters;
    for (int position = 1; position <= handles.Size(); ++position) {
      letters += LetterOf(handles[position]);
    }
    return letters;
  }

 private:
  std::map<char, ZEBBaseUnknown_var> entities_;
};

}  // namespace quorvane::testing
