// Attribute values when the standard library's allocations fail: a usage change gives the usage
// and the nature their texts and records the change, all of it or nothing (E_OUTOFMEMORY).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ZEBPLMClientCore.h"
#include "platform/ZEBPLMClientCoreAttributes.h"
#include "platform/ZEBPLMClientCoreKeys.h"
#include "standin/ClientCoreHost.h"
#include "tests/support/RefusedAllocations.h"

namespace {

using quorvane::testing::RefusedAllocations;
using zeb::standin::ClientCoreSession;
using zeb::standin::RawValue;

constexpr int kMostAllowed = 64;

TEST(UsageChangeWithoutMemory, GivesBothTextsAndRecordsTheChangeOrDoesNothing) {
  ClientCoreSession session;
  const ZEBUnicodeString key = ZEBPLMClientCoreKeyCreation();
  const ZEBPLMClientCoreKeyRegistration registration("PLMPosAuthACI", key);
  const ZEBBaseUnknown_var aci = session.CreateReference("PLMPosAuthACIRef");
  const auto entity = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(aci);
  ZEBVar<ZEBIPLMClientCoreEntity> core;
  ASSERT_EQ(entity->GetCoreEntity(key, core.Put()), S_OK);
  const ZEBPLMClientCoreAuthorizedValue nature(entity.Get(), "V_nature", "Definition");
  // Longer than a value keeps in place: the usage takes a block of its own.
  const std::string usage = "Design of the department's function ACIs";
  const ZEBUnicodeString context("context");
  const ZEBUnicodeString usageText(usage.c_str());

  int allowed = 0;
  for (; allowed <= kMostAllowed; ++allowed) {
    HRESULT result = E_FAIL;
    {
      RefusedAllocations refused(allowed);
      result = core->SetUsage(context, usageText, nature);
    }
    if (RefusedAllocations::Count() == 0) {
      EXPECT_EQ(result, S_OK);
      EXPECT_EQ(session.Read(aci, "V_usage"), std::optional<RawValue>(usage));
      EXPECT_EQ(session.Read(aci, "V_nature"), std::optional<RawValue>(std::string("Definition")));
      EXPECT_EQ(session.UsageChanges().size(), 1u);
      break;
    }
    SCOPED_TRACE(allowed);
    EXPECT_EQ(result, E_OUTOFMEMORY);
    EXPECT_EQ(session.Read(aci, "V_usage"), std::nullopt);
    EXPECT_EQ(session.Read(aci, "V_nature"), std::nullopt);
    EXPECT_TRUE(session.UsageChanges().empty());
  }
  EXPECT_GT(allowed, 0) << "a usage change allocates";
  EXPECT_LE(allowed, kMostAllowed) << "a usage change never succeeded";
}

}  // namespace
