// The library as the platform loads it: libQuorvane.so opened once with dlopen, its modeler key
// and package registrations, its exported factories, and PLMIPosCoreObject on an entity of each
// of its eight late types.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBComponentRuntime.h"
#include "standin/ClientCoreHost.h"
#include "standin/KeyRegistry.h"
#include "standin/RuntimeHost.h"
#include "tests/registration/KeyJournalText.h"
#include "tests/registration/LateTypeCases.h"

namespace {

using quorvane::testing::JournalOf;
using quorvane::testing::kLateTypes;
using quorvane::testing::kPackages;
using quorvane::testing::LateTypeCase;
using zeb::standin::ClientCoreSession;
using zeb::standin::EntityKind;
using zeb::standin::KeyEvent;
using zeb::standin::LiveKind;
using zeb::standin::LiveObjects;
using zeb::standin::RawValue;

// Drives the loaded library from outside, through one handle that a global test environment fills
// before any test body runs. The key tests compare the exported key with the host's key journal,
// and the factory tests look up exported names. The late-type tests make an entity in a session of
// their own and reach the library through a cast to its interface. Test parameters are built
// before the library is open, so they hold only names and function pointers, never anything looked
// up in it.
void* gLibrary = nullptr;

// Opened before the first test and never closed: the interface dictionary keeps the library's
// factories for the rest of the process.
class LoadedLibrary final : public ::testing::Environment {
 public:
  void SetUp() override {
    // RTLD_NOW resolves undefined functions here, so a missing one fails the open instead of a
    // later call. RTLD_LOCAL keeps the exports out of the global scope, so the tests look them up
    // through this handle.
    gLibrary = dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    // A fatal failure in a global environment's set-up makes googletest skip the tests, so none
    // runs with a null handle.
    ASSERT_NE(gLibrary, nullptr) << dlerror();
  }
};
// The initializer registers the environment before main runs the tests. Googletest owns the object
// and deletes it, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const gLoadedLibrary =
    ::testing::AddGlobalTestEnvironment(new LoadedLibrary);

// dlsym gives the address of the exported variable itself, so the result points to the library's
// own key and not to a copy. It is null when the symbol is not exported, which callers check.
const ZEBUnicodeString* LibraryKey() {
  return static_cast<const ZEBUnicodeString*>(dlsym(gLibrary, "Quorvane_Key"));
}

// The count for the first row that matches both kind and name. A name without a row counts as 0,
// so a misspelt name looks like an absence of live objects.
std::int64_t Live(LiveKind kind, const std::string& name) {
  for (const auto& row : LiveObjects::Snapshot()) {
    if (row.kind == kind && row.className == name) return row.live;
  }
  return 0;
}

std::string TestName(const char* label) {
  std::string name = label;
  // Googletest accepts only letters, digits and underscores here, so "ACI group" becomes
  // "ACI_group". The cast is needed because isalnum is undefined for negative char values.
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// ---- the modeler key ----

TEST(LibraryKey, IsTheKeyTheClientCoreCreatedAtLoad) {
  const ZEBUnicodeString* key = LibraryKey();
  ASSERT_NE(key, nullptr) << "Quorvane_Key is not exported";
  EXPECT_FALSE(key->IsNull());
  std::vector<std::uint64_t> created;
  // Collects creations from the whole journal, not just this key's entries, so that a second key
  // would show up.
  for (const KeyEvent& event : zeb::standin::KeyJournal()) {
    if (event.kind == KeyEvent::Kind::KeyCreated) created.push_back(event.keySerial);
  }
  ASSERT_EQ(created.size(), 1u) << "only the library creates keys in this process";
  // Zero is ruled out first, because two zero serials would also compare equal below.
  EXPECT_NE(created[0], 0u);
  EXPECT_EQ(zeb::standin::KeySerialOf(*key), created[0]);
}

TEST(LibraryKey, IsRegisteredForEveryPackageInOrderAfterItsCreation) {
  const ZEBUnicodeString* key = LibraryKey();
  ASSERT_NE(key, nullptr);
  const std::uint64_t serial = zeb::standin::KeySerialOf(*key);
  ASSERT_NE(serial, 0u);
  // Compares the whole sequence: one creation and 31 registrations, 32 entries. A missing,
  // repeated or reordered registration fails, and so does an early unregistration.
  EXPECT_EQ(JournalOf(serial), quorvane::testing::LoadJournal());
  for (const char* package : kPackages) {
    EXPECT_TRUE(zeb::standin::IsKeyRegistered(package, *key)) << package;
  }
  // Guards against a registry that answers true for every package.
  EXPECT_FALSE(zeb::standin::IsKeyRegistered("PLMCore", *key)) << "a package the key was not given";
}

// ---- the exported factories ----

class ExportedFactory : public ::testing::TestWithParam<const char*> {};

TEST_P(ExportedFactory, IsFoundByItsPlainName) {
  EXPECT_NE(dlsym(gLibrary, GetParam()), nullptr) << GetParam();
}

// The names are written out instead of taken from ObjectFactory, so a new binding must be added
// here too. The prefix "CreateTIEPLMIPosCoreObject" has 26 characters, so the first test is named
// "PLMPosCoreACIGroup".
INSTANTIATE_TEST_SUITE_P(
    OfEveryObjectBinding, ExportedFactory,
    ::testing::Values("CreateTIEPLMIPosCoreObjectPLMPosCoreACIGroup",
                      "CreateTIEPLMIPosCoreObjectPLMPosCoreAuthACI",
                      "CreateTIEPLMIPosCoreObjectPLMPosCoreAuthorization",
                      "CreateTIEPLMIPosCoreObjectPLMPosCoreCondition",
                      "CreateTIEPLMIPosCoreObjectPLMPosCoreConditionInstance",
                      "CreateTIEPLMIPosCoreObjectPLMPosCoreFunctionACI",
                      "CreateTIEPLMIPosCoreObjectPLMPosCoreFunctionACIGroup",
                      "CreateTIEPLMIPosCoreObjectPLMPosCoreFunctionACIInstance"),
    [](const auto& info) { return std::string(info.param).substr(26); });

// ---- PLMIPosCoreObject on every late type ----

class LateTypeEntity : public ::testing::TestWithParam<LateTypeCase> {
 protected:
  LateTypeEntity() : entity_(GetParam().make(session_)) {}

  // Must stay declared before entity_: members are built in this order, and entity_ is made from
  // the session. Destruction runs in reverse, so the handle goes before the session.
  ClientCoreSession session_;
  ZEBBaseUnknown_var entity_;
};

TEST_P(LateTypeEntity, ReadsAndWritesIdAndDescriptionThroughTheLibrary) {
  ASSERT_STREQ(entity_->IsA(), GetParam().lateType);
  auto object = ZEBCast<PLMIPosCoreObject>(entity_);
  ASSERT_TRUE(object);

  session_.Write(entity_, "V_id", std::string("SEC-0042"));
  // The preset text exposes a GetID that returns S_OK without writing its result.
  ZEBUnicodeString id("stale");
  EXPECT_EQ(object->GetID(id), S_OK);
  EXPECT_EQ(id.Str(), "SEC-0042");

  EXPECT_EQ(object->SetDescription("Read access on released parts"), S_OK);
  EXPECT_EQ(session_.Read(entity_, "V_description"),
            RawValue(std::string("Read access on released parts")));
  // The host changes the text behind the adapter's back, so a description cached by SetDescription
  // would be caught.
  session_.Write(entity_, "V_description", std::string("changed by the host"));
  ZEBUnicodeString description("stale");
  EXPECT_EQ(object->GetDescription(description), S_OK);
  EXPECT_EQ(description.Str(), "changed by the host");
}

TEST_P(LateTypeEntity, AnswersThroughOneLinkedAdapterOfItsClass) {
  auto object = ZEBCast<PLMIPosCoreObject>(entity_);
  ASSERT_TRUE(object);
  // Counted after the first cast, so that any growth comes from the second cast alone.
  const std::int64_t blocks = Live(LiveKind::AllocatorBlock, "ZEBBaseUnknown allocator");
  auto again = ZEBCast<PLMIPosCoreObject>(entity_);
  EXPECT_EQ(again.Get(), object.Get());
  EXPECT_EQ(Live(LiveKind::AllocatorBlock, "ZEBBaseUnknown allocator"), blocks);
  // The count is not limited to this session, so an extension of the same class left over from an
  // earlier test would make it 2.
  EXPECT_EQ(Live(LiveKind::Extension, GetParam().className), 1);

  const ZEBMetaClass* adapterMeta = object->GetMetaObject();
  ASSERT_NE(adapterMeta, nullptr);
  EXPECT_EQ(adapterMeta->GetTypeOfClass(), TypeOfClass_TIE);
  // Goes from the adapter's metaclass to that of the class it serves, which carries the late type
  // and framework checked below.
  const ZEBMetaClass* classMeta = adapterMeta->GetImplementationMetaClass();
  ASSERT_NE(classMeta, nullptr);
  EXPECT_STREQ(classMeta->GetClassName(), GetParam().className);
  EXPECT_TRUE(classMeta->IsAKindOf(GetParam().className));
  EXPECT_EQ(classMeta->GetTypeOfClass(), TypeOfClass_DataExtension);
  EXPECT_STREQ(classMeta->GetLateType(), GetParam().lateType);
  EXPECT_STREQ(classMeta->GetFramework(), "Quorvane");
}

INSTANTIATE_TEST_SUITE_P(OfTheLibrary, LateTypeEntity, ::testing::ValuesIn(kLateTypes),
                         [](const auto& info) { return TestName(info.param.label); });

TEST(UnboundLateType, GivesNoInterface) {
  ClientCoreSession session;
  session.DeclareType({"TestUnboundRef",
                       "PLMPosBase",
                       "PCCMemTestUnboundRef",
                       EntityKind::Reference,
                       zeb::standin::EntityRole::Plain,
                       "PLMCoreReference",
                       {},
                       "",
                       {}});
  ZEBBaseUnknown_var entity = session.CreateReference("TestUnboundRef");
  // Starts non-null, so the last check proves that the failed query cleared it.
  void* object = &entity;
  EXPECT_EQ(entity->QueryInterface(IID_PLMIPosCoreObject, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
}

}  // namespace
