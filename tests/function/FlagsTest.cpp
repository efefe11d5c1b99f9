// The yes/no flags of function ACIs (seven) and of function ACI groups (one), through their
// published interfaces: 1 is "Y", 0 is "N", any other flag clears the attribute, and anything
// but exactly "Y" or "N" reads back as -1. Every call returns S_OK.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/PLMIPosCoreFunctionACI.h"
#include "platform/PLMIPosCoreFunctionACIGroup.h"
#include "tests/support/SecurityWorld.h"

namespace {

// One flag: the PLM type that has it, its attribute, and its setter and getter.
struct Flag {
  // Becomes part of the test names, so the rows of one type need different labels.
  // ConditionRequired stands in two rows, which the owner prefix of their type tells apart.
  const char* label;
  const char* type;
  const char* attribute;
  // A plain function pointer, so what fills it must be a lambda without captures, as in FLAG_OF.
  HRESULT (*set)(const ZEBBaseUnknown_var& entity, int flag);
  HRESULT (*get)(const ZEBBaseUnknown_var& entity, int& flag);
};
void PrintTo(const Flag& row, std::ostream* os) {
  *os << row.label;
}

// The stem gives both the label, turned into a string, and the accessor names, pasted after Set
// and Get. IsGlobal yields the label "IsGlobal" with SetIsGlobal and GetIsGlobal, so a flag whose
// accessors do not share one stem cannot be a row here.
#define FLAG_OF(Interface, type, stem, attribute)                                               \
  Flag {                                                                                        \
#stem, type, attribute,                                                                       \
        [](const ZEBBaseUnknown_var& entity, int flag) {                                          \
          return ZEBCast<Interface>(entity)->Set##stem(flag);                                     \
        },                                                                                        \
        [](const ZEBBaseUnknown_var& entity, int& flag) {                                         \
          return ZEBCast<Interface>(entity)->Get##stem(flag);                                     \
        } \
  }
#define FUNCTION_ACI_FLAG(stem, attribute) \
  FLAG_OF(PLMIPosCoreFunctionACI, "PLMPosFunctionACIRef", stem, attribute)

// Both suites below draw on this table, so a new row is tested against all of kCases and for
// isolation without further code. The last row shares its attribute name with a function ACI flag
// but sits on another type.
const Flag kFlags[] = {
    FUNCTION_ACI_FLAG(IsGlobal, "V_is_global"),
    FUNCTION_ACI_FLAG(IsObject, "V_is_object"),
    FUNCTION_ACI_FLAG(IsQuery, "V_is_query"),
    FUNCTION_ACI_FLAG(IsExpand, "V_is_expand"),
    FUNCTION_ACI_FLAG(IsMask, "V_is_mask"),
    FUNCTION_ACI_FLAG(ConditionRequired, "V_cond_required"),
    FUNCTION_ACI_FLAG(UserFunction, "V_user_function"),
    FLAG_OF(PLMIPosCoreFunctionACIGroup, "PLMPosFunctionACIGroupRef", ConditionRequired,
            "V_cond_required"),
};

// What the attribute holds before, what is written (nothing when unset), what it holds after,
// and what the getter gives.
struct FlagCase {
  const char* label;
  // Written straight to the attribute, past the setter, which is how texts such as "y" or "Y " get
  // there at all.
  std::optional<std::string> before;
  // Unset means the setter is not called, so the row tests the getter alone.
  std::optional<int> written;
  std::optional<std::string> after;
  int read;
};
void PrintTo(const FlagCase& row, std::ostream* os) {
  *os << row.label;
}

// The rows that write 0, 2 and -1 start from a text other than the expected one, so a setter that
// did nothing would be noticed: two_clears starts at "Y", writes 2, and must end unset and read as
// -1.
const FlagCase kCases[] = {
    {"one", std::nullopt, 1, "Y", 1},
    {"zero", "Y", 0, "N", 0},
    {"two_clears", "Y", 2, std::nullopt, -1},
    {"minus_one_clears", "N", -1, std::nullopt, -1},
    {"unset", std::nullopt, std::nullopt, std::nullopt, -1},
    {"lower_case_y", "y", std::nullopt, "y", -1},
    {"y_and_a_blank", "Y ", std::nullopt, "Y ", -1},
};

// Gives names such as FunctionACI_IsGlobal and Group_ConditionRequired. A type other than the
// function ACI's is taken for the group.
std::string FlagName(const Flag& flag) {
  const std::string owner =
      std::string(flag.type) == "PLMPosFunctionACIRef" ? "FunctionACI" : "Group";
  return owner + "_" + flag.label;
}

// Combine crosses the 8 flags with the 7 cases, which makes 56 tests.
class FlagTest : public quorvane::testing::SecurityWorld,
                 public ::testing::WithParamInterface<std::tuple<Flag, FlagCase>> {};

TEST_P(FlagTest, IsHeldAsYOrNAndReadBackAsOneZeroOrMinusOne) {
  const auto& [flag, row] = GetParam();
  auto entity = Make(flag.type, "E-1");
  if (row.before) session_.Write(entity, flag.attribute, *row.before);
  if (row.written) {
    EXPECT_EQ(flag.set(entity, *row.written), S_OK);
  }

  const std::string stored = Text(entity, flag.attribute);
  EXPECT_EQ(stored, row.after.value_or("<unset>"));
  // 42 is none of the expected results 1, 0 and -1, so a getter that leaves its argument alone
  // fails the comparison below.
  int read = 42;
  EXPECT_EQ(flag.get(entity, read), S_OK);
  EXPECT_EQ(read, row.read);
}

INSTANTIATE_TEST_SUITE_P(EveryFlag, FlagTest,
                         ::testing::Combine(::testing::ValuesIn(kFlags),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           // googletest wants unique names of letters, digits and underscores,
                           // which is why the case labels are written like two_clears; the result
                           // is, for example, FunctionACI_IsGlobal_two_clears.
                           const Flag& flag = std::get<0>(info.param);
                           const std::string owner =
                               std::string(flag.type) == "PLMPosFunctionACIRef" ? "FunctionACI"
                                                                                : "Group";
                           return owner + "_" + flag.label + "_" + std::get<1>(info.param).label;
                         });

// Each setter writes its own attribute and no other.
class FlagIsolationTest : public quorvane::testing::SecurityWorld,
                          public ::testing::WithParamInterface<Flag> {};

TEST_P(FlagIsolationTest, SetterTouchesOnlyItsAttribute) {
  const Flag& flag = GetParam();
  auto entity = Make(flag.type, "E-1");
  EXPECT_EQ(flag.set(entity, 1), S_OK);
  for (const Flag& other : kFlags) {
    // Rows of another type are passed over because their getters cast to an interface of that
    // other type. The std::string wrappers make these comparisons of text rather than of pointers.
    // For IsGlobal, six attributes remain to be checked.
    if (std::string(other.type) != flag.type || std::string(other.attribute) == flag.attribute) {
      continue;
    }
    EXPECT_EQ(Text(entity, other.attribute), "<unset>") << other.attribute;
    int read = 42;
    other.get(entity, read);
    EXPECT_EQ(read, -1) << other.label;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFlag, FlagIsolationTest, ::testing::ValuesIn(kFlags),
                         [](const auto& info) { return FlagName(info.param); });

}  // namespace
