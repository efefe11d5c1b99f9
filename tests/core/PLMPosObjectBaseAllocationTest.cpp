// The attribute value codec when memory cannot be had. Byte strings live in a std::vector, which
// the runtime's allocation faults do not reach, so this program refuses allocations through the
// global operator new (tests/support/RefusedAllocations.h).
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/CreationAttributes.h"
#include "core/PLMPosObjectBase.h"
#include "core/QuorvaneKey.h"
#include "standin/ClientCoreHost.h"
#include "standin/RuntimeHost.h"
#include "tests/core/CodecAccess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RefusedAllocations.h"

namespace {

using quorvane::testing::CodecAccess;
using quorvane::testing::RefusedAllocations;
using zeb::standin::Bytes;
using zeb::standin::ClientCoreSession;
using zeb::standin::EntityKind;
using zeb::standin::RawValue;
using zeb::standin::TypeSpec;

// A binary without bytes can give a null array, so that case returns an empty Bytes and the
// pointers are used only when there is something to copy.
Bytes BytesOf(const ZEBBinary& binary) {
  const unsigned char* bytes = binary.getArray();
  return bytes ? Bytes(bytes, bytes + binary.getLength()) : Bytes();
}

TEST(BinaryOutOfMemory, ResizeGivesOutOfMemoryAndKeepsTheBytes) {
  const unsigned char given[] = {1, 2, 3};
  ZEBBinary binary(3, given);
  HRESULT result = S_OK;
  {
    // The refusal ends with this inner block. The expectations below allocate memory themselves,
    // for instance for the Bytes they compare, so they must run after it; Count() is read there
    // and still tells how many requests were refused.
    RefusedAllocations refused;
    result = binary.Resize(64);
  }
  EXPECT_GT(RefusedAllocations::Count(), 0);
  EXPECT_EQ(result, E_OUTOFMEMORY);
  EXPECT_EQ(BytesOf(binary), (Bytes{1, 2, 3}));
}

// Three bytes do not fit where 11 22 lay, so the conversion has to allocate. Unlike Resize, which
// keeps the old bytes when it fails, it leaves length 0 and a null array, so stale bytes cannot
// pass for the converted text.
TEST(CodecOutOfMemory, TextToBytesGivesOutOfMemoryAndNoBytes) {
  const unsigned char given[] = {0x11, 0x22};
  ZEBBinary bytes(2, given);
  const ZEBUnicodeString text("0A0B0C");  // three bytes: more than the given ones hold
  HRESULT result = S_OK;
  {
    RefusedAllocations refused;
    result = PLMPosObjectBase::UnicodeToBinary(text, bytes);
  }
  EXPECT_GT(RefusedAllocations::Count(), 0);
  EXPECT_EQ(result, E_OUTOFMEMORY);
  EXPECT_EQ(bytes.getLength(), 0);
  EXPECT_EQ(bytes.getArray(), nullptr);
}

TEST(CodecOutOfMemory, BinaryAttributeIsNotWrittenWhenTheBytesCannotBeMade) {
  ClientCoreSession session;
  TypeSpec type;
  type.name = "PLMPosTestBytesRef";
  type.package = "PLMPosBase";
  type.lateType = "PCCMemTestBytesRef";
  type.kind = EntityKind::Reference;
  type.attributes = {{"V_bytes", ZEBAttrBinary, false, {}}};
  session.DeclareType(type);
  const ZEBBaseUnknown_var entity =
      session.CreateReference("PLMPosTestBytesRef", {{"V_bytes", Bytes{0x11}}});
  const auto specialized = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(entity);
  ZEBPLMClientCoreAttrMgr manager(specialized.Get(), Quorvane_Key);
  // Name, text and manager are made before the refusal starts, so only what ModifyAttribute itself
  // requests is refused.
  const ZEBString name("V_bytes");
  const ZEBUnicodeString text("0A0B");
  HRESULT result = S_OK;
  {
    RefusedAllocations refused;
    result = CodecAccess::ModifyAttribute(manager, name, text, ZEBAttrBinary);
  }
  // E_FAIL is also the answer to a text that is not hexadecimal, so this count is what shows that
  // memory was refused during the write.
  EXPECT_GT(RefusedAllocations::Count(), 0);
  EXPECT_EQ(result, E_FAIL);
  EXPECT_EQ(session.Read(entity, "V_bytes"), std::optional<RawValue>(Bytes{0x11}));
}

// ---- every exported member, with allocation k failing ----

// An entity with an attribute of every type the codec knows, and texts long enough to need blocks
// of their own.
class ExportedMembers : public ::testing::Test {
 protected:
  ExportedMembers() {
    TypeSpec type;
    type.name = "PLMPosTestEveryTypeRef";
    type.package = "PLMPosBase";
    type.lateType = "PCCMemTestEveryTypeRef";
    type.kind = EntityKind::Reference;
    type.baseType = "PLMCoreReference";
    type.attributes = {
        {"V_text", ZEBAttrString, false, {}},  {"V_count", ZEBAttrInteger, false, {}},
        {"V_bytes", ZEBAttrBinary, false, {}}, {"V_real", ZEBAttrReal, false, {}},
        {"V_date", ZEBAttrDate, false, {}},    {"V_flag", ZEBAttrBoolean, false, {}}};
    session_.DeclareType(type);
    entity_ = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(
        session_.CreateReference("PLMPosTestEveryTypeRef"));
  }

  struct Member {
    std::string name;
    std::function<HRESULT()> call;
    // What it gives without failure, and besides E_OUTOFMEMORY when memory runs out.
    std::set<HRESULT> results;
  };

  std::vector<Member> Members() {
    // The arguments are made beforehand: making them is not the member's work.
    const auto modify = [this](const char* name, const char* text, AttrTypes type) {
      // The captures build both ZEB strings while Members() runs, before a fault is armed. The
      // manager is made inside the call, so a failing allocation can strike its construction as
      // well as the write.
      return [this, name = ZEBString(name), text = ZEBUnicodeString(text), type] {
        ZEBPLMClientCoreAttrMgr manager(entity_.Get(), Quorvane_Key);
        return CodecAccess::ModifyAttribute(manager, name, text, type);
      };
    };
    return {
        {"the constructors, the assignment and the destructor",
         [] {
           // These operations have no HRESULT, so the S_OK below is fixed. What this entry can
           // reveal is an escaping throw, a process that ends, or objects left alive after the
           // destructors have run.
           CodecAccess object;
           CodecAccess copy(object);
           copy = object;
           return S_OK;
         },
         {S_OK}},
        {"BinaryToUnicode",
         [this] {
           ZEBUnicodeString text;
           return PLMPosObjectBase::BinaryToUnicode(bytes_, text);
         },
         {S_OK}},
        {"UnicodeToBinary",
         [this] {
           ZEBBinary bytes;
           return PLMPosObjectBase::UnicodeToBinary(hex_, bytes);
         },
         {S_OK}},
        {"ModifyAttribute of a text", modify("V_text", kLongText, ZEBAttrString), {S_OK}},
        {"ModifyAttribute of an integer", modify("V_count", "   12", ZEBAttrInteger), {S_OK}},
        // Bytes that cannot be had are not written: E_FAIL.
        {"ModifyAttribute of bytes", modify("V_bytes", kLongHex, ZEBAttrBinary), {S_OK, E_FAIL}},
        {"ModifyAttribute of a real", modify("V_real", "2.5", ZEBAttrReal), {S_OK}},
        {"ModifyAttribute of a date", modify("V_date", "86400", ZEBAttrDate), {S_OK}},
        {"ModifyAttribute of a boolean", modify("V_flag", "TRUE", ZEBAttrBoolean), {S_OK}},
        {"SET_CREATION_ATTRIBUTES",
         [this] {
           return PLMPosObjectBase::SET_CREATION_ATTRIBUTES(entity_.Get(), attributes_.Names(),
                                                            attributes_.Values());
         },
         {S_OK}},
    };
  }

  static constexpr const char* kLongText = "a text too long to be held in place";
  static constexpr const char* kLongHex = "000102030405060708090A0B0C0D0E0F10111213";
  // Declared before entity_, so the session is destroyed only after the entity handle has been
  // released.
  ClientCoreSession session_;
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> entity_;
  // Takes the first 20 of the literal's 35 characters, which stays inside it and makes a
  // hexadecimal text of 40 digits.
  const ZEBBinary bytes_ = ZEBBinary(20, reinterpret_cast<const unsigned char*>(kLongText));
  const ZEBUnicodeString hex_ = kLongHex;
  const ZEBUnicodeString text_ = kLongText;
  const ZEBUnicodeString empty_;
  // Built from text_, hex_ and empty_, so it must stay declared after them: members are
  // initialized in declaration order.
  const quorvane::CreationAttributes attributes_ = {
      {"V_text", text_}, {"V_usage", text_}, {"V_bytes", hex_}, {"V_count", empty_}};
};

// Exit codes of the child. They keep clear of 0 and 1, which a process commonly ends with for
// other reasons, so such an end is not taken for an answer.
enum MemberOutcome : int { kAnswered = 40, kFaultNotReached = 41, kUnsound = 42 };

// Each k in a child process: a throw that escapes or a process that ends is that k's failure.
TEST_F(ExportedMembers, AnswerTheirCodeOrOutOfMemoryWhateverAllocationFails) {
  using quorvane::testing::RefusedAllocations;
  for (const Member& member : Members()) {
    for (const auto mode : {RefusedAllocations::Mode::Once, RefusedAllocations::Mode::FromThenOn}) {
      int k = 1;
      // k counts up until the call finishes before its k-th allocation. A call that makes three
      // allocations answers for k = 1, 2 and 3 and reports kFaultNotReached at k = 4, which ends
      // the loop.
      for (; k < 1000; ++k) {
        const quorvane::testing::ChildResult child = quorvane::testing::RunInChild([&](int out) {
          const auto before = zeb::standin::LiveObjects::Snapshot();
          std::string problems;
          HRESULT result = E_UNEXPECTED;
          std::exception_ptr thrown;
          // Armed just before the call and disarmed right after it, so that the snapshots and the
          // problem texts neither use up the count nor fail themselves.
          RefusedAllocations::FailNth(k, mode);
          try {
            result = member.call();
          } catch (...) {
            thrown = std::current_exception();
          }
          const bool reached = RefusedAllocations::Refused() > 0;
          RefusedAllocations::Disarm();
          if (thrown) problems += "let " + quorvane::testing::Described(thrown) + " escape\n";
          // A call may succeed in spite of a refused allocation, but E_OUTOFMEMORY is accepted
          // only if one was refused. After an escaped throw the result is still the E_UNEXPECTED
          // it started with, so it is not judged.
          if (problems.empty() && member.results.count(result) == 0 &&
              !(reached && result == E_OUTOFMEMORY)) {
            problems += "gave " + std::to_string(result) + '\n';
          }
          problems +=
              zeb::standin::LiveObjects::Growth(before, zeb::standin::LiveObjects::Snapshot());
          quorvane::testing::WriteAll(out, problems);
          // Problems are looked at first: a run that never reached the fault but went wrong gives
          // kUnsound, not the code that ends the loop quietly.
          if (!problems.empty()) return kUnsound;
          return reached ? kAnswered : kFaultNotReached;
        });
        if (child.exitCode == kFaultNotReached) break;
        EXPECT_EQ(child.exitCode, kAnswered)
            << member.name << " with allocation " << k << " failing "
            << (mode == RefusedAllocations::Mode::Once ? "once" : "from then on") << ", signal "
            << child.signal << ":\n"
            << child.output;
      }
      // Without the break k ends at 1000, and then no run has shown the call completing with the
      // fault still ahead of it.
      EXPECT_LT(k, 1000) << member.name << " never stopped reaching the failing allocation";
    }
  }
}

}  // namespace
