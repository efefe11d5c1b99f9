// The attribute value codec when memory cannot be had. Byte strings live in a std::vector, which
// the runtime's allocation faults do not reach, so this program replaces the global operator new
// with one that a test can make refuse every allocation of its thread for a while.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <optional>

#include "core/PLMPosObjectBase.h"
#include "core/QuorvaneKey.h"
#include "platform/standin/ClientCoreHost.h"
#include "tests/core/CodecAccess.h"

namespace {

thread_local bool tRefusing = false;
thread_local int tRefused = 0;

// While it lives, every allocation of this thread through operator new fails. Nothing in its
// scope may report a test failure: GoogleTest needs memory for that.
class RefusedAllocations {
 public:
  RefusedAllocations() noexcept {
    tRefused = 0;
    tRefusing = true;
  }
  RefusedAllocations(const RefusedAllocations&) = delete;
  RefusedAllocations& operator=(const RefusedAllocations&) = delete;
  ~RefusedAllocations() { tRefusing = false; }
  // The allocations refused so far.
  static int Count() noexcept { return tRefused; }
};

void* Allocate(std::size_t size) {
  if (tRefusing) {
    ++tRefused;
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}

namespace {

using quorvane::testing::CodecAccess;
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
