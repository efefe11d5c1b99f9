// Texts, lists and byte strings of the platform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/ZEBBinary.h"
#include "platform/ZEBLists.h"
#include "platform/ZEBString.h"

namespace {

constexpr int kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr int kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares unequal even to itself, so rows that expect it are checked through SameDouble and
// not with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Texts in failure messages, with blanks and non-ASCII bytes visible.
std::string Quoted(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a byte such as 0xC3 is negative. Unsigned, it passes the range test
    // correctly and gives valid indexes into kHex.
    const auto byte = static_cast<unsigned char>(c);
    // The quote and the backslash are escaped too, so an escape in the output cannot be mistaken
    // for text that held those characters.
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      out += "\\x";
      // High half first, then low: 0xC3 gives kHex[12] and kHex[3], so "\xC3".
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out + "\"";
}

// Equal, with -0 apart from 0 and any NaN equal to any NaN.
bool SameDouble(double a, double b) {
  // NaN has to be settled first, because the comparison below is false for it on both sides. One
  // NaN against a number is a mismatch.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // -0.0 == 0.0 holds, so the sign bit is what tells "-0" read as -0.0 from "-0" read as 0.0.
  return a == b && std::signbit(a) == std::signbit(b);
}

// ---- ZEBListVal ----

class ListValTest : public ::testing::Test {
 protected:
  void SetUp() override { Refill(); }
  void Refill() {
    // Clearing first lets a test call Refill again midway and get the same five elements instead
    // of ten.
    list_.RemoveAll();
    // 20 stands at both 2 and 4, so a search can show which match it takes and from where it
    // starts.
    for (const int value : {10, 20, 30, 20, 40}) list_.Append(value);
  }
  std::vector<int> Items() const {
    std::vector<int> items;
    // Positions run from 1 to Size() inclusive. Starting at 0 would throw std::out_of_range, as
    // the position test below shows.
    for (int position = 1; position <= list_.Size(); ++position) items.push_back(list_[position]);
    return items;
  }
  ZEBListVal<int> list_;
};

TEST_F(ListValTest, LocateFindsFirstMatchAtEitherEndAndZeroWhenAbsent) {
  EXPECT_EQ(list_.Locate(10), 1);
  EXPECT_EQ(list_.Locate(40), 5);
  EXPECT_EQ(list_.Locate(20), 2);
  // With positions counted from 1, 0 is free to mean "not found".
  EXPECT_EQ(list_.Locate(99), 0);
  EXPECT_EQ(ZEBListVal<int>().Locate(10), 0);
}

TEST_F(ListValTest, LocateSearchesFromTheStartPosition) {
  struct Row {
    int value;
    int start;
    int expected;
  };
  // The start itself is searched: 20 from 2 gives 2, from 3 gives 4, from 5 nothing. Starts below
  // 1 behave like 1, so 10 is found from 0 and from -3. Starts past the end, 6 as well as the
  // largest int, give 0 and do not throw.
  const Row rows[] = {
      {20, 2, 2},  {20, 3, 4}, {20, 5, 0},
      {40, 5, 5},  {10, 2, 0}, {10, 0, 1},
      {10, -3, 1}, {40, 6, 0}, {40, std::numeric_limits<int>::max(), 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(list_.Locate(row.value, row.start), row.expected)
        << "Locate(" << row.value << ", " << row.start << ")";
  }
}

TEST_F(ListValTest, RemovePositionMovesLaterElementsDown) {
  struct Row {
    int position;
    std::vector<int> left;
  };
  // The row for 2 takes out the first 20 and leaves the other, so removal goes by position and not
  // by value. Positions 1 and 5 cover both ends, where everything or nothing has to move down.
  const Row rows[] = {
      {1, {20, 30, 20, 40}},
      {2, {10, 30, 20, 40}},
      {5, {10, 20, 30, 20}},
  };
  for (const Row& row : rows) {
    // The previous row's removal shortened the list, so it is rebuilt; otherwise position 5 would
    // no longer exist for the last row.
    Refill();
    list_.RemovePosition(row.position);
    EXPECT_EQ(Items(), row.left) << "RemovePosition(" << row.position << ")";
  }
  // The second 20 now sits at 3.
  Refill();
  list_.RemovePosition(2);
  EXPECT_EQ(list_.Locate(20), 3);
}

TEST_F(ListValTest, PositionsOutsideTheListThrowAndChangeNothing) {
  const std::vector<int> before = Items();
  // 6 is one past the five elements. 0 is what Locate returns for an absent value, so using that
  // result unchecked as a position throws instead of touching some element.
  for (const int position : {0, -1, 6, std::numeric_limits<int>::min()}) {
    EXPECT_THROW(list_.RemovePosition(position), std::out_of_range) << position;
    EXPECT_THROW(list_[position], std::out_of_range) << position;
    // as_const makes this the access through a const list, which Items() also uses. The line above
    // goes through the non-const list.
    EXPECT_THROW(std::as_const(list_)[position], std::out_of_range) << position;
  }
  // The throwing calls must leave both the size and the elements alone, which comparing the whole
  // contents shows.
  EXPECT_EQ(Items(), before);
  ZEBListVal<int> empty;
  EXPECT_THROW(empty.RemovePosition(1), std::out_of_range);
}

TEST(ListValLocate, TextsMatchByValueHandlesByIdentity) {
  ZEBListVal<ZEBUnicodeString> texts;
  texts.Append(ZEBUnicodeString("Door"));
  texts.Append(ZEBUnicodeString("door"));
  // "Door" at 1 differs in case alone and is passed over, so element comparison for texts is
  // case-sensitive.
  EXPECT_EQ(texts.Locate(ZEBUnicodeString("door")), 2);
  EXPECT_EQ(texts.Locate(ZEBUnicodeString("DOOR")), 0);

  const ZEBUnicodeString first("same");
  const ZEBUnicodeString second("same");
  // Here the elements are pointers. The two texts have equal contents but different addresses, so
  // locating &second finds nothing although first reads the same.
  ZEBListVal<const ZEBUnicodeString*> handles;
  handles.Append(&first);
  EXPECT_EQ(handles.Locate(&first), 1);
  EXPECT_EQ(handles.Locate(&second), 0);
}

// ---- ZEBUnicodeString: Compare, Append, lengths ----

struct CompareRow {
  std::string a;
  std::string b;
  // 2 when the bytes are identical, 0 when they are not. Callers cannot treat the result like
  // strcmp, where 0 means equal.
  int expected;
};
// GoogleTest prints a parameter through this operator. Quoting keeps "Door" and "Door " apart and
// makes an embedded NUL visible.
std::ostream& operator<<(std::ostream& os, const CompareRow& row) {
  return os << Quoted(row.a) << " vs " << Quoted(row.b);
}

class CompareTest : public ::testing::TestWithParam<CompareRow> {};

TEST_P(CompareTest, TwoOnlyForIdenticalBytesEitherWay) {
  const ZEBUnicodeString a(GetParam().a);
  const ZEBUnicodeString b(GetParam().b);
  EXPECT_EQ(a.Compare(b), GetParam().expected);
  // The swapped call expects the same number, so the result carries no ordering: "Door" against
  // "Doorway" is 0 from either side.
  EXPECT_EQ(b.Compare(a), GetParam().expected);
}

// The rows with a NUL pass an explicit length of 3, because a std::string made from the bare
// literal would end at the NUL and both texts would be just "a". A prefix or a trailing blank is
// enough to make two texts differ.
INSTANTIATE_TEST_SUITE_P(
    Texts, CompareTest,
    ::testing::Values(CompareRow{"Door", "Door", 2}, CompareRow{"Door", "door", 0},
                      CompareRow{"Door", "Doorway", 0}, CompareRow{"Door", "Door ", 0},
                      CompareRow{"", "", 2}, CompareRow{"", "a", 0},
                      // Bytes after a NUL still count.
                      CompareRow{std::string("a\0b", 3), std::string("a\0c", 3), 0},
                      CompareRow{std::string("a\0b", 3), "a", 0},
                      // Precomposed and decomposed e-acute: no normalisation.
                      CompareRow{"\xC3\xA9", "e\xCC\x81", 0}));

TEST(UnicodeString, NullTextIsEmpty) {
  // The cast gives the null the type const char*, so the constructor for C strings is the one
  // under test.
  const ZEBUnicodeString text(static_cast<const char*>(nullptr));
  EXPECT_TRUE(text.IsNull());
  EXPECT_EQ(text.Str(), "");
}

TEST(UnicodeString, AppendChainsAndAppendsItself) {
  ZEBUnicodeString text("ab");
  text.Append(ZEBUnicodeString("c")).Append(ZEBUnicodeString(""));
  EXPECT_EQ(text.Str(), "abc");
  // Source and target are one object here. The append must not lose the old bytes while its own
  // storage grows, and must stop after the original three: "abc" becomes "abcabc".
  text.Append(text);
  EXPECT_EQ(text.Str(), "abcabc");
}

struct LengthRow {
  const char* text;
  int bytes;
  int chars;
};
std::ostream& operator<<(std::ostream& os, const LengthRow& row) {
  return os << Quoted(row.text);
}

class LengthTest : public ::testing::TestWithParam<LengthRow> {};

TEST_P(LengthTest, CharsAreCodePoints) {
  const ZEBUnicodeString text(GetParam().text);
  EXPECT_EQ(text.GetLengthInByte(), GetParam().bytes);
  EXPECT_EQ(text.GetLengthInChar(), GetParam().chars);
}

// The rows cover UTF-8 sequences of one to four bytes. The last one mixes them: 1 + 2 + 3 + 4 + 1
// = 11 bytes for 5 code points, so a count of bytes or of UTF-16 units (6) would fail.
INSTANTIATE_TEST_SUITE_P(
    Utf8, LengthTest,
    ::testing::Values(LengthRow{"", 0, 0}, LengthRow{"abc", 3, 3}, LengthRow{"\xC3\xA9", 2, 1},
                      LengthRow{"\xE2\x82\xAC", 3, 1}, LengthRow{"\xF0\x9F\x98\x80", 4, 1},
                      LengthRow{"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", 11, 5}));

// ---- BuildFromNum ----

template <class Number>
struct BuildRow {
  Number value;
  const char* text;
};
template <class Number>
std::ostream& operator<<(std::ostream& os, const BuildRow<Number>& row) {
  return os << row.value << " -> " << row.text;
}

// The text is preset so that a build that appends, or leaves old text behind, shows.
template <class Number>
void ExpectBuilds(const BuildRow<Number>& row, const char* format) {
  ZEBUnicodeString text("old text");
  // A refused build ends the helper here, so the untouched "old text" is not reported as a second
  // failure.
  ASSERT_EQ(text.BuildFromNum(row.value, format), S_OK);
  EXPECT_EQ(text.Str(), row.text);
}

class BuildIntTest : public ::testing::TestWithParam<BuildRow<int>> {};
TEST_P(BuildIntTest, FormatsD) {
  ExpectBuilds(GetParam(), "%d");
}
// The smallest int is the delicate row: its magnitude, 2147483648, does not fit in an int, so a
// build that negates first would overflow.
INSTANTIATE_TEST_SUITE_P(Values, BuildIntTest,
                         ::testing::Values(BuildRow<int>{0, "0"}, BuildRow<int>{7, "7"},
                                           BuildRow<int>{-42, "-42"},
                                           BuildRow<int>{kInt32Max, "2147483647"},
                                           BuildRow<int>{kInt32Min, "-2147483648"}));

class BuildInt64Test : public ::testing::TestWithParam<BuildRow<std::int64_t>> {};
TEST_P(BuildInt64Test, FormatsI64d) {
  ExpectBuilds(GetParam(), "%I64d");
}
INSTANTIATE_TEST_SUITE_P(
    Values, BuildInt64Test,
    ::testing::Values(BuildRow<std::int64_t>{0, "0"}, BuildRow<std::int64_t>{-1, "-1"},
                      // Beyond 32 bits: a build through int would cut these.
                      BuildRow<std::int64_t>{4294967296LL, "4294967296"},
                      BuildRow<std::int64_t>{-4294967297LL, "-4294967297"},
                      BuildRow<std::int64_t>{kInt64Max, "9223372036854775807"},
                      BuildRow<std::int64_t>{kInt64Min, "-9223372036854775808"}));

class BuildDoubleTest : public ::testing::TestWithParam<BuildRow<double>> {};
TEST_P(BuildDoubleTest, FormatsGWithSixSignificantDigits) {
  ExpectBuilds(GetParam(), "%g");
}
INSTANTIATE_TEST_SUITE_P(
    Values, BuildDoubleTest,
    ::testing::Values(BuildRow<double>{1234567.0, "1.23457e+06"},
                      BuildRow<double>{123456.0, "123456"}, BuildRow<double>{100000.0, "100000"},
                      BuildRow<double>{1e6, "1e+06"}, BuildRow<double>{999999.5, "1e+06"},
                      BuildRow<double>{0.0001, "0.0001"}, BuildRow<double>{0.00001, "1e-05"},
                      BuildRow<double>{0.0001234567, "0.000123457"}, BuildRow<double>{-2.5, "-2.5"},
                      BuildRow<double>{0.5, "0.5"}, BuildRow<double>{0.0, "0"},
                      BuildRow<double>{-0.0, "-0"}, BuildRow<double>{1e100, "1e+100"},
                      BuildRow<double>{1e-300, "1e-300"},
                      BuildRow<double>{std::numeric_limits<double>::max(), "1.79769e+308"},
                      BuildRow<double>{std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
                      BuildRow<double>{kInf, "inf"}, BuildRow<double>{-kInf, "-inf"},
                      BuildRow<double>{kNaN, "nan"}));

// The order matters: the row printer below uses these values as indexes into its table of names.
enum class Kind { Int, Double, Int64 };

struct FormatRow {
  Kind kind;
  const char* format;
};
std::ostream& operator<<(std::ostream& os, const FormatRow& row) {
  static const char* const kNames[] = {"int", "double", "int64"};
  // The null format has to be caught before Quoted, since a std::string cannot be made from a null
  // pointer.
  return os << kNames[static_cast<int>(row.kind)] << " with "
            << (row.format ? Quoted(row.format) : std::string("null"));
}

class BuildWrongFormatTest : public ::testing::TestWithParam<FormatRow> {};

TEST_P(BuildWrongFormatTest, RefusedAndTextUntouched) {
  ZEBUnicodeString text("keep");
  const char* format = GetParam().format;
  // Starting from S_OK means a kind the switch does not handle would fail the check below rather
  // than pass it.
  HRESULT result = S_OK;
  // The type of the argument picks the overload, so the 7 is spelled as int, double and 64-bit
  // integer in turn.
  switch (GetParam().kind) {
    case Kind::Int:
      result = text.BuildFromNum(7, format);
      break;
    case Kind::Double:
      result = text.BuildFromNum(7.0, format);
      break;
    case Kind::Int64:
      result = text.BuildFromNum(std::int64_t{7}, format);
      break;
  }
  EXPECT_EQ(result, E_INVALIDARG);
  EXPECT_EQ(text.Str(), "keep");
}

// The format has to match as a whole text, not by meaning: "%i" and "%lld" are refused although
// printf would treat them like the accepted forms, and so is "%d " with its trailing blank.
// "%I64d" with an int is refused too, where a printf would read more bytes than were passed.
INSTANTIATE_TEST_SUITE_P(
    Formats, BuildWrongFormatTest,
    ::testing::Values(FormatRow{Kind::Int, nullptr}, FormatRow{Kind::Int, ""},
                      FormatRow{Kind::Int, "%g"}, FormatRow{Kind::Int, "%I64d"},
                      FormatRow{Kind::Int, "%i"}, FormatRow{Kind::Int, "%d "},
                      FormatRow{Kind::Double, nullptr}, FormatRow{Kind::Double, "%d"},
                      FormatRow{Kind::Double, "%le"}, FormatRow{Kind::Double, "%f"},
                      FormatRow{Kind::Double, "%G"}, FormatRow{Kind::Double, "%.6g"},
                      FormatRow{Kind::Int64, nullptr}, FormatRow{Kind::Int64, "%d"},
                      FormatRow{Kind::Int64, "%lld"}, FormatRow{Kind::Int64, "%I64"}));

// ---- ConvertToNum ----

// A failed read must leave the value as it was.
template <class Number>
constexpr Number kUntouched = static_cast<Number>(777);

template <class Number>
struct ReadRow {
  const char* text;
  bool read;
  // NoNumber fills this with the preset value, so one comparison serves both outcomes: the new
  // number after a read, the old 777 after a failure.
  Number value;  // when read
};
template <class Number>
ReadRow<Number> Reads(const char* text, Number value) {
  return {text, true, value};
}
template <class Number>
ReadRow<Number> NoNumber(const char* text) {
  return {text, false, kUntouched<Number>};
}
template <class Number>
std::ostream& operator<<(std::ostream& os, const ReadRow<Number>& row) {
  os << Quoted(row.text) << " -> ";
  if (row.read) return os << row.value;
  return os << "no number";
}

class ReadIntTest : public ::testing::TestWithParam<ReadRow<int>> {};
TEST_P(ReadIntTest, ReadsD) {
  int value = kUntouched<int>;
  // The result is the count of numbers read, 1 or 0, in the manner of sscanf.
  EXPECT_EQ(ZEBUnicodeString(GetParam().text).ConvertToNum(&value, "%d"), GetParam().read ? 1 : 0);
  EXPECT_EQ(value, GetParam().value);
}
// Reading stops at the first character that does not fit, so "12abc" gives 12 and "0x1A" gives 0.
// Out-of-range texts fail and are neither clamped nor wrapped: 4294967296 is 2^32 and would wrap
// to 0. One sign is allowed, directly before the digits. In the last row the literal is split
// because "\xA05" would be taken as a single hex escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadIntTest,
    ::testing::Values(Reads("0", 0), Reads("42", 42), Reads("-42", -42), Reads("+42", 42),
                      Reads("007", 7), Reads(" \t\n\v\f\r7", 7), Reads("12abc", 12),
                      Reads("1.9", 1), Reads("0x1A", 0), Reads("2147483647", kInt32Max),
                      Reads("-2147483648", kInt32Min), NoNumber<int>("2147483648"),
                      NoNumber<int>("-2147483649"), NoNumber<int>("4294967296"),
                      NoNumber<int>("99999999999999999999"), NoNumber<int>(""),
                      NoNumber<int>("   "), NoNumber<int>("abc"), NoNumber<int>("-"),
                      NoNumber<int>("+"), NoNumber<int>(" x"), NoNumber<int>("+-5"),
                      NoNumber<int>("-+5"), NoNumber<int>("--5"), NoNumber<int>("- 5"),
                      // A no-break space is no blank in the C locale.
                      NoNumber<int>("\xC2\xA0"
                                    "5")));

class ReadInt64Test : public ::testing::TestWithParam<ReadRow<std::int64_t>> {};
TEST_P(ReadInt64Test, ReadsI64d) {
  std::int64_t value = kUntouched<std::int64_t>;
  EXPECT_EQ(ZEBUnicodeString(GetParam().text).ConvertToNum(&value, "%I64d"),
            GetParam().read ? 1 : 0);
  EXPECT_EQ(value, GetParam().value);
}
// Both limits are read exactly and the next number beyond each is refused. 18446744073709551616 is
// 2^64, which would wrap to 0 if the digits were gathered without an overflow check.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadInt64Test,
    ::testing::Values(Reads<std::int64_t>("9223372036854775807", kInt64Max),
                      Reads<std::int64_t>("+9223372036854775807", kInt64Max),
                      Reads<std::int64_t>("-9223372036854775808", kInt64Min),
                      NoNumber<std::int64_t>("9223372036854775808"),
                      NoNumber<std::int64_t>("-9223372036854775809"),
                      NoNumber<std::int64_t>("18446744073709551616"),
                      Reads<std::int64_t>("4294967296", 4294967296LL),
                      Reads<std::int64_t>("-4294967297", -4294967297LL),
                      Reads<std::int64_t>("  -12x", -12), Reads<std::int64_t>("12abc", 12),
                      NoNumber<std::int64_t>(""), NoNumber<std::int64_t>("abc"),
                      NoNumber<std::int64_t>("-"), NoNumber<std::int64_t>("+"),
                      NoNumber<std::int64_t>(" x"), NoNumber<std::int64_t>("+-5")));

class ReadDoubleTest : public ::testing::TestWithParam<ReadRow<double>> {};
TEST_P(ReadDoubleTest, ReadsLeAsStrtodWould) {
  double value = kUntouched<double>;
  EXPECT_EQ(ZEBUnicodeString(GetParam().text).ConvertToNum(&value, "%le"), GetParam().read ? 1 : 0);
  // EXPECT_EQ would accept 0 for -0 and reject NaN for NaN, hence SameDouble. It returns a bare
  // bool, so the value is added to the message by hand.
  EXPECT_TRUE(SameDouble(value, GetParam().value)) << "read " << value;
}
// An exponent without digits is left unread, so "1e" and "1e+" both give 1. Too large (1e400) and
// too small (1e-400) both count as no number, not as infinity or zero, yet the smallest denormal
// still reads.
INSTANTIATE_TEST_SUITE_P(
    Decimal, ReadDoubleTest,
    ::testing::Values(Reads("1.5", 1.5), Reads("-2.5e3", -2500.0), Reads("+0.25", 0.25),
                      Reads(" \t\n3", 3.0), Reads("12abc", 12.0), Reads("1e", 1.0),
                      Reads("1e+", 1.0), Reads("2E2", 200.0), Reads(".5", 0.5), Reads("5.", 5.0),
                      Reads("-0", -0.0), Reads("1e308", 1e308),
                      Reads("4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()),
                      NoNumber<double>("1e400"), NoNumber<double>("-1e400"),
                      NoNumber<double>("1e-400"), NoNumber<double>("."), NoNumber<double>("e5"),
                      NoNumber<double>(""), NoNumber<double>("abc"), NoNumber<double>("-"),
                      NoNumber<double>("+"), NoNumber<double>(" x"), NoNumber<double>("+-5"),
                      NoNumber<double>("-+5")));
// Case does not matter. "INFINITE" is not the full word "infinity", so just its "INF" is read and
// the rest is left, as with "12abc".
INSTANTIATE_TEST_SUITE_P(InfinityAndNaN, ReadDoubleTest,
                         ::testing::Values(Reads("inf", kInf), Reads("+inf", kInf),
                                           Reads("-Infinity", -kInf), Reads("INFINITE", kInf),
                                           Reads("nan", kNaN), Reads("NaN(1)", kNaN)));
// The p exponent is a power of two: 0x1p3 is 1 * 8, and 0X1.8p1 is 1.5 * 2 = 3. 0x.8 is 8/16, and
// 0xAbc is 10 * 256 + 11 * 16 + 12 = 2748. A bare "-0x" still keeps the sign of its zero.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, ReadDoubleTest,
    ::testing::Values(Reads("0x1p3", 8.0), Reads("0X1.8p1", 3.0), Reads("-0x10", -16.0),
                      Reads("0x.8", 0.5), Reads("0xAbc", 2748.0),
                      // Nothing hexadecimal after the prefix: only the "0" is read.
                      Reads("0x", 0.0), Reads("0xg", 0.0), Reads("0x-1", 0.0), Reads("0xinf", 0.0),
                      Reads("-0x", -0.0), NoNumber<double>("0x1p99999"),
                      NoNumber<double>("0x1p-99999")));

class ReadWrongFormatTest : public ::testing::TestWithParam<FormatRow> {};

TEST_P(ReadWrongFormatTest, ReadsNothing) {
  // "5" reads under the right format, so a 0 below can be put down to the format alone. The
  // variables start at 1 so that a stray write of 5 would show.
  const ZEBUnicodeString text("5");
  const char* format = GetParam().format;
  switch (GetParam().kind) {
    case Kind::Int: {
      int value = 1;
      EXPECT_EQ(text.ConvertToNum(&value, format), 0);
      EXPECT_EQ(value, 1);
      break;
    }
    case Kind::Double: {
      double value = 1.0;
      EXPECT_EQ(text.ConvertToNum(&value, format), 0);
      EXPECT_EQ(value, 1.0);
      break;
    }
    case Kind::Int64: {
      std::int64_t value = 1;
      EXPECT_EQ(text.ConvertToNum(&value, format), 0);
      EXPECT_EQ(value, 1);
      break;
    }
  }
}

// Reading and building take different formats for double: "%le" reads and "%g" builds, and each is
// refused in the other direction. "%lf" and "%e" are refused as well, although scanf knows both.
INSTANTIATE_TEST_SUITE_P(
    Formats, ReadWrongFormatTest,
    ::testing::Values(FormatRow{Kind::Int, nullptr}, FormatRow{Kind::Int, ""},
                      FormatRow{Kind::Int, "%I64d"}, FormatRow{Kind::Int, "%le"},
                      FormatRow{Kind::Int, "%i"}, FormatRow{Kind::Int, "%ld"},
                      FormatRow{Kind::Double, nullptr}, FormatRow{Kind::Double, "%g"},
                      FormatRow{Kind::Double, "%lf"}, FormatRow{Kind::Double, "%e"},
                      FormatRow{Kind::Double, "%d"}, FormatRow{Kind::Int64, nullptr},
                      FormatRow{Kind::Int64, "%d"}, FormatRow{Kind::Int64, "%lld"},
                      FormatRow{Kind::Int64, "%I64i"}));

TEST(ReadNumber, NullValueReadsNothing) {
  const ZEBUnicodeString text("5");
  // The formats here are the accepted ones, which leaves the null target as the reason for the 0.
  // The casts select the overload.
  EXPECT_EQ(text.ConvertToNum(static_cast<int*>(nullptr), "%d"), 0);
  EXPECT_EQ(text.ConvertToNum(static_cast<double*>(nullptr), "%le"), 0);
  EXPECT_EQ(text.ConvertToNum(static_cast<std::int64_t*>(nullptr), "%I64d"), 0);
}

// ---- ZEBBinary ----

template <class Binary>
std::vector<unsigned char> Bytes(const Binary& binary) {
  const unsigned char* array = binary.getArray();
  // An empty binary returns a null array, so it is turned into an empty vector without reading
  // through the pointer.
  return array ? std::vector<unsigned char>(array, array + binary.getLength())
               : std::vector<unsigned char>();
}

TEST(Binary, CopiesTheBytes) {
  unsigned char source[] = {1, 2, 3};
  const ZEBBinary binary(3, source);
  // Changing the source after construction would show through if the binary had kept the pointer
  // instead of its own copy.
  source[0] = 9;
  EXPECT_EQ(Bytes(binary), (std::vector<unsigned char>{1, 2, 3}));
}

TEST(Binary, NegativeLengthOrNullBytesGiveEmpty) {
  const unsigned char source[] = {1, 2, 3};
  // A bad length or a null source does not throw; it gives the same state as length 0, with a null
  // array. The smallest int is included because negating it would overflow.
  for (const ZEBBinary& binary :
       {ZEBBinary(-1, source), ZEBBinary(3, nullptr), ZEBBinary(0, source),
        ZEBBinary(std::numeric_limits<int>::min(), source)}) {
    EXPECT_EQ(binary.getLength(), 0);
    EXPECT_EQ(binary.getArray(), nullptr);
  }
}

class BinaryResizeTest : public ::testing::Test {
 protected:
  static constexpr unsigned char kSource[] = {1, 2, 3};
  ZEBBinary binary_{3, kSource};
};

TEST_F(BinaryResizeTest, GrownBytesAreZeroEvenAfterAShrink) {
  ASSERT_EQ(binary_.Resize(5), S_OK);
  EXPECT_EQ(Bytes(binary_), (std::vector<unsigned char>{1, 2, 3, 0, 0}));
  // Shrinking to 1 may leave the old 2 and 3 in the storage behind the new end. Growing back to 3
  // must give zeros there, not those bytes.
  ASSERT_EQ(binary_.Resize(1), S_OK);
  ASSERT_EQ(binary_.Resize(3), S_OK);
  EXPECT_EQ(Bytes(binary_), (std::vector<unsigned char>{1, 0, 0}));
}

TEST_F(BinaryResizeTest, NegativeLengthRefusedAndUnchanged) {
  // The refusal must come before anything is changed, since the three bytes are expected to be
  // intact afterwards.
  EXPECT_EQ(binary_.Resize(-1), E_INVALIDARG);
  EXPECT_EQ(Bytes(binary_), (std::vector<unsigned char>{1, 2, 3}));
}

TEST_F(BinaryResizeTest, ZeroLengthEmpties) {
  ASSERT_EQ(binary_.Resize(0), S_OK);
  EXPECT_EQ(binary_.getLength(), 0);
  EXPECT_EQ(binary_.getArray(), nullptr);
}

// ---- ZEBDbBinary ----

const std::vector<unsigned char>& Pattern() {
  // Built once, on first use, and then shared by the tests. The returned reference stays valid
  // because the vector is static.
  static const std::vector<unsigned char> pattern = [] {
    std::vector<unsigned char> bytes(70000);
    // The bytes start 7, 38, 69. As 31 is odd, 256 neighbouring bytes are all different, so a copy
    // that starts a little off or drops a byte does not match.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    return bytes;
  }();
  return pattern;
}

std::vector<unsigned char> PatternPrefix(int length) {
  // The length must lie between 0 and the 70000 bytes of the pattern. The tests call this just for
  // rows that fit, so -1 does not get here.
  return std::vector<unsigned char>(Pattern().begin(), Pattern().begin() + length);
}

struct DbLengthRow {
  int length;
  bool fits;
};
std::ostream& operator<<(std::ostream& os, const DbLengthRow& row) {
  return os << row.length << (row.fits ? " fits" : " does not fit");
}

// Lengths around the 16-bit limit: a length that wrapped would pass as a short one.
class DbBinaryLengthTest : public ::testing::TestWithParam<DbLengthRow> {
 protected:
  static constexpr unsigned char kOld[] = {5, 6, 7};
  ZEBDbBinary binary_{3, kOld};
  const std::vector<unsigned char> old_{5, 6, 7};
};

TEST_P(DbBinaryLengthTest, Construct) {
  const ZEBDbBinary binary(GetParam().length, Pattern().data());
  // A constructor has no HRESULT to return, so a length that does not fit shows as an empty binary
  // rather than as a shortened one.
  EXPECT_EQ(Bytes(binary),
            GetParam().fits ? PatternPrefix(GetParam().length) : std::vector<unsigned char>());
}

TEST_P(DbBinaryLengthTest, Assign) {
  const HRESULT result = binary_.Assign(GetParam().length, Pattern().data());
  EXPECT_EQ(result, GetParam().fits ? S_OK : E_INVALIDARG);
  // Unlike the constructor, a refused Assign keeps the previous contents.
  EXPECT_EQ(Bytes(binary_), GetParam().fits ? PatternPrefix(GetParam().length) : old_);
}

TEST_P(DbBinaryLengthTest, Resize) {
  const HRESULT result = binary_.Resize(GetParam().length);
  EXPECT_EQ(result, GetParam().fits ? S_OK : E_INVALIDARG);
  if (GetParam().fits) {
    EXPECT_EQ(binary_.getLength(), GetParam().length);
  } else {
    // Comparing the bytes and not just the length shows that a refused Resize neither cut nor
    // cleared what was there.
    EXPECT_EQ(Bytes(binary_), old_);
  }
}

// 65535 is the largest length that fits. Cut to 16 bits, 65536 would become 0, 70000 would become
// 4464 and -1 would become 65535, each a valid length, so the range has to be checked on the full
// int.
INSTANTIATE_TEST_SUITE_P(Lengths, DbBinaryLengthTest,
                         ::testing::Values(DbLengthRow{-1, false}, DbLengthRow{0, true},
                                           DbLengthRow{1, true}, DbLengthRow{65535, true},
                                           DbLengthRow{65536, false}, DbLengthRow{70000, false}));

TEST(DbBinary, NullBytes) {
  EXPECT_EQ(ZEBDbBinary(5, nullptr).getLength(), 0);
  const unsigned char source[] = {1, 2};
  ZEBDbBinary binary(2, source);
  // Null bytes with a positive length are an error here and leave the old bytes, while the
  // constructor above answers the same input with an empty binary.
  EXPECT_EQ(binary.Assign(5, nullptr), E_INVALIDARG);
  EXPECT_EQ(Bytes(binary), (std::vector<unsigned char>{1, 2}));
  // With length 0 there is nothing to read, so null is accepted and empties the binary.
  EXPECT_EQ(binary.Assign(0, nullptr), S_OK);
  EXPECT_EQ(binary.getLength(), 0);
}

TEST(DbBinary, AssignFromItsOwnBytes) {
  const unsigned char source[] = {1, 2, 3, 4};
  ZEBDbBinary binary(4, source);
  // The source points into the binary's own storage, at the 2. Assign must copy these bytes before
  // it frees or overwrites that storage; the result is {2, 3}.
  ASSERT_EQ(binary.Assign(2, binary.getArray() + 1), S_OK);
  EXPECT_EQ(Bytes(binary), (std::vector<unsigned char>{2, 3}));
}

TEST(DbBinary, GrownBytesAreZeroEvenAfterAShrink) {
  const unsigned char source[] = {1, 2, 3};
  ZEBDbBinary binary(3, source);
  ASSERT_EQ(binary.Resize(1), S_OK);
  // Growing to 4 goes past the original three bytes, so both the part used before and the new part
  // must come out as zeros.
  ASSERT_EQ(binary.Resize(4), S_OK);
  EXPECT_EQ(Bytes(binary), (std::vector<unsigned char>{1, 0, 0, 0}));
}

}  // namespace
