// The library's unload: every package registration of its key goes, last first, before the key
// itself, and a copy of the key's text opens nothing afterwards.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ZEBPLMClientCoreAttributes.h"
#include "platform/standin/ClientCoreHost.h"
#include "platform/standin/KeyRegistry.h"
#include "tests/registration/KeyJournalText.h"

namespace {

using quorvane::testing::Describe;
using quorvane::testing::kPackages;
using zeb::standin::ClientCoreSession;
using zeb::standin::KeyEvent;
using zeb::standin::RawValue;

TEST(UnloadedLibrary, DropsEveryRegistrationLastFirstThenItsKey) {
  ClientCoreSession session;
  const ZEBBaseUnknown_var aci =
      session.CreateReference("PLMPosAuthACIRef", {{"V_id", std::string("ACI-1")}});
  const auto entity = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(aci);
  ASSERT_TRUE(entity);

  void* library = dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto* key = static_cast<const ZEBUnicodeString*>(dlsym(library, "Quorvane_Key"));
  ASSERT_NE(key, nullptr);
  const std::uint64_t serial = zeb::standin::KeySerialOf(*key);
  ASSERT_NE(serial, 0u);
  const ZEBUnicodeString copy(*key);  // the text only, not the key's identity
  key = nullptr;
  {
    // While the library is loaded the copy opens what the key opens.
    ZEBPLMClientCoreAttrMgr manager(entity.Get(), copy);
    ZEBUnicodeString id;
    EXPECT_EQ(manager.GetString("V_id", id), S_OK);
    EXPECT_EQ(id.Str(), "ACI-1");
  }

  ASSERT_EQ(dlclose(library), 0) << dlerror();
  if (void* still = dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD)) {
    ADD_FAILURE() << "the library is still loaded after dlclose";
    dlclose(still);
  }

  std::vector<std::string> expected = {"key created"};
  for (const char* package : kPackages) expected.push_back(std::string("registered ") + package);
  for (auto package = std::rbegin(kPackages); package != std::rend(kPackages); ++package) {
    expected.push_back(std::string("unregistered ") + *package);
  }
  expected.push_back("key text destroyed");
  std::vector<std::string> seen;
  for (const KeyEvent& event : zeb::standin::KeyJournal()) {
    if (event.keySerial == serial) seen.push_back(Describe(event));
  }
  EXPECT_EQ(seen, expected);

  for (const char* package : kPackages) {
    EXPECT_FALSE(zeb::standin::IsKeyRegistered(package, copy)) << package;
  }
  ZEBPLMClientCoreAttrMgr manager(entity.Get(), copy);
  ZEBUnicodeString id("untouched");
  EXPECT_EQ(manager.GetString("V_id", id), E_ACCESSDENIED);
  EXPECT_EQ(id.Str(), "untouched");
  EXPECT_EQ(manager.SetString("V_id", "ACI-2"), E_ACCESSDENIED);
  EXPECT_EQ(session.Read(aci, "V_id"), RawValue(std::string("ACI-1")));
}

}  // namespace
