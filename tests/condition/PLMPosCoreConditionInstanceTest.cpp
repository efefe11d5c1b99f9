// Condition instances through the published interfaces of the loaded library: the type code
// both ways, the condition an instance instantiates and the ACI it is aggregated under.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/PLMIPosCoreACI.h"
#include "platform/PLMIPosCoreACL.h"
#include "platform/PLMIPosCoreCondition.h"
#include "platform/PLMIPosCoreConditionInstance.h"
#include "tests/support/SecurityWorld.h"

namespace {

// The host makes the instance here, so the type code tests do not depend on AddCondition working.
class ConditionInstanceWorld : public quorvane::testing::SecurityWorld {
 protected:
  // An instance of a condition under an ACI group, made by the host.
  ZEBBaseUnknown_var MakeInstance() {
    return session_.CreateInstance(Make("PLMPosACIGroupRef", "ACI"),
                                   Make("PLMPosConditionRef", "C"));
  }
};

// ---- the type code ----

struct WrittenType {
  // One code on its way through SetType and back: the text expected in V_type, then the code and
  // the result GetType must give for that text.
  const char* label;
  int code;
  const char* stored;
  int readBack;
  HRESULT readResult;
};

class TypeCodeWritten : public ConditionInstanceWorld,
                        public ::testing::WithParamInterface<WrittenType> {};

TEST_P(TypeCodeWritten, IsStoredAsItsNameAndReadBack) {
  auto entity = MakeInstance();
  session_.Write(entity, "V_type", std::string("mask"));  // a text no code is written as
  auto instance = As<PLMIPosCoreConditionInstance>(entity);
  // SetType succeeds for codes outside 0 to 3 too. It stores "Undefined" for them, so the failure
  // shows only when the type is read back.
  EXPECT_EQ(instance->SetType(GetParam().code), S_OK);
  EXPECT_EQ(Text(entity, "V_type"), GetParam().stored);
  // No row expects 42, so the last check also proves that GetType writes its output when it fails.
  int code = 42;
  EXPECT_EQ(instance->GetType(code), GetParam().readResult);
  EXPECT_EQ(code, GetParam().readBack);
}

// Code 2 is stored as "PreFilter" and read back as 2 with S_OK; code 4 is stored as "Undefined"
// and read back as -1 with E_FAIL. The values 4 and -1 sit just outside the valid range on either
// side.
INSTANTIATE_TEST_SUITE_P(EveryCode, TypeCodeWritten,
                         ::testing::Values(WrittenType{"Privilege", 0, "Privilege", 0, S_OK},
                                           WrittenType{"Mask", 1, "Mask", 1, S_OK},
                                           WrittenType{"PreFilter", 2, "PreFilter", 2, S_OK},
                                           WrittenType{"PostFilter", 3, "PostFilter", 3, S_OK},
                                           WrittenType{"Four", 4, "Undefined", -1, E_FAIL},
                                           WrittenType{"MinusOne", -1, "Undefined", -1, E_FAIL},
                                           WrittenType{"Seven", 7, "Undefined", -1, E_FAIL}),
                         [](const auto& info) { return std::string(info.param.label); });

struct StoredType {
  const char* label;
  // An empty optional skips the write altogether, which keeps a never-set attribute apart from one
  // that holds an empty text.
  std::optional<std::string> stored;  // nothing: never set
  int code;
  HRESULT result;
};

class TypeCodeRead : public ConditionInstanceWorld,
                     public ::testing::WithParamInterface<StoredType> {};

// Writes the attribute directly instead of through SetType, so that texts SetType would not store
// can be tried.
TEST_P(TypeCodeRead, AcceptsExactlyTheFourNames) {
  auto entity = MakeInstance();
  if (GetParam().stored) session_.Write(entity, "V_type", *GetParam().stored);
  int code = 42;  // always written
  EXPECT_EQ(As<PLMIPosCoreConditionInstance>(entity)->GetType(code), GetParam().result);
  EXPECT_EQ(code, GetParam().code);
}

// The match is exact: a different case or a trailing blank gives -1 and E_FAIL, and so does
// "Undefined", the text SetType itself stores for an unknown code.
INSTANTIATE_TEST_SUITE_P(StoredTexts, TypeCodeRead,
                         ::testing::Values(StoredType{"Privilege", "Privilege", 0, S_OK},
                                           StoredType{"Mask", "Mask", 1, S_OK},
                                           StoredType{"PreFilter", "PreFilter", 2, S_OK},
                                           StoredType{"PostFilter", "PostFilter", 3, S_OK},
                                           StoredType{"LowerCase", "mask", -1, E_FAIL},
                                           StoredType{"UpperCase", "PREFILTER", -1, E_FAIL},
                                           StoredType{"TrailingBlank", "Mask ", -1, E_FAIL},
                                           StoredType{"Undefined", "Undefined", -1, E_FAIL},
                                           StoredType{"Empty", "", -1, E_FAIL},
                                           StoredType{"NeverSet", std::nullopt, -1, E_FAIL}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- the condition and the ACI ----

class ConditionInstanceLinks : public ConditionInstanceWorld {
 protected:
  // The instance that AddCondition makes of the condition under the ACI.
  static PLMIPosCoreConditionInstance_var Attach(const ZEBBaseUnknown_var& aci,
                                                 const ZEBBaseUnknown_var& condition) {
    PLMIPosCoreConditionInstance_var instance;
    // The checks here are non-fatal because gtest's ASSERT macros need a function returning void.
    // Callers therefore assert on the returned handle before using it.
    EXPECT_EQ(As<PLMIPosCoreACI>(aci)->AddCondition(condition, 0, instance), S_OK);
    EXPECT_TRUE(instance);
    return instance;
  }
};

// One condition is attached under two kinds of ACI in turn, so each instance must lead back to its
// own ACI while both share the condition.
TEST_F(ConditionInstanceLinks, GiveTheConditionAndTheACIOfAnInstanceMadeByAddCondition) {
  auto condition = Make("PLMPosConditionRef", "C");
  for (const char* type : {"PLMPosACIGroupRef", "PLMPosFunctionACIRef"}) {
    SCOPED_TRACE(type);
    auto aci = Make(type, "ACI");
    auto instance = Attach(aci, condition);
    ASSERT_TRUE(instance);
    // Handles that held something else are replaced.
    PLMIPosCoreCondition_var gotCondition = As<PLMIPosCoreCondition>(Make("PLMPosConditionRef"));
    EXPECT_EQ(instance->GetCondition(gotCondition), S_OK);
    // Both sides are taken through the same interface, so the raw pointers can be compared.
    EXPECT_EQ(gotCondition.Get(), As<PLMIPosCoreCondition>(condition).Get());
    PLMIPosCoreACI_var gotACI = As<PLMIPosCoreACI>(Make("PLMPosACIGroupRef", "OTHER"));
    EXPECT_EQ(instance->GetACI(gotACI), S_OK);
    EXPECT_EQ(gotACI.Get(), As<PLMIPosCoreACI>(aci).Get());
  }
}

// An authorization ACI takes the condition through PLMIPosCoreACL instead. GetACI then succeeds
// and clears the handle, unlike the deleted instance below, which leaves the handle as it was.
TEST_F(ConditionInstanceLinks, GetACIGivesNullUnderAReferenceThatIsNoACI) {
  auto authACI = Make("PLMPosAuthACIRef", "AUTH");
  As<PLMIPosCoreACL>(authACI)->AddItem(Make("PLMPosConditionRef", "C"));
  // The instance is fetched from the host by its parent; the size check has to come before made[0]
  // is read.
  const auto made = session_.Instances(authACI);
  ASSERT_EQ(made.size(), 1u);
  auto instance = As<PLMIPosCoreConditionInstance>(made[0]);
  ASSERT_TRUE(instance);
  PLMIPosCoreACI_var aci = As<PLMIPosCoreACI>(Make("PLMPosACIGroupRef", "OTHER"));
  EXPECT_EQ(instance->GetACI(aci), S_OK);
  EXPECT_FALSE(aci);
}

TEST_F(ConditionInstanceLinks, LeaveTheHandlesAsPassedForADeletedInstance) {
  auto aci = Make("PLMPosACIGroupRef", "ACI");
  auto instance = Attach(aci, Make("PLMPosConditionRef", "C"));
  ASSERT_TRUE(instance);
  // The test's own handle outlives the removal, which is what allows the calls below on a deleted
  // instance.
  As<PLMIPosCoreACI>(aci)->RemoveConditionInstance(ZEBBaseUnknown_var(instance));
  // Fatal, because the checks below say nothing about deletion if the instance is still there.
  ASSERT_TRUE(session_.IsDeleted(ZEBBaseUnknown_var(instance)));

  auto passedCondition = As<PLMIPosCoreCondition>(Make("PLMPosConditionRef", "PASSED"));
  PLMIPosCoreCondition_var condition = passedCondition;
  // S_OK does not mean the handle was written: for a deleted instance it keeps what the caller
  // passed, and the same holds for GetACI.
  EXPECT_EQ(instance->GetCondition(condition), S_OK);
  EXPECT_EQ(condition.Get(), passedCondition.Get());
  auto passedACI = As<PLMIPosCoreACI>(Make("PLMPosACIGroupRef", "PASSED"));
  PLMIPosCoreACI_var gotACI = passedACI;
  EXPECT_EQ(instance->GetACI(gotACI), S_OK);
  EXPECT_EQ(gotACI.Get(), passedACI.Get());
  // The type code behaves differently from the links: on a deleted instance GetType fails and
  // still overwrites the output with -1.
  int type = 42;
  EXPECT_EQ(instance->GetType(type), E_FAIL);
  EXPECT_EQ(type, -1);
}

}  // namespace
