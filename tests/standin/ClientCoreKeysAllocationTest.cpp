// Modeler keys when memory cannot be had. Keys are created and registered while libraries load,
// where nothing can catch a throw: a creation or registration that finds no memory makes
// nothing, records nothing, and leaves the registry as it was for the next one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/ZEBPLMClientCoreKeys.h"
#include "platform/ZEBString.h"
#include "standin/KeyRegistry.h"
#include "tests/support/RefusedAllocations.h"

namespace {

using quorvane::testing::RefusedAllocations;
using zeb::standin::IsKeyRegistered;
using zeb::standin::KeyJournal;
using zeb::standin::KeySerialOf;

// Allocations allowed before the refusals begin, up to what a whole operation needs.
constexpr int kMostAllowed = 64;

TEST(ModelerKeysOutOfMemory, ACreationWithoutMemoryHandsOutATextThatOpensNothing) {
  int allowed = 0;
  for (; allowed <= kMostAllowed; ++allowed) {
    const std::uint64_t before = KeySerialOf(ZEBPLMClientCoreKeyCreation());
    const std::size_t mark = KeyJournal().size();
    ZEBUnicodeString key;
    {
      RefusedAllocations refused(allowed);
      key = ZEBPLMClientCoreKeyCreation();
    }
    if (RefusedAllocations::Count() == 0) {
      EXPECT_EQ(KeySerialOf(key), before + 1);
      break;
    }
    SCOPED_TRACE(allowed);
    EXPECT_TRUE(key.Str().empty());
    EXPECT_EQ(KeySerialOf(key), 0u);
    EXPECT_EQ(KeyJournal().size(), mark);
    const ZEBPLMClientCoreKeyRegistration registration("QvOutOfMemory", key);
    EXPECT_FALSE(registration.IsRegistered());
    // The serial a refused creation was about to take is the next one's.
    EXPECT_EQ(KeySerialOf(ZEBPLMClientCoreKeyCreation()), before + 1);
  }
  EXPECT_LE(allowed, kMostAllowed) << "a creation never succeeded";
}

TEST(ModelerKeysOutOfMemory, ARegistrationWithoutMemoryOpensNothingAndLeavesNoTrace) {
  const ZEBUnicodeString key = ZEBPLMClientCoreKeyCreation();
  int allowed = 0;
  for (; allowed <= kMostAllowed; ++allowed) {
    const std::size_t mark = KeyJournal().size();
    std::optional<ZEBPLMClientCoreKeyRegistration> registration;
    {
      RefusedAllocations refused(allowed);
      registration.emplace("QvOutOfMemory", key);
    }
    if (RefusedAllocations::Count() == 0) {
      EXPECT_TRUE(registration->IsRegistered());
      EXPECT_TRUE(IsKeyRegistered("QvOutOfMemory", key));
      registration.reset();
      EXPECT_FALSE(IsKeyRegistered("QvOutOfMemory", key));
      break;
    }
    SCOPED_TRACE(allowed);
    EXPECT_FALSE(registration->IsRegistered());
    EXPECT_FALSE(IsKeyRegistered("QvOutOfMemory", key));
    registration.reset();
    EXPECT_EQ(KeyJournal().size(), mark);
    // A registration made and ended afterwards closes the package again: the refused one left
    // no count behind.
    { const ZEBPLMClientCoreKeyRegistration later("QvOutOfMemory", key); }
    EXPECT_FALSE(IsKeyRegistered("QvOutOfMemory", key));
  }
  EXPECT_LE(allowed, kMostAllowed) << "a registration never succeeded";
}

}  // namespace
