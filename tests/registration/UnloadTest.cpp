// The library after a host's dlclose. The component runtime keeps it loaded, since its
// dictionary holds the library's factories: entities made before keep answering, adapters and
// extensions made before are released through the library's code, a second dlopen finds the
// library as it was, and the library's own unload (every package registration of its key, last
// first, then the key) happens when the process ends.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/PLMIPosCoreObject.h"
#include "standin/ClientCoreHost.h"
#include "standin/KeyRegistry.h"
#include "tests/registration/KeyJournalText.h"
#include "tests/registration/LateTypeCases.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LiveObjectCheck.h"

namespace {

using quorvane::testing::JournalOf;
using quorvane::testing::kLateTypes;
using quorvane::testing::kPackages;
using quorvane::testing::LoadJournal;
using quorvane::testing::WriteAll;
using zeb::standin::ClientCoreSession;
using zeb::standin::RawValue;

void* OpenLibrary() {
  return dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
}

const ZEBUnicodeString* KeyOf(void* library) {
  return static_cast<const ZEBUnicodeString*>(dlsym(library, "Quorvane_Key"));
}

// The entity's identifier read through the library, or why it could not be.
std::string IdThroughLibrary(const ZEBBaseUnknown_var& entity) {
  const auto object = ZEBCast<PLMIPosCoreObject>(entity);
  if (!object) return "no PLMIPosCoreObject";
  ZEBUnicodeString id;
  if (object->GetID(id) != S_OK) return "GetID failed";
  return id.Str();
}

// An authorization ACI made before the library is opened, as in a host that loads the library
// into a session it already has.
class ClosedLibrary : public ::testing::Test {
 protected:
  ClientCoreSession session_;
  ZEBBaseUnknown_var aci_ =
      session_.CreateReference("PLMPosAuthACIRef", {{"V_id", std::string("ACI-1")}});
};

TEST_F(ClosedLibrary, StillServesEntitiesMadeBeforeAndAfterTheClose) {
  void* library = OpenLibrary();
  ASSERT_NE(library, nullptr) << dlerror();
  ASSERT_EQ(dlclose(library), 0) << dlerror();

  EXPECT_EQ(IdThroughLibrary(aci_), "ACI-1");
  const auto object = ZEBCast<PLMIPosCoreObject>(aci_);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->SetDescription("written after the close"), S_OK);
  EXPECT_EQ(session_.Read(aci_, "V_description"), RawValue(std::string("written after the close")));

  for (const auto& lateType : kLateTypes) {
    ZEBBaseUnknown_var entity = lateType.make(session_);
    session_.Write(entity, "V_id", std::string(lateType.label));
    EXPECT_EQ(IdThroughLibrary(entity), lateType.label);
  }
}

TEST_F(ClosedLibrary, ForwardsToAndReleasesAnAdapterHeldAcrossTheClose) {
  void* library = OpenLibrary();
  ASSERT_NE(library, nullptr) << dlerror();
  auto object = ZEBCast<PLMIPosCoreObject>(aci_);
  ASSERT_TRUE(object);
  ASSERT_EQ(dlclose(library), 0) << dlerror();

  ZEBUnicodeString id;
  EXPECT_EQ(object->GetID(id), S_OK);
  EXPECT_EQ(id.Str(), "ACI-1");
  const quorvane::testing::LiveObjectCheck beforeRelease;
  object = nullptr;  // the adapter's last Release and its destructor are the library's code
  EXPECT_EQ(IdThroughLibrary(aci_), "ACI-1") << "a new adapter after the release";
  EXPECT_EQ(beforeRelease.Growth(), "");
}

TEST(ClosedLibraryExtension, IsDestroyedWhenTheSessionEndsAfterTheClose) {
  const quorvane::testing::LiveObjectCheck check;
  void* library = OpenLibrary();
  ASSERT_NE(library, nullptr) << dlerror();
  {
    ClientCoreSession session;
    ZEBBaseUnknown_var aci = session.CreateReference("PLMPosAuthACIRef");
    // Makes the entity's extension; the adapter goes with the handle.
    ASSERT_TRUE(ZEBCast<PLMIPosCoreObject>(aci));
    aci = nullptr;  // the session holds the entity alone
    ASSERT_EQ(dlclose(library), 0) << dlerror();
  }  // the session's end destroys the entity and its extension, through the library's destructor
  EXPECT_EQ(check.Growth(), "");
}

TEST_F(ClosedLibrary, OpensAgainAsItWasWithItsKeyAndItsBindings) {
  void* library = OpenLibrary();
  ASSERT_NE(library, nullptr) << dlerror();
  const ZEBUnicodeString* key = KeyOf(library);
  ASSERT_NE(key, nullptr);
  const std::uint64_t serial = zeb::standin::KeySerialOf(*key);
  ASSERT_NE(serial, 0u);
  void* factory = dlsym(library, "CreateTIEPLMIPosCoreObjectPLMPosCoreAuthACI");
  ASSERT_NE(factory, nullptr);
  ASSERT_EQ(dlclose(library), 0) << dlerror();

  library = OpenLibrary();
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_EQ(dlsym(library, "CreateTIEPLMIPosCoreObjectPLMPosCoreAuthACI"), factory)
      << "the library was loaded anew";
  key = KeyOf(library);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(zeb::standin::KeySerialOf(*key), serial);
  EXPECT_EQ(JournalOf(serial), LoadJournal()) << "the close unloaded nothing";
  for (const char* package : kPackages) {
    EXPECT_TRUE(zeb::standin::IsKeyRegistered(package, *key)) << package;
  }
  EXPECT_EQ(IdThroughLibrary(aci_), "ACI-1");
  ZEBBaseUnknown_var group =
      session_.CreateReference("PLMPosFunctionACIGroupRef", {{"V_id", std::string("GROUP-1")}});
  EXPECT_EQ(IdThroughLibrary(group), "GROUP-1");
  EXPECT_EQ(dlclose(library), 0) << dlerror();
}

// ---- the library's unload, at the end of a child process ----

// What the child reports when it ends: where to, and on which key.
struct ProcessEndReport {
  int out;
  std::uint64_t keySerial;
  ZEBUnicodeString keyText;  // a copy of the text only, not the key's identity
};
ProcessEndReport* gProcessEndReport = nullptr;  // set in the child only

std::string Section(const char* title, const std::vector<std::string>& lines) {
  std::string text = std::string(title) + '\n';
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

// The executable's destructors run in the loader's finalisation, after the exit handlers that
// destroy the statics of every library.
__attribute__((destructor)) void ReportTheKeyAtProcessEnd() {
  if (!gProcessEndReport) return;
  std::vector<std::string> lines = JournalOf(gProcessEndReport->keySerial);
  for (const char* package : kPackages) {
    if (zeb::standin::IsKeyRegistered(package, gProcessEndReport->keyText)) {
      lines.push_back(std::string("still open: ") + package);
    }
  }
  WriteAll(gProcessEndReport->out, Section("at process end", lines));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LibraryUnload, AtProcessEndDropsEveryRegistrationLastFirstThenItsKey) {
  const auto child = quorvane::testing::RunInChild([](int out) {
    void* library = OpenLibrary();
    if (!library) return 2;
    const ZEBUnicodeString* key = KeyOf(library);
    if (!key) return 3;
    gProcessEndReport = new ProcessEndReport{out, zeb::standin::KeySerialOf(*key), *key};
    if (dlclose(library) != 0) return 4;
    WriteAll(out, Section("after dlclose", JournalOf(gProcessEndReport->keySerial)));
    std::exit(0);
  });
  ASSERT_EQ(child.exitCode, 0) << "signal " << child.signal << '\n' << child.output;

  std::vector<std::string> expected = {"after dlclose"};
  const std::vector<std::string> load = LoadJournal();
  const std::vector<std::string> unload = quorvane::testing::UnloadJournal();
  expected.insert(expected.end(), load.begin(), load.end());
  expected.push_back("at process end");
  expected.insert(expected.end(), load.begin(), load.end());
  expected.insert(expected.end(), unload.begin(), unload.end());
  EXPECT_EQ(Lines(child.output), expected);
}

}  // namespace
