// The attribute reads that every security operation is made of reach malloc not once after
// warm-up: the client core's views, managers and authorized values are reused, never remade.
// Allocations are counted, not timed, so a loaded machine cannot make this test pass or fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/PLMIPosCoreAuthACI.h"
#include "platform/PLMIPosCoreConditionInstance.h"
#include "platform/PLMIPosCoreObject.h"
#include "tests/support/HeapAllocations.h"
#include "tests/support/SecurityWorld.h"

namespace {

constexpr int kWarmUp = 3;
constexpr int kCalls = 100;

// An authorization ACI with an identifier of 15 characters, the longest a text keeps without a
// block of its own, one without an identifier, and a condition instance under the first. The
// outputs live across calls, as a caller's would.
struct Reads {
  PLMIPosCoreObject_var named;
  PLMIPosCoreObject_var unnamed;
  PLMIPosCoreAuthACI_var authACI;
  PLMIPosCoreConditionInstance_var instance;
  ZEBUnicodeString text = "stale";
  int code = -9;
  HRESULT answer = E_NOTIMPL;
};

struct ReadCase {
  const char* name;
  void (*read)(Reads&);
  // What the read gave, as text.
  std::string (*result)(const Reads&);
  const char* expected;
};

std::string Text(const Reads& reads) {
  return reads.text.Str();
}
std::string Code(const Reads& reads) {
  return std::to_string(reads.code);
}
std::string Answer(const Reads& reads) {
  return std::to_string(reads.answer);
}

const ReadCase kReads[] = {
    {"GetID", [](Reads& r) { r.named->GetID(r.text); }, Text, "ACI-0123456789A"},
    // No value: every step of the way to the attribute is taken.
    {"GetIDUnset", [](Reads& r) { r.unnamed->GetID(r.text); }, Text, ""},
    {"GetAccess", [](Reads& r) { r.authACI->GetAccess(r.code); }, Code, "2"},
    {"IsPublic", [](Reads& r) { r.answer = r.authACI->IsPublic(); }, Answer, "0"},
    {"GetType", [](Reads& r) { r.instance->GetType(r.code); }, Code, "3"},
    // A longer text takes a block once; read again into the same text, it keeps that block.
    {"GetDescriptionOfFortyCharacters", [](Reads& r) { r.named->GetDescription(r.text); }, Text,
     "dddddddddddddddddddddddddddddddddddddddd"},
};

class AttributeReadAllocation : public quorvane::testing::SecurityWorld,
                                public ::testing::WithParamInterface<ReadCase> {
 protected:
  AttributeReadAllocation() {
    auto aci = Make("PLMPosAuthACIRef", "ACI-0123456789A");
    session_.Write(aci, "V_access", std::string("Write"));
    session_.Write(aci, "V_is_public", std::string("Y"));
    session_.Write(aci, "V_description", std::string(40, 'd'));
    auto instance = session_.CreateInstance(aci, Make("PLMPosConditionRef", "C"));
    session_.Write(instance, "V_type", std::string("PostFilter"));
    reads_.named = As<PLMIPosCoreObject>(aci);
    reads_.unnamed = As<PLMIPosCoreObject>(Make("PLMPosAuthACIRef"));
    reads_.authACI = As<PLMIPosCoreAuthACI>(aci);
    reads_.instance = As<PLMIPosCoreConditionInstance>(instance);
  }

  Reads reads_;
};

TEST_P(AttributeReadAllocation, ReachesMallocNotOnceAfterWarmUp) {
  const ReadCase& read = GetParam();
  for (int call = 0; call < kWarmUp; ++call) read.read(reads_);
  const std::uint64_t before = quorvane::testing::HeapAllocations();
  for (int call = 0; call < kCalls; ++call) read.read(reads_);
  const std::uint64_t allocations = quorvane::testing::HeapAllocations() - before;
  EXPECT_EQ(allocations, 0u) << "in " << kCalls << " calls";
  EXPECT_EQ(read.result(reads_), read.expected);
}

INSTANTIATE_TEST_SUITE_P(Reads, AttributeReadAllocation, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
