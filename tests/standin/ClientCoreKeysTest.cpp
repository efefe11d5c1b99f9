// Modeler keys: creation, package registrations and the client core's journal of both. Keys
// appear here by serial only; no key text is ever printed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "platform/ZEBPLMClientCoreKeys.h"
#include "platform/ZEBString.h"
#include "standin/KeyRegistry.h"

namespace zeb::standin {
// Follows modeler keys through creation, registration for a package and the end of their text, and
// compares what the journal recorded with an expected list. A test stores the journal's size as a
// mark, runs its steps and reads the entries after the mark with EventsSince; Event builds the
// entries to compare with. The journal is shared by the whole process and grows from test to test,
// so absolute positions mean nothing. Registrations and key texts write their last entry when they
// are destroyed, which is why scopes and the place of the mark decide the result.
static void PrintTo(const KeyEvent& event, std::ostream* out) {
  // Indexed by the numeric value of event.kind: the names must stand in the order of the Kind
  // enumerators, and a new enumerator needs a name here or the lookup reads past the array.
  static const char* const kKinds[] = {"KeyCreated", "Registered", "Unregistered",
                                       "KeyTextDestroyed"};
  *out << kKinds[static_cast<int>(event.kind)] << "(serial " << event.keySerial << ", \""
       << event.package << "\")";
}
}  // namespace zeb::standin

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zeb::standin::IsKeyRegistered;
using zeb::standin::KeyEvent;
using zeb::standin::KeyJournal;
using zeb::standin::KeySerialOf;
using Kind = zeb::standin::KeyEvent::Kind;
using Registration = ZEBPLMClientCoreKeyRegistration;

// The journal from a mark (its size at some earlier point) on.
std::vector<KeyEvent> EventsSince(std::size_t mark) {
  // A copy of the journal, so both iterators below belong to one snapshot that later events cannot
  // change.
  const std::vector<KeyEvent> journal = KeyJournal();
  // A mark beyond the end gives an empty list; without this the range below would start behind its
  // own end.
  if (mark > journal.size()) return {};
  return std::vector<KeyEvent>(journal.begin() + static_cast<std::ptrdiff_t>(mark), journal.end());
}

KeyEvent Event(Kind kind, std::uint64_t serial, const char* package = "") {
  return KeyEvent{kind, serial, package};
}

TEST(ModelerKeys, EachCreationHandsOutANewKeyWithANewSerial) {
  const std::size_t mark = KeyJournal().size();
  const ZEBUnicodeString first = ZEBPLMClientCoreKeyCreation();
  const ZEBUnicodeString second = ZEBPLMClientCoreKeyCreation();
  const std::uint64_t a = KeySerialOf(first);
  const std::uint64_t b = KeySerialOf(second);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_FALSE(first.IsNull());
  EXPECT_FALSE(first == second);
  EXPECT_THAT(EventsSince(mark),
              ElementsAre(Event(Kind::KeyCreated, a), Event(Kind::KeyCreated, b)));
  // A text that merely looks like a key has serial 0, and so has an empty text. Since 0 means no
  // identity, the two created keys are compared with 0 as well as with one another.
  EXPECT_EQ(KeySerialOf(ZEBUnicodeString("qk-0123456789abcdef0123456789abcdef")), 0u);
  EXPECT_EQ(KeySerialOf(ZEBUnicodeString()), 0u);
}

TEST(ModelerKeys, ARegistrationOpensItsPackageWhileItLives) {
  const ZEBUnicodeString key = ZEBPLMClientCoreKeyCreation();
  const std::uint64_t serial = KeySerialOf(key);
  // Taken after the creation, so the KeyCreated entry of this key stays out of the comparison at
  // the end.
  const std::size_t mark = KeyJournal().size();
  {
    const Registration first("QvKeysA", key);
    EXPECT_TRUE(first.IsRegistered());
    EXPECT_TRUE(IsKeyRegistered("QvKeysA", key));
    EXPECT_FALSE(IsKeyRegistered("QvKeysB", key));
    // Package names are told apart by letter case, and a null name is answered with false.
    EXPECT_FALSE(IsKeyRegistered("qvkeysa", key));
    EXPECT_FALSE(IsKeyRegistered(nullptr, key));
    {
      // QvKeysA now has two live registrations and QvKeysB one. Destruction runs backwards, other
      // before again, so the journal shows the end of QvKeysB first and then the two ends of
      // QvKeysA.
      const Registration again("QvKeysA", key);
      const Registration other("QvKeysB", key);
      EXPECT_TRUE(again.IsRegistered());
      EXPECT_TRUE(IsKeyRegistered("QvKeysB", key));
    }
    // The first registration still lives.
    EXPECT_TRUE(IsKeyRegistered("QvKeysA", key));
    EXPECT_FALSE(IsKeyRegistered("QvKeysB", key));
  }
  EXPECT_FALSE(IsKeyRegistered("QvKeysA", key));
  EXPECT_THAT(EventsSince(mark), ElementsAre(Event(Kind::Registered, serial, "QvKeysA"),
                                             Event(Kind::Registered, serial, "QvKeysA"),
                                             Event(Kind::Registered, serial, "QvKeysB"),
                                             Event(Kind::Unregistered, serial, "QvKeysB"),
                                             Event(Kind::Unregistered, serial, "QvKeysA"),
                                             Event(Kind::Unregistered, serial, "QvKeysA")));
}

TEST(ModelerKeys, NothingIsRegisteredForATextNeverCreatedOrAnEmptyPackage) {
  const ZEBUnicodeString key = ZEBPLMClientCoreKeyCreation();
  const ZEBUnicodeString notAKey("qk-0123456789abcdef0123456789abcdef");
  const std::size_t mark = KeyJournal().size();
  {
    // The three refused objects are still constructed and later destroyed. Both moments must stay
    // silent: the journal is read after the block, when their destructors have run.
    const Registration emptyPackage("", key);
    const Registration neverCreated("QvKeysA", notAKey);
    const Registration emptyText("QvKeysA", ZEBUnicodeString());
    EXPECT_FALSE(emptyPackage.IsRegistered());
    EXPECT_FALSE(neverCreated.IsRegistered());
    EXPECT_FALSE(emptyText.IsRegistered());
    EXPECT_FALSE(IsKeyRegistered("", key));
    EXPECT_FALSE(IsKeyRegistered("QvKeysA", notAKey));
    EXPECT_FALSE(IsKeyRegistered("QvKeysA", ZEBUnicodeString()));
  }
  EXPECT_THAT(EventsSince(mark), IsEmpty());
}

TEST(ModelerKeys, ACopyCarriesNoSerialButOpensWhatTheKeyOpens) {
  const ZEBUnicodeString key = ZEBPLMClientCoreKeyCreation();
  const std::uint64_t serial = KeySerialOf(key);
  const std::size_t mark = KeyJournal().size();
  {
    // Copy construction and assignment are tried apart. Both take over the text, which is what
    // opens a package, but not the serial, which stays with the key.
    const ZEBUnicodeString copy = key;
    ZEBUnicodeString assigned;
    assigned = key;
    EXPECT_EQ(KeySerialOf(copy), 0u);
    EXPECT_EQ(KeySerialOf(assigned), 0u);
    EXPECT_EQ(KeySerialOf(key), serial);
    EXPECT_TRUE(copy == key);
    // A registration made through the copy is the key's own.
    const Registration byCopy("QvKeysA", copy);
    EXPECT_TRUE(byCopy.IsRegistered());
    EXPECT_TRUE(IsKeyRegistered("QvKeysA", key));
    EXPECT_TRUE(IsKeyRegistered("QvKeysA", assigned));
  }
  // The copies went without a KeyTextDestroyed.
  EXPECT_THAT(EventsSince(mark), ElementsAre(Event(Kind::Registered, serial, "QvKeysA"),
                                             Event(Kind::Unregistered, serial, "QvKeysA")));
}

TEST(ModelerKeys, AMoveCarriesTheSerialOnAndOnlyTheKeyTextRecordsItsEnd) {
  std::uint64_t serial = 0;
  std::size_t mark = 0;
  {
    ZEBUnicodeString outer;
    {
      // Serial and text pass from key to moved to outer. The first two are destroyed at the end of
      // this inner block without an entry; the one KeyTextDestroyed comes when outer, the last
      // holder, goes.
      ZEBUnicodeString key = ZEBPLMClientCoreKeyCreation();
      serial = KeySerialOf(key);
      mark = KeyJournal().size();
      ZEBUnicodeString moved(std::move(key));
      EXPECT_EQ(KeySerialOf(moved), serial);
      EXPECT_EQ(KeySerialOf(key), 0u);  // NOLINT: the moved-from text gave its identity away
      outer = std::move(moved);
      EXPECT_EQ(KeySerialOf(outer), serial);
      EXPECT_EQ(KeySerialOf(moved), 0u);  // NOLINT
    }
    EXPECT_THAT(EventsSince(mark), IsEmpty());
    EXPECT_FALSE(outer.IsNull());
  }
  EXPECT_THAT(EventsSince(mark), ElementsAre(Event(Kind::KeyTextDestroyed, serial)));
}

TEST(ModelerKeys, DestroyingTheKeyTextIsRecordedOnce) {
  std::uint64_t serial = 0;
  std::size_t mark = 0;
  {
    const ZEBUnicodeString key = ZEBPLMClientCoreKeyCreation();
    serial = KeySerialOf(key);
    // Read inside the block: after the creation was recorded and before the destructor of key adds
    // the entry that is expected.
    mark = KeyJournal().size();
  }
  EXPECT_THAT(EventsSince(mark), ElementsAre(Event(Kind::KeyTextDestroyed, serial)));
}

}  // namespace
