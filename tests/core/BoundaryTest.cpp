// The boundary of the library (core/Boundary.h): what the standard library throws under an entry
// point is answered as a result code, with the call's out lists emptied and nothing else touched.
#include "core/Boundary.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace {

struct Thrown {
  const char* name;
  void (*raise)();
  HRESULT answered;
};

void PrintTo(const Thrown& thrown, std::ostream* out) {
  *out << thrown.name;
}

const Thrown kThrown[] = {
    {"OutOfMemory", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
    // The library means to throw neither: each is a fault, which no sweep accepts.
    {"APositionOutsideAList", [] { ZEBListValZEBString().RemovePosition(1); }, E_UNEXPECTED},
    {"ANullHandle", [] { ZEBRaiseNullVar(); }, E_UNEXPECTED},
    {"SomethingElse", [] { throw 42; }, E_UNEXPECTED},
};

class Boundary : public ::testing::TestWithParam<Thrown> {};

TEST_P(Boundary, AnswersTheThrowAsACodeAndEmptiesTheOutListsOnly) {
  ZEBListValZEBBaseUnknown_var outList;
  outList.Append(nullptr);
  const ZEBListValZEBBaseUnknown_var inList = outList;
  int number = 7;
  const HRESULT result = quorvane::Answer(
      [&] {
        outList.Append(nullptr);  // half a list
        number = 8;
        GetParam().raise();
        return S_OK;
      },
      QUORVANE_EMPTY_OUT_LISTS((outList, inList, number)));
  EXPECT_EQ(result, GetParam().answered);
  EXPECT_EQ(outList.Size(), 0) << "a list is handed out whole or not at all";
  EXPECT_EQ(inList.Size(), 1);
  EXPECT_EQ(number, 8);
}

INSTANTIATE_TEST_SUITE_P(EveryThrow, Boundary, ::testing::ValuesIn(kThrown),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoundaryWithoutThrow, GivesTheBodysResultAndLeavesTheOutputs) {
  ZEBListValZEBBaseUnknown_var outList;
  const HRESULT result = quorvane::Answer(
      [&] {
        outList.Append(nullptr);
        return S_FALSE;
      },
      QUORVANE_EMPTY_OUT_LISTS((outList)));
  EXPECT_EQ(result, S_FALSE);
  EXPECT_EQ(outList.Size(), 1);
}

TEST(BoundaryWithoutResultCode, GivesNullForAThrow) {
  int made = 0;
  EXPECT_EQ(quorvane::OrNull([]() -> int* { throw std::bad_alloc(); }), nullptr);
  EXPECT_EQ(quorvane::OrNull([&]() -> int* { return &made; }), &made);
}

}  // namespace
