// ACI groups through their published interfaces: the function ACI group placed under one, and
// the interfaces an ACI group answers.
#include <gtest/gtest.h>

#include <string>

#include "platform/PLMIPosCoreACI.h"
#include "platform/PLMIPosCoreACIGroup.h"
#include "platform/PLMIPosCoreConditionInstance.h"
#include "platform/PLMIPosCoreGroup.h"
#include "tests/support/SecurityWorld.h"

namespace {

constexpr char kACIGroupRef[] = "PLMPosACIGroupRef";
constexpr char kGroupRef[] = "PLMPosFunctionACIGroupRef";

// Each test reads the group through GroupOf, which passes in a handle already holding marker_. A
// result equal to marker_ means GetGroup left the handle as passed, and a null result would mean
// it cleared it.
class ACIGroupTest : public quorvane::testing::SecurityWorld {
 protected:
  // The group handed back, starting from a handle that holds marker_.
  PLMIPosCoreGroup_var GroupOf(const ZEBBaseUnknown_var& aciGroup) {
    PLMIPosCoreGroup_var group = marker_;
    // S_OK is expected whether or not a group is found, so only the handle tells the two cases
    // apart.
    EXPECT_EQ(As<PLMIPosCoreACIGroup>(aciGroup)->GetGroup(group), S_OK);
    return group;
  }
  // Makes the instance directly in the session, without CreateACIGroup, so a test can put more
  // than one group under the same ACI group. The session takes the ACI group first, the reverse of
  // the order here.
  void Place(const ZEBBaseUnknown_var& group, const ZEBBaseUnknown_var& aciGroup) {
    session_.CreateInstance(aciGroup, group);
  }
  PLMIPosCoreConditionInstance_var Attach(const ZEBBaseUnknown_var& aciGroup, const char* id) {
    PLMIPosCoreConditionInstance_var instance;
    EXPECT_EQ(
        As<PLMIPosCoreACI>(aciGroup)->AddCondition(Make("PLMPosConditionRef", id), 1, instance),
        S_OK);
    return instance;
  }

  // Made anew for each test and placed under no ACI group, so GetGroup can't find it by itself.
  PLMIPosCoreGroup_var marker_ = As<PLMIPosCoreGroup>(Make(kGroupRef, "MARKER"));
};

TEST_F(ACIGroupTest, MadeByCreateACIGroupHandsTheGroupBack) {
  auto group = Make(kGroupRef, "G");
  PLMIPosCoreACIGroup_var aciGroup;
  As<PLMIPosCoreGroup>(group)->CreateACIGroup("A", aciGroup);
  // CreateACIGroup's result is not checked, so this stops the test before a null handle is used.
  ASSERT_TRUE(aciGroup);
  EXPECT_EQ(GroupOf(ZEBBaseUnknown_var(Base(aciGroup))).Get(), As<PLMIPosCoreGroup>(group).Get());
}

TEST_F(ACIGroupTest, WithOnlyConditionsLeavesTheHandleAsPassed) {
  auto aciGroup = Make(kACIGroupRef, "A");
  Attach(aciGroup, "C-1");
  Attach(aciGroup, "C-2");
  EXPECT_EQ(GroupOf(aciGroup).Get(), marker_.Get());
}

TEST_F(ACIGroupTest, ItsGroupInstanceIsNeverAConditionInstance) {
  auto group = Make(kGroupRef, "G");
  PLMIPosCoreACIGroup_var made;
  As<PLMIPosCoreGroup>(group)->CreateACIGroup("A", made);
  ASSERT_TRUE(made);
  const ZEBBaseUnknown_var aciGroup(Base(made));
  auto attached = Attach(aciGroup, "C-1");
  ZEBListValZEBBaseUnknown_var listed;
  EXPECT_EQ(As<PLMIPosCoreACI>(aciGroup)->ListConditionInstances(listed, -1), S_OK);
  ASSERT_EQ(listed.Size(), 1);
  // The list counts from 1, unlike session_.Instances below, which counts from 0.
  EXPECT_EQ(listed[1].Get(), attached.Get());
  // Instance 0 is the group's, made by CreateACIGroup before C-1 was attached. Removing it as a
  // condition instance answers S_OK but takes nothing away: the group's and the condition's
  // instances both remain, hence 2.
  EXPECT_EQ(As<PLMIPosCoreACI>(aciGroup)->RemoveConditionInstance(session_.Instances(aciGroup)[0]),
            S_OK);
  EXPECT_EQ(session_.Instances(aciGroup).size(), 2u);
  EXPECT_EQ(GroupOf(aciGroup).Get(), As<PLMIPosCoreGroup>(group).Get());
}

TEST_F(ACIGroupTest, WithNothingUnderItLeavesTheHandleAsPassed) {
  EXPECT_EQ(GroupOf(Make(kACIGroupRef, "A")).Get(), marker_.Get());
}

TEST_F(ACIGroupTest, HoldingTwoGroupsHandsBackTheOneListedLast) {
  auto aciGroup = Make(kACIGroupRef, "A");
  auto first = Make(kGroupRef, "G1");
  auto second = Make(kGroupRef, "G2");
  Place(first, aciGroup);
  Place(second, aciGroup);
  Attach(aciGroup, "C-1");  // a condition after them is not a group
  // The instances are G1, G2, C-1: the last group wins, not the last instance.
  EXPECT_EQ(Id(GroupOf(aciGroup)), "G2");
}

TEST_F(ACIGroupTest, AnswersItsThreeInterfaces) {
  auto aciGroup = Make(kACIGroupRef, "A");
  auto own = As<PLMIPosCoreACIGroup>(aciGroup);
  auto object = As<PLMIPosCoreObject>(aciGroup);
  ASSERT_TRUE(own && object && As<PLMIPosCoreACI>(aciGroup));
  // Set through one interface and read back through another, which shows that both reach the same
  // object.
  EXPECT_EQ(own->SetDescription("placed"), S_OK);
  ZEBUnicodeString id;
  ZEBUnicodeString description;
  object->GetID(id);
  object->GetDescription(description);
  EXPECT_EQ(id.Str(), "A");
  EXPECT_EQ(description.Str(), "placed");
}

}  // namespace
