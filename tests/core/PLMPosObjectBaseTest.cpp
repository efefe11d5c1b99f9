// The attribute value codec: byte strings as hexadecimal text, every attribute type read as text
// and written from text on a client-core entity, and the creation walk over named values.
#include "core/PLMPosObjectBase.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/AttributeText.h"
#include "core/QuorvaneKey.h"
#include "standin/ClientCoreHost.h"
#include "tests/core/CodecAccess.h"

namespace {

using quorvane::testing::CodecAccess;
using zeb::standin::AttributeSpec;
using zeb::standin::AttributeValues;
using zeb::standin::Bytes;
using zeb::standin::ClientCoreSession;
using zeb::standin::EntityKind;
using zeb::standin::RawValue;
using zeb::standin::Seconds;
using zeb::standin::Texts;
using zeb::standin::TypeSpec;

// A value the codec has no conversion for. The tables use it in two ways: as the type asked for on
// the text attribute V_text, and as the declared type of V_odd.
constexpr AttrTypes kUnknownCode = static_cast<AttrTypes>(6);

ZEBBinary BinaryOf(const Bytes& bytes) {
  return ZEBBinary(static_cast<int>(bytes.size()), bytes.data());
}

// Reads by index up to getLength(), so a binary of length 0 gives an empty Bytes without its array
// being looked at. The tables write that outcome as {}.
Bytes BytesOf(const ZEBBinary& binary) {
  Bytes bytes;
  for (int i = 0; i < binary.getLength(); ++i) bytes.push_back(binary[i]);
  return bytes;
}

// --- Byte strings and hexadecimal text, without a client core ---

struct HexCase {
  // The label becomes the last part of the test's name. GoogleTest wants such names unique within
  // one table and made of letters, digits and underscores, so a new case needs a label without
  // blanks or signs. The same holds for the other case structs below.
  const char* label;
  Bytes bytes;
  std::string text;
};

// GoogleTest finds this overload by the argument's type and uses it when it prints the parameter,
// so a failure shows the label and not a dump of the struct's memory.
void PrintTo(const HexCase& c, std::ostream* os) {
  *os << c.label;
}

// The values sit where a conversion tends to go wrong: 0x00 and 0x0A need their leading zero,
// giving "00" and "0A", and 0x7F and 0x80 lie on either side of the sign change of an 8-bit char.
// The last case uses each of the sixteen digits once.
const std::vector<HexCase> kHexCases = {
    {"EveryNibbleEdge", {0x00, 0x0A, 0x7F, 0x80, 0xFF}, "000A7F80FF"},
    {"OneByte", {0xC3}, "C3"},
    {"AllDigits", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, "0123456789ABCDEF"},
};

class HexText : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexText, BytesReadAsUpperCaseDigitsInByteOrder) {
  // Starting from a filled text shows that the digits replace what was there and are not appended
  // to it.
  ZEBUnicodeString text("stale");
  EXPECT_EQ(PLMPosObjectBase::BinaryToUnicode(BinaryOf(GetParam().bytes), text), S_OK);
  EXPECT_EQ(text.Str(), GetParam().text);
}

TEST_P(HexText, DigitsOfEitherCaseWriteTheSameBytes) {
  std::string lower = GetParam().text;
  // std::tolower is defined only for EOF and values that fit an unsigned char, hence the inner
  // cast. Digits come through unchanged, so "C3" becomes "c3" and "000A7F80FF" becomes
  // "000a7f80ff".
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& text : {GetParam().text, lower}) {
    // A new binary for each spelling, so the bytes of the upper-case pass cannot stand in for a
    // lower-case pass that wrote nothing.
    ZEBBinary bytes;
    EXPECT_EQ(PLMPosObjectBase::UnicodeToBinary(ZEBUnicodeString(text), bytes), S_OK) << text;
    EXPECT_EQ(BytesOf(bytes), GetParam().bytes) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Codec, HexText, ::testing::ValuesIn(kHexCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The two directions treat empty input differently. Here the caller's text is emptied along with
// S_FALSE, while an empty text given to UnicodeToBinary leaves the caller's bytes as they were.
// S_FALSE counts as success for SUCCEEDED(), so a caller who needs to tell the cases apart must
// compare the code itself.
TEST(HexTextEdges, EmptyByteStringReadsAsEmptyTextWithFalse) {
  ZEBUnicodeString text("stale");
  EXPECT_EQ(PLMPosObjectBase::BinaryToUnicode(ZEBBinary(), text), S_FALSE);
  EXPECT_TRUE(text.IsNull());
}

// Text to bytes from bytes given as 11 22 33: only the paired characters count, and each pair
// must be two hexadecimal digits. A text without a complete pair leaves the bytes as given; a
// pair of anything else gives E_INVALIDARG with no bytes at all.
struct DecodeCase {
  const char* label;
  std::string text;
  HRESULT result;
  Bytes after;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.label;
}

const Bytes kGivenBytes = {0x11, 0x22, 0x33};

const std::vector<DecodeCase> kDecodes = {
    {"UpperCase", "0AFF", S_OK, {0x0A, 0xFF}},
    {"LowerCase", "0aff", S_OK, {0x0A, 0xFF}},
    {"MixedCase", "aBcD", S_OK, {0xAB, 0xCD}},
    {"OneBytePerPairOverLongerBytes", "01", S_OK, {0x01}},
    {"OddDigitIgnored", "ABC", S_OK, {0xAB}},
    {"OddSignIgnored", "AB-", S_OK, {0xAB}},
    {"NonAsciiCharacterPairsItsBytes", "AB\u00e9", E_INVALIDARG, {}},
    {"Empty", "", S_FALSE, kGivenBytes},
    {"OneDigit", "A", S_FALSE, kGivenBytes},
    {"OneLetterBeyondF", "G", S_FALSE, kGivenBytes},
    {"OneBlank", " ", S_FALSE, kGivenBytes},
    {"OneNonAsciiCharacterIsABadPair", "\u00e9", E_INVALIDARG, {}},
    {"MinusSign", "-1", E_INVALIDARG, {}},
    {"PlusSign", "+F", E_INVALIDARG, {}},
    {"LeadingBlank", " A", E_INVALIDARG, {}},
    {"TrailingBlank", "A ", E_INVALIDARG, {}},
    {"LettersBeyondF", "GG", E_INVALIDARG, {}},
    {"LowerCaseLetterBeyondF", "0g", E_INVALIDARG, {}},
    {"DigitThenSign", "A-", E_INVALIDARG, {}},
    {"BadFirstOfTwoPairs", "zz00", E_INVALIDARG, {}},
    {"BadLastOfTwoPairs", "00zz", E_INVALIDARG, {}},
    {"HexPrefix", "0x1F", E_INVALIDARG, {}},
    {"BadPairBeforeOddDigit", "G0A", E_INVALIDARG, {}},
    {"NonAsciiCharacterInAPair", "\u00e90A", E_INVALIDARG, {}},
};

class HexDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(HexDecoding, GivesTheResultAndBytesOfTheTable) {
  const DecodeCase& c = GetParam();
  // Three bytes are given, more than a successful case produces, so "01" ending as the single byte
  // 01 shows that the length shrinks and no 22 33 is left behind.
  ZEBBinary bytes = BinaryOf(kGivenBytes);
  EXPECT_EQ(PLMPosObjectBase::UnicodeToBinary(ZEBUnicodeString(c.text), bytes), c.result);
  EXPECT_EQ(BytesOf(bytes), c.after);
}

INSTANTIATE_TEST_SUITE_P(Codec, HexDecoding, ::testing::ValuesIn(kDecodes),
                         [](const auto& info) { return std::string(info.param.label); });

// --- Attributes on a client-core entity ---

// One attribute of each known type code, one of a code the codec does not know, one
// multi-valued, and what creation writes.
TypeSpec CodecType() {
  TypeSpec type;
  type.name = "PLMPosTestCodecRef";
  type.package = "PLMPosBase";
  type.lateType = "PCCMemTestCodecRef";
  type.kind = EntityKind::Reference;
  // The boolean marks a multi-valued attribute; only V_tags has it set, and the creation table
  // relies on that for its refused write. V_nature carries a list of two texts, and the first of
  // them is what the table expects after a usage has been set through the entity.
  type.attributes = {
      {"V_text", ZEBAttrString, false, {}},
      {"V_count", ZEBAttrInteger, false, {}},
      {"V_bytes", ZEBAttrBinary, false, {}},
      {"V_ratio", ZEBAttrReal, false, {}},
      {"V_date", ZEBAttrDate, false, {}},
      {"V_flag", ZEBAttrBoolean, false, {}},
      {"V_odd", kUnknownCode, false, {}},
      {"V_tags", ZEBAttrString, true, {}},
      {"PLM_ExternalID", ZEBAttrString, false, {}},
      {"V_description", ZEBAttrString, false, {}},
      {"V_usage", ZEBAttrString, false, {}},
      {"V_nature", ZEBAttrString, false, {"Specification", "Definition"}},
  };
  return type;
}

// Gives each test its own session and entity, so values written by one case do not reach the next.
// Nothing is written on creation: an attribute has no value until the test gives it one. Tests
// prepare and check values through the session and use the codec only for the step under test, so
// a mistake made alike in reading and writing cannot hide itself.
class CodecWorld : public ::testing::Test {
 protected:
  CodecWorld() {
    // The type has to be declared first, since the entity is then created by that type's name.
    session.DeclareType(CodecType());
    entity = session.CreateReference("PLMPosTestCodecRef");
    specialized = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(entity);
  }

  // Gives nothing for an attribute without a value. That differs from an empty byte string, which
  // is a value: the write table expects Bytes{} for "A", not std::nullopt.
  std::optional<RawValue> Stored(const std::string& attribute) const {
    return session.Read(entity, attribute);
  }

  // The session comes before the two handles so that it is destroyed after them.
  ClientCoreSession session;
  ZEBBaseUnknown_var entity;
  ZEBVar<ZEBIPLMClientCoreSpecializedEntity> specialized;
};

// A value in both of its forms: reading the stored value gives the text, writing the text
// stores the value.
struct BothWaysCase {
  const char* label;
  const char* attribute;
  AttrTypes type;
  RawValue stored;
  std::string text;
};

void PrintTo(const BothWaysCase& c, std::ostream* os) {
  *os << c.label;
}

// Each stored value is spelled in the type its attribute holds, as in Seconds{100} for a date. The
// lowest integer is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int before
// the minus is applied. The date 4102444800 is above 2147483647, so a detour through a signed
// 32-bit number would change it, and -86400 is one day before the start of 1970.
const std::vector<BothWaysCase> kBothWays = {
    {"Text", "V_text", ZEBAttrString, std::string("Grüße, A1"), "Grüße, A1"},
    {"Integer", "V_count", ZEBAttrInteger, std::int32_t{-42}, "-42"},
    {"IntegerLowest", "V_count", ZEBAttrInteger, std::int32_t{-2147483647 - 1}, "-2147483648"},
    {"Binary", "V_bytes", ZEBAttrBinary, Bytes{0x00, 0x0A, 0x7F, 0x80, 0xFF}, "000A7F80FF"},
    {"Real", "V_ratio", ZEBAttrReal, 2.5, "2.5"},
    {"Date", "V_date", ZEBAttrDate, Seconds{100}, "100"},
    {"DateBeyond32Bits", "V_date", ZEBAttrDate, Seconds{4102444800}, "4102444800"},
    {"DateBefore1970", "V_date", ZEBAttrDate, Seconds{-86400}, "-86400"},
    {"BooleanTrue", "V_flag", ZEBAttrBoolean, true, "TRUE"},
    {"BooleanFalse", "V_flag", ZEBAttrBoolean, false, "FALSE"},
};

// The fixture already is a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class BothWays : public CodecWorld, public ::testing::WithParamInterface<BothWaysCase> {};

TEST_P(BothWays, StoredValueReadsAsItsText) {
  const BothWaysCase& c = GetParam();
  session.Write(entity, c.attribute, c.stored);
  ZEBPLMClientCoreAttrMgr manager(specialized.Get(), Quorvane_Key);
  ZEBUnicodeString text("stale");
  EXPECT_EQ(quorvane::ReadAttributeAsText(manager, c.attribute, text, c.type), S_OK);
  EXPECT_EQ(text.Str(), c.text);
}

// The stored value is read while the manager is still alive, so the write must have reached the
// entity by the time ModifyAttribute returns.
TEST_P(BothWays, TextWritesTheStoredValue) {
  const BothWaysCase& c = GetParam();
  ZEBPLMClientCoreAttrMgr manager(specialized.Get(), Quorvane_Key);
  EXPECT_EQ(CodecAccess::ModifyAttribute(manager, c.attribute, ZEBUnicodeString(c.text), c.type),
            S_OK);
  EXPECT_EQ(Stored(c.attribute), std::optional<RawValue>(c.stored));
}

INSTANTIATE_TEST_SUITE_P(Codec, BothWays, ::testing::ValuesIn(kBothWays),
                         [](const auto& info) { return std::string(info.param.label); });

// Texts that a stored value reads as, where the way back does not give the same text.
struct ReadCase {
  const char* label;
  const char* attribute;
  AttrTypes type;
  RawValue stored;
  std::string text;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.label;
}

// The texts match what printf's %g gives with its default of six significant digits. 1234567 has
// exponent 6, too large for plain notation at that precision, and rounds to 1.23457e+06;
// 0.00001234 has exponent -5, below the limit of -4, and becomes 1.234e-05. Writing "3.14159" back
// would store a different number, which is why these cases are read only.
const std::vector<ReadCase> kReads = {
    {"RealKeepsSixSignificantDigits", "V_ratio", ZEBAttrReal, 3.14159265358979, "3.14159"},
    {"LargeRealInExponentForm", "V_ratio", ZEBAttrReal, 1234567.0, "1.23457e+06"},
    {"SmallRealInExponentForm", "V_ratio", ZEBAttrReal, 0.00001234, "1.234e-05"},
};

class ReadOnly : public CodecWorld, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadOnly, StoredValueReadsAsText) {
  const ReadCase& c = GetParam();
  session.Write(entity, c.attribute, c.stored);
  ZEBPLMClientCoreAttrMgr manager(specialized.Get(), Quorvane_Key);
  ZEBUnicodeString text;
  EXPECT_EQ(quorvane::ReadAttributeAsText(manager, c.attribute, text, c.type), S_OK);
  EXPECT_EQ(text.Str(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Codec, ReadOnly, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.label); });

// Reads that fail. A typed read that fails (the attribute holds a value of another type) still
// gives the text of zero for numbers, dates and booleans; everything else leaves the text.
struct ReadFailureCase {
  const char* label;
  const char* attribute;
  AttrTypes type;
  std::optional<RawValue> stored;
  std::optional<std::string> text;  // nothing: the caller's text stays
};

void PrintTo(const ReadFailureCase& c, std::ostream* os) {
  *os << c.label;
}

// A missing value and a value of the wrong type both give E_FAIL but treat the text differently.
// V_count without a value leaves the caller's text, while V_text holding "abc" and read as an
// integer replaces it with "0". The text alone therefore does not tell a failed read from a stored
// zero or FALSE; callers have to look at the result.
const std::vector<ReadFailureCase> kReadFailures = {
    {"UnvaluatedText", "V_text", ZEBAttrString, std::nullopt, std::nullopt},
    {"UnvaluatedInteger", "V_count", ZEBAttrInteger, std::nullopt, std::nullopt},
    {"UnvaluatedBoolean", "V_flag", ZEBAttrBoolean, std::nullopt, std::nullopt},
    {"UnknownTypeCode", "V_text", kUnknownCode, std::string("abc"), std::nullopt},
    {"AttributeOfUnknownCode", "V_odd", kUnknownCode, std::nullopt, std::nullopt},
    {"TextReadAsInteger", "V_text", ZEBAttrInteger, std::string("abc"), "0"},
    {"TextReadAsReal", "V_text", ZEBAttrReal, std::string("abc"), "0"},
    {"TextReadAsDate", "V_text", ZEBAttrDate, std::string("abc"), "0"},
    {"TextReadAsBoolean", "V_text", ZEBAttrBoolean, std::string("abc"), "FALSE"},
    {"TextReadAsBinary", "V_text", ZEBAttrBinary, std::string("abc"), std::nullopt},
};

class ReadFailure : public CodecWorld, public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(ReadFailure, GivesFailAndTheTextOfTheTable) {
  const ReadFailureCase& c = GetParam();
  // Without a stored value the write is skipped, which leaves the attribute unvaluated as the
  // first cases need it.
  if (c.stored) session.Write(entity, c.attribute, *c.stored);
  ZEBPLMClientCoreAttrMgr manager(specialized.Get(), Quorvane_Key);
  ZEBUnicodeString text("caller's text");
  EXPECT_EQ(quorvane::ReadAttributeAsText(manager, c.attribute, text, c.type), E_FAIL);
  // The fallback must be the same text as the one put in above, since an absent expectation means
  // that the caller's text was left alone.
  EXPECT_EQ(text.Str(), c.text.value_or("caller's text"));
}

INSTANTIATE_TEST_SUITE_P(Codec, ReadFailure, ::testing::ValuesIn(kReadFailures),
                         [](const auto& info) { return std::string(info.param.label); });

// Writes from text, each over a value it must change (or keep, when the write fails).
struct WriteCase {
  const char* label;
  const char* attribute;
  AttrTypes type;
  RawValue before;
  std::string text;
  HRESULT result;
  RawValue after;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.label;
}

// Where a write succeeds, the value before differs from the one after, so a write that did nothing
// would show. For bytes the codec goes by the conversion's result: "A" gives S_FALSE and stores an
// empty byte string, losing the old 11, while "GG" gives E_INVALIDARG, which becomes E_FAIL and
// keeps 11. For booleans "TRUE" stores true; "true", "yes" and the empty text store false and
// still give S_OK. The integer 99999999999 is refused, not cut down to 32 bits.
const std::vector<WriteCase> kWrites = {
    {"LowerCaseHex", "V_bytes", ZEBAttrBinary, Bytes{0x11}, "000a7f80ff", S_OK,
     Bytes{0x00, 0x0A, 0x7F, 0x80, 0xFF}},
    {"HexWithOddTail", "V_bytes", ZEBAttrBinary, Bytes{0x11}, "ABC", S_OK, Bytes{0xAB}},
    // Without a complete pair the attribute holds an empty byte string: valuated, no bytes.
    {"OneHexDigitWritesNoBytes", "V_bytes", ZEBAttrBinary, Bytes{0x11}, "A", S_OK, Bytes{}},
    {"OneOtherCharacterWritesNoBytes", "V_bytes", ZEBAttrBinary, Bytes{0x11}, "-", S_OK, Bytes{}},
    {"HexPairOfNoDigits", "V_bytes", ZEBAttrBinary, Bytes{0x11}, "GG", E_FAIL, Bytes{0x11}},
    {"HexSignedNumber", "V_bytes", ZEBAttrBinary, Bytes{0x11}, "-1", E_FAIL, Bytes{0x11}},
    {"HexBadSecondPair", "V_bytes", ZEBAttrBinary, Bytes{0x11}, "00zz", E_FAIL, Bytes{0x11}},
    {"BooleanFromTRUE", "V_flag", ZEBAttrBoolean, false, "TRUE", S_OK, true},
    {"BooleanFromFALSE", "V_flag", ZEBAttrBoolean, true, "FALSE", S_OK, false},
    {"BooleanFromEmpty", "V_flag", ZEBAttrBoolean, true, "", S_OK, false},
    {"BooleanFromLowerCase", "V_flag", ZEBAttrBoolean, true, "true", S_OK, false},
    {"BooleanFromYes", "V_flag", ZEBAttrBoolean, true, "yes", S_OK, false},
    {"Integer", "V_count", ZEBAttrInteger, std::int32_t{7}, "12", S_OK, std::int32_t{12}},
    {"IntegerAfterLetter", "V_count", ZEBAttrInteger, std::int32_t{7}, "x12", E_FAIL,
     std::int32_t{7}},
    {"IntegerOutOfRange", "V_count", ZEBAttrInteger, std::int32_t{7}, "99999999999", E_FAIL,
     std::int32_t{7}},
    {"RealInExponentForm", "V_ratio", ZEBAttrReal, 1.0, "1e3", S_OK, 1000.0},
    {"RealFromWord", "V_ratio", ZEBAttrReal, 1.0, "many", E_FAIL, 1.0},
    {"DateFromWord", "V_date", ZEBAttrDate, Seconds{5}, "soon", E_FAIL, Seconds{5}},
    {"UnknownTypeCode", "V_text", kUnknownCode, std::string("old"), "new", E_FAIL,
     std::string("old")},
};

class WriteFromText : public CodecWorld, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteFromText, StoresTheValueOrKeepsTheOldOne) {
  const WriteCase& c = GetParam();
  session.Write(entity, c.attribute, c.before);
  ZEBPLMClientCoreAttrMgr manager(specialized.Get(), Quorvane_Key);
  EXPECT_EQ(CodecAccess::ModifyAttribute(manager, c.attribute, ZEBUnicodeString(c.text), c.type),
            c.result);
  EXPECT_EQ(Stored(c.attribute), std::optional<RawValue>(c.after));
}

INSTANTIATE_TEST_SUITE_P(Codec, WriteFromText, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.label); });

// --- Named values on a new entity ---

using Names = std::vector<const char*>;
using Expected = std::vector<std::pair<const char*, std::optional<RawValue>>>;

// Names and values travel as two separate lists of different string types and are matched by
// position, so the order here must be that of ValueList.
ZEBListValZEBString NameList(const Names& names) {
  ZEBListValZEBString list;
  for (const char* name : names) list.Append(ZEBString(name));
  return list;
}

// A "" in the table becomes an empty text in the list, which the walk takes as an order to clear
// the attribute, not to store an empty string.
ZEBListValZEBUnicodeString ValueList(const Names& values) {
  ZEBListValZEBUnicodeString list;
  for (const char* value : values) list.Append(ZEBUnicodeString(value));
  return list;
}

// The difference shows only for "V_usage". The creation walk with "Design" stores the usage and
// also leaves "Specification" in V_nature, although no name asked for that. The plain walk hands
// the name to the manager, where in this setup "Old" stays and V_nature remains without a value,
// and then goes on to the next name.
enum class Walk { Creation, Plain };  // SET_CREATION_ATTRIBUTES, or "V_usage" as any name

// "before" is written ahead of the walk, and "after" lists the attributes to check, with
// std::nullopt for one that must have no value. An attribute that is missing from "after" is not
// checked.
struct CreationCase {
  const char* label;
  Walk walk;
  AttributeValues before;
  Names names;
  Names values;
  HRESULT result;
  Expected after;
};

void PrintTo(const CreationCase& c, std::ostream* os) {
  *os << c.label;
}

// S_OK means that the walk was made, not that each value was stored. With "x12" for V_count, "GG"
// for V_bytes and "t" for V_text, the first two keep 7 and 11, the third is written, and the
// result is still S_OK. The multi-valued V_tags refuses the single text "c" but is cleared by an
// empty one. The lengths are the exception: two names with one value give E_INVALIDARG before the
// first write, so even PLM_ExternalID, which has its value, keeps "old".
const std::vector<CreationCase> kCreations = {
    {"IdentifierSetAndEmptyValueClears",
     Walk::Creation,
     {{"V_description", std::string("old")}},
     {"PLM_ExternalID", "V_description"},
     {"A1", ""},
     S_OK,
     {{"PLM_ExternalID", std::string("A1")}, {"V_description", std::nullopt}}},
    {"ValuesConvertByAttributeType",
     Walk::Creation,
     {},
     {"V_count", "V_flag", "V_bytes", "V_date"},
     {"12", "TRUE", "0a", "100"},
     S_OK,
     {{"V_count", std::int32_t{12}},
      {"V_flag", true},
      {"V_bytes", Bytes{0x0A}},
      {"V_date", Seconds{100}}}},
    {"UsageGoesThroughTheEntity",
     Walk::Creation,
     {},
     {"V_usage"},
     {"Design"},
     S_OK,
     {{"V_usage", std::string("Design")}, {"V_nature", std::string("Specification")}}},
    {"PlainWalkLeavesUsageToTheManager",
     Walk::Plain,
     {{"V_usage", std::string("Old")}},
     {"V_usage", "PLM_ExternalID"},
     {"Design", "A1"},
     S_OK,
     {{"V_usage", std::string("Old")},
      {"V_nature", std::nullopt},
      {"PLM_ExternalID", std::string("A1")}}},
    {"UndeclaredNameIsSkipped",
     Walk::Creation,
     {},
     {"V_nowhere", "PLM_ExternalID"},
     {"x", "B2"},
     S_OK,
     {{"PLM_ExternalID", std::string("B2")}}},
    {"FailedConversionIsSkipped",
     Walk::Creation,
     {{"V_count", std::int32_t{7}}, {"V_bytes", Bytes{0x11}}},
     {"V_count", "V_bytes", "V_text"},
     {"x12", "GG", "t"},
     S_OK,
     {{"V_count", std::int32_t{7}}, {"V_bytes", Bytes{0x11}}, {"V_text", std::string("t")}}},
    {"RefusedMultiValuedWriteDoesNotStopTheWalk",
     Walk::Creation,
     {{"V_tags", Texts{"a", "b"}}, {"V_description", std::string("d1")}},
     {"V_tags", "V_description"},
     {"c", "d2"},
     S_OK,
     {{"V_tags", Texts{"a", "b"}}, {"V_description", std::string("d2")}}},
    {"EmptyValueClearsMultiValued",
     Walk::Creation,
     {{"V_tags", Texts{"a", "b"}}},
     {"V_tags"},
     {""},
     S_OK,
     {{"V_tags", std::nullopt}}},
    {"ExtraValuesAreIgnored",
     Walk::Creation,
     {},
     {"PLM_ExternalID"},
     {"A1", "spare"},
     S_OK,
     {{"PLM_ExternalID", std::string("A1")}}},
    {"FewerValuesThanNamesWritesNothing",
     Walk::Creation,
     {{"PLM_ExternalID", std::string("old")}},
     {"PLM_ExternalID", "V_description"},
     {"A1"},
     E_INVALIDARG,
     {{"PLM_ExternalID", std::string("old")}, {"V_description", std::nullopt}}},
    {"FewerValuesThanNamesPlainWalk",
     Walk::Plain,
     {{"PLM_ExternalID", std::string("old")}},
     {"PLM_ExternalID", "V_description"},
     {"A1"},
     E_INVALIDARG,
     {{"PLM_ExternalID", std::string("old")}, {"V_description", std::nullopt}}},
};

class Creation : public CodecWorld, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(Creation, AppliesNamedValues) {
  const CreationCase& c = GetParam();
  // Written through the session, so the starting values do not depend on the codec and
  // multi-valued ones can be set at all.
  for (const auto& [attribute, value] : c.before) session.Write(entity, attribute, value);
  const ZEBListValZEBString names = NameList(c.names);
  const ZEBListValZEBUnicodeString values = ValueList(c.values);
  // Both ways get the same lists. SET_CREATION_ATTRIBUTES is the creation walk, and the false
  // passed to ApplyAttributeValues selects the plain one.
  const HRESULT result =
      c.walk == Walk::Creation
          ? PLMPosObjectBase::SET_CREATION_ATTRIBUTES(specialized.Get(), names, values)
          : quorvane::ApplyAttributeValues(specialized.Get(), names, values, false);
  EXPECT_EQ(result, c.result);
  for (const auto& [attribute, value] : c.after) {
    EXPECT_EQ(Stored(attribute), value) << attribute;
  }
}

INSTANTIATE_TEST_SUITE_P(Codec, Creation, ::testing::ValuesIn(kCreations),
                         [](const auto& info) { return std::string(info.param.label); });

// A creation's braced list walks as the lists do: an empty value clears, texts convert by type,
// an undeclared name and a failed conversion are skipped, and "V_usage" is a name like any other.
TEST_F(CodecWorld, BracedListAppliesAsTheLists) {
  // These three start with a value so that the outcome is visible: one must be cleared, one must
  // survive the failed conversion of "GG", and one must keep "Old" under the plain treatment of
  // "V_usage".
  session.Write(entity, "V_description", std::string("old"));
  session.Write(entity, "V_bytes", Bytes{0x11});
  session.Write(entity, "V_usage", std::string("Old"));
  const ZEBUnicodeString empty;
  const ZEBUnicodeString count = "12";
  const ZEBUnicodeString nowhere = "x";
  const ZEBUnicodeString bytes = "GG";
  const ZEBUnicodeString usage = "Design";
  const ZEBUnicodeString id = "A1";
  // Each name stands beside its value here, so the two cannot differ in number as the separate
  // lists can. The skipped names lie between good ones, and PLM_ExternalID comes last to show that
  // the walk reached the end.
  EXPECT_EQ(quorvane::ApplyAttributeValues(specialized.Get(), {{"V_description", empty},
                                                               {"V_count", count},
                                                               {"V_nowhere", nowhere},
                                                               {"V_bytes", bytes},
                                                               {"V_usage", usage},
                                                               {"PLM_ExternalID", id}}),
            S_OK);
  EXPECT_EQ(Stored("V_description"), std::nullopt);
  EXPECT_EQ(Stored("V_count"), RawValue(std::int32_t{12}));
  EXPECT_EQ(Stored("V_bytes"), RawValue(Bytes{0x11}));
  EXPECT_EQ(Stored("V_usage"), RawValue(std::string("Old")));
  EXPECT_EQ(Stored("PLM_ExternalID"), RawValue(std::string("A1")));
  // A missing entity is an error of the whole call, unlike a name that cannot be applied, which is
  // passed over with S_OK.
  EXPECT_EQ(quorvane::ApplyAttributeValues(nullptr, {{"PLM_ExternalID", id}}), E_INVALIDARG);
}

// One name and one value match in number, so E_INVALIDARG can come only from the null entity and
// not from the check of the lengths. Both entry points must answer alike.
TEST(CreationWithoutEntity, NullEntityIsAnInvalidArgument) {
  const ZEBListValZEBString names = NameList({"PLM_ExternalID"});
  const ZEBListValZEBUnicodeString values = ValueList({"A1"});
  EXPECT_EQ(PLMPosObjectBase::SET_CREATION_ATTRIBUTES(nullptr, names, values), E_INVALIDARG);
  EXPECT_EQ(quorvane::ApplyAttributeValues(nullptr, names, values, false), E_INVALIDARG);
}

}  // namespace
