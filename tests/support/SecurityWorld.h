// The small world the security interfaces are tested in: a client-core session with the library
// loaded (tests/support/LoadedLibrary.cpp), entities made through the host API, and the
// published interfaces asked of them as any caller would.
//
//   class AuthorizationTest : public quorvane::testing::SecurityWorld {};
//   TEST_F(AuthorizationTest, ...) {
//     auto aci = Make("PLMPosAuthACIRef", "ACI-1");
//     auto acl = As<PLMIPosCoreACL>(aci);
//     ...
//     EXPECT_THAT(Ids(list), ElementsAre("ACME", "P1"));
//   }
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/PLMIPosCoreObject.h"
#include "platform/PLMIPosPeopleOrganization.h"
#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBComponentRuntime.h"
#include "platform/ZEBLists.h"
#include "standin/ClientCoreHost.h"

namespace quorvane::testing {

class SecurityWorld : public ::testing::Test {
 protected:
  // A reference of the PLM type, with its "V_id" (none when id is null).
  ZEBBaseUnknown_var Make(const char* type, const char* id = nullptr) {
    zeb::standin::AttributeValues values;
    if (id) values.emplace_back("V_id", std::string(id));
    return session_.CreateReference(type, values);
  }

  // The entity's view under I; fails the test when it does not answer.
  template <class I>
  static ZEBVar<I> As(const ZEBBaseUnknown_var& entity) {
    auto view = ZEBCast<I>(entity);
    EXPECT_TRUE(view) << "the entity does not answer " << I::MetaObject()->GetClassName();
    return view;
  }

  // The principal of whatever component the handle is a view of.
  static ZEBBaseUnknown* Base(const ZEBBaseUnknown* handle) {
    return ZEBCast<ZEBBaseUnknown>(const_cast<ZEBBaseUnknown*>(handle)).Get();
  }
  template <class I>
  static ZEBBaseUnknown* Base(const ZEBVar<I>& handle) {
    return Base(handle.Get());
  }

  // A text attribute as the client core holds it, or "<unset>".
  std::string Text(const ZEBBaseUnknown_var& entity, const char* attribute) const {
    const std::optional<zeb::standin::RawValue> value = session_.Read(entity, attribute);
    if (!value) return "<unset>";
    if (const auto* text = std::get_if<std::string>(&*value)) return *text;
    return "<not a text>";
  }
  // The "V_id" of the entity a handle is a view of, read through the host ("<unset>" when it
  // holds none, "<null>" for a null handle).
  std::string Id(const ZEBBaseUnknown* handle) const {
    if (!handle) return "<null>";
    return Text(ZEBBaseUnknown_var(Base(handle)), "V_id");
  }
  template <class I>
  std::string Id(const ZEBVar<I>& handle) const {
    return Id(handle.Get());
  }
  std::vector<std::string> Ids(const ZEBListValZEBBaseUnknown_var& list) const {
    std::vector<std::string> ids;
    for (int position = 1; position <= list.Size(); ++position) ids.push_back(Id(list[position]));
    return ids;
  }
  std::vector<std::string> Ids(const std::vector<ZEBBaseUnknown_var>& entities) const {
    std::vector<std::string> ids;
    for (const auto& entity : entities) ids.push_back(Id(entity));
    return ids;
  }

  static ZEBListValZEBBaseUnknown_var ListOf(std::initializer_list<ZEBBaseUnknown_var> items) {
    ZEBListValZEBBaseUnknown_var list;
    for (const auto& item : items) list.Append(item);
    return list;
  }

  zeb::standin::ClientCoreSession session_;
};

}  // namespace quorvane::testing
