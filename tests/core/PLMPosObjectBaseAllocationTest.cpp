// The attribute value codec when memory cannot be had. Byte strings live in a std::vector, which
// the runtime's allocation faults do not reach, so this program refuses allocations through the
// global operator new (tests/support/RefusedAllocations.h).
#include <gtest/gtest.h>

#include <optional>

#include "core/PLMPosObjectBase.h"
#include "core/QuorvaneKey.h"
#include "standin/ClientCoreHost.h"
#include "tests/core/CodecAccess.h"
#include "tests/support/RefusedAllocations.h"

namespace {

using quorvane::testing::CodecAccess;
using quorvane::testing::RefusedAllocations;
using zeb::standin::Bytes;
using zeb::standin::ClientCoreSession;
using zeb::standin::EntityKind;
using zeb::standin::RawValue;
using zeb::standin::TypeSpec;

Bytes BytesOf(const ZEBBinary& binary) {
  const unsigned char* bytes = binary.getArray();
  return bytes ? Bytes(bytes, bytes + binary.getLength()) : Bytes();
}

TEST(BinaryOutOfMemory, ResizeGivesOutOfMemoryAndKeepsTheBytes) {
  const unsigned char given[] = {1, 2, 3};
  ZEBBinary binary(3, given);
  HRESULT result = S_OK;
  {
    RefusedAllocations refused;
    result = binary.Resize(64);
  }
  EXPECT_GT(RefusedAllocations::Count(), 0);
  EXPECT_EQ(result, E_OUTOFMEMORY);
  EXPECT_EQ(BytesOf(binary), (Bytes{1, 2, 3}));
}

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
  const ZEBString name("V_bytes");
  const ZEBUnicodeString text("0A0B");
  HRESULT result = S_OK;
  {
    RefusedAllocations refused;
    result = CodecAccess::ModifyAttribute(manager, name, text, ZEBAttrBinary);
  }
  EXPECT_GT(RefusedAllocations::Count(), 0);
  EXPECT_EQ(result, E_FAIL);
  EXPECT_EQ(session.Read(entity, "V_bytes"), std::optional<RawValue>(Bytes{0x11}));
}

}  // namespace
