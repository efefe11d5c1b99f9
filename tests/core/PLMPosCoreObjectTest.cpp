// The extension base: attribute access as text on a real extension object, what each failure
// of the way to the entity gives, yes/no flags, the kind views, and the metaclasses of the
// library's eight extension classes.
//
// A test extension derived from PLMPosCoreObject answers ITestCoreAccess, whose operations call
// the base's members. It is bound to the late types of the entities declared here: references,
// instances and connections of a package the library's key opens, a reference of a package it
// does not open, a plain component without a specialized-entity view, and a fake entity whose
// core entity fails on the way to the PLM type.
#include "core/PLMPosCoreObject.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ZEBComponentRuntime.h"
#include "platform/ZEBPLMClientCore.h"
#include "platform/ZEBPLMTypes.h"
#include "standin/ClientCoreHost.h"
#include "standin/RuntimeInternal.h"
#include "standin/ZEBComponent.h"
#include "registration/QuorvaneClasses.h"
#include "registration/TieAdapter.h"
#include "tests/support/LiveObjectCheck.h"

namespace {

using quorvane::testing::ExpectReleasesEverything;
using zeb::standin::AttributeSpec;
using zeb::standin::Bytes;
using zeb::standin::ClientCoreSession;
using zeb::standin::EntityKind;
using zeb::standin::EntityRole;
using zeb::standin::RawValue;
using zeb::standin::Seconds;
using zeb::standin::Texts;

// ---- the test interface and extension ----

// clang-format off
#define ITestCoreAccess_OPERATIONS(X) \
  X(GetID, (ZEBUnicodeString& oID), (oID)) \
  X(GetDescription, (ZEBUnicodeString& oText), (oText)) \
  X(SetDescription, (const ZEBUnicodeString& iText), (iText)) \
  X(GetAttributeString, (const ZEBString& iName, ZEBUnicodeString& oText), (iName, oText)) \
  X(SetAttributeString, (const ZEBString& iName, const ZEBUnicodeString& iText), (iName, iText)) \
  X(ReadAuthorizedValue, (const ZEBString& iName, ZEBUnicodeString& oText), (iName, oText)) \
  X(WriteAuthorizedValue, (const ZEBString& iName, const ZEBUnicodeString& iText), (iName, iText)) \
  X(ReferenceFacet, (ZEBIPLMClientCoreReference*& oFacet), (oFacet)) \
  X(InstanceFacet, (ZEBIPLMClientCoreInstance*& oFacet), (oFacet)) \
  X(ConnectionFacet, (ZEBIPLMClientCoreConnection*& oFacet), (oFacet))
// clang-format on

const IID IID_ITestCoreAccess = {
    0x3b7e91d2, 0x6c05, 0x4e8a, {0x9f, 0x13, 0x2d, 0x44, 0xa0, 0x5e, 0x71, 0xc8}};

// The operations come from the X-macro list above, expanded here as pure virtuals. An operation
// added to the list also needs a member of that name and signature in CoreAccess or its base,
// because the bound extension class has to supply it.
class ITestCoreAccess : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ITestCoreAccess)
 public:
  ITestCoreAccess_OPERATIONS(ZEB_PURE_OPERATION)
};
ZEB_DEFINE_INTERFACE(ITestCoreAccess)

// The base's members for ITestCoreAccess; the kind views come back through out parameters.
class CoreAccess : public PLMPosCoreObject {
 public:
  // The base returns the view as a pointer, possibly null, while an interface operation returns an
  // HRESULT. The result is S_OK even when there is no view, so a caller has to look at the
  // pointer. The caller also takes over the view, and ExpectFacet attaches it for that reason.
  HRESULT ReferenceFacet(ZEBIPLMClientCoreReference*& oFacet) {
    oFacet = GetReferenceFacet();
    return S_OK;
  }
  HRESULT InstanceFacet(ZEBIPLMClientCoreInstance*& oFacet) {
    oFacet = GetInstanceFacet();
    return S_OK;
  }
  HRESULT ConnectionFacet(ZEBIPLMClientCoreConnection*& oFacet) {
    oFacet = GetConnectionFacet();
    return S_OK;
  }
};

// The test extension of one late type: its own metaclass and object factory.
template <const char* kLateType>
class CoreAccessExtension final : public CoreAccess {
 public:
  // Each instantiation has its own static, so each late type gets one metaclass, retrieved on the
  // first call and reused after that. The late type is part of the class name, as in
  // "CoreAccessExtension for TestCoreFakeEntity", which keeps the six metaclasses apart.
  static const ZEBMetaClass* ClassMetaObject() noexcept {
    static const ZEBMetaClass* const meta =
        fct_RetrieveMetaObject(("CoreAccessExtension for " + std::string(kLateType)).c_str(),
                               TypeOfClass_DataExtension, nullptr, kLateType, "Tests", 32);
    return meta;
  }
  static ZEBBaseUnknown* CreateObject() noexcept { return new CoreAccessExtension; }
  // The virtual answer is the same object that BindCoreAccess registers, so an extension reached
  // through a base pointer still reports the metaclass of its own late type.
  const ZEBMetaClass* GetMetaObject() const override { return ClassMetaObject(); }
};

// Supplies TIE_ITestCoreAccess, which BindCoreAccess instantiates over each extension class, so it
// has to stand before that function.
QUORVANE_DEFINE_TIE(ITestCoreAccess)

template <const char* kLateType>
ZEBFillDictionary BindCoreAccess() {
  using Extension = CoreAccessExtension<kLateType>;
  // One dictionary entry joins three things: the extension's metaclass, which carries the late
  // type, the interface being asked for, and the factory of the tie that answers it. Access relies
  // on this entry when it casts an entity to ITestCoreAccess.
  return ZEBFillDictionary(Extension::ClassMetaObject(), ITestCoreAccess::MetaObject(),
                           &quorvane::TieFactory<TIE_ITestCoreAccess<Extension>>, nullptr,
                           ZEB_DICTIONARY_REVISION);
}

// These are named arrays because a string literal cannot be a template argument. The same
// constants name the late types in the DeclareType calls and in PrincipalMeta, so the entities and
// the bindings cannot drift apart.
constexpr char kOpenRef[] = "PCCMemTestCoreOpenRef";
constexpr char kOpenInst[] = "PCCMemTestCoreOpenInst";
constexpr char kOpenCnx[] = "PCCMemTestCoreOpenCnx";
constexpr char kLockedRef[] = "PCCMemTestCoreLockedRef";
constexpr char kPlain[] = "TestCorePlainComponent";
constexpr char kFake[] = "TestCoreFakeEntity";

// Nothing reads this array. It exists for what constructing its elements does during static
// initialization, before the tests run. A new late type needs an element here, or the cast in
// Access finds no extension for it.
[[maybe_unused]] const ZEBFillDictionary kBindings[] = {
    BindCoreAccess<kOpenRef>(),   BindCoreAccess<kOpenInst>(), BindCoreAccess<kOpenCnx>(),
    BindCoreAccess<kLockedRef>(), BindCoreAccess<kPlain>(),    BindCoreAccess<kFake>()};

// Class name and late type are the same string here. For kPlain and kFake that string is also the
// late type of a binding above, which is how a component made by hand gets the test extension.
const ZEBMetaClass* PrincipalMeta(const char* lateType) {
  return fct_RetrieveMetaObject(lateType, TypeOfClass_Implementation, nullptr, lateType, "Tests",
                                ZEB_METACLASS_REVISION);
}

// A component that is no client-core entity.
class PlainComponent final : public ZEBComponentImpl<> {
 public:
  PlainComponent() : ZEBComponentImpl(PrincipalMeta(kPlain)) {}
};

// What a fake entity's way to the PLM type gives, for the failures the embedded client core
// cannot produce.
enum class FakeAnswer {
  NoCoreEntity,        // GetCoreEntity succeeds with none
  TypeFails,           // GetEntityType fails
  NoType,              // GetEntityType succeeds (S_FALSE) with none
  TypeWithoutPLMType,  // the type answers no ZEBPLMType
  PLMTypeClaimed,      // the type claims ZEBPLMType (S_FALSE) but gives none
};

// The type that FakeCore hands out. With claimsPLMType false it simply has no ZEBPLMType; with
// true it reports success for that interface but gives a null pointer.
class FakeType final : public ZEBComponentImpl<ZEBIAdpType> {
 public:
  explicit FakeType(bool claimsPLMType)
      : ZEBComponentImpl(PrincipalMeta("TestCoreFakeType")), claimsPLMType_(claimsPLMType) {}
  HRESULT QueryInterface(const IID& iid, void** oPointer) override {
    // Only the question for ZEBPLMType is intercepted; the base answers the others, so the object
    // still works as a ZEBIAdpType. S_FALSE is a success code, so a caller that tests only for
    // failure would go on with the null pointer set here.
    if (claimsPLMType_ && oPointer && iid == IID_ZEBPLMType) {
      *oPointer = nullptr;
      return S_FALSE;
    }
    return ZEBComponentImpl::QueryInterface(iid, oPointer);
  }
  HRESULT GetTypeName(ZEBString& oName) override {
    oName = "TestCoreFakeType";
    return S_OK;
  }

 private:
  bool claimsPLMType_;
};

// The second step of a fake entity's path: FakeEntity gives this core entity, which then gives a
// type, gives none or fails, depending on the answer it was built with.
class FakeCore final : public ZEBComponentImpl<ZEBIPLMClientCoreEntity> {
 public:
  explicit FakeCore(FakeAnswer answer)
      : ZEBComponentImpl(PrincipalMeta("TestCoreFakeCore")), answer_(answer) {}
  HRESULT GetEntityType(ZEBIAdpType*& oType) override {
    // The out parameter is cleared before the choice, so the failing and the empty answers both
    // leave a null type and never a stale pointer.
    oType = nullptr;
    switch (answer_) {
      case FakeAnswer::TypeFails:
        return E_ZEB_ENTITY_DELETED;
      case FakeAnswer::TypeWithoutPLMType:
      // Both answers succeed here and differ only later, when the FakeType is asked for
      // ZEBPLMType: one has no such interface, the other claims it with S_FALSE and a null
      // pointer.
      case FakeAnswer::PLMTypeClaimed:
        if (auto* type = new FakeType(answer_ == FakeAnswer::PLMTypeClaimed)) {
          oType = type->As<ZEBIAdpType>();
          return S_OK;
        }
        return E_OUTOFMEMORY;
      // NoType ends here. NoCoreEntity would too, but FakeEntity::GetCoreEntity returns before it
      // builds a FakeCore for that answer.
      default:
        return S_FALSE;
    }
  }
  HRESULT SetUsage(const ZEBUnicodeString&, const ZEBUnicodeString&,
                   const ZEBPLMClientCoreAuthorizedValue&) override {
    // The tests that use a fake expect no usage to be set through it, and kFacets has no fake row
    // that would need GetSpecializedEntity. Both operations are present because the interface
    // requires them.
    return E_NOTIMPL;
  }
  HRESULT GetSpecializedEntity(ZEBIPLMClientCoreSpecializedEntity*& oEntity) override {
    oEntity = nullptr;
    return E_NOTIMPL;
  }

 private:
  FakeAnswer answer_;
};

// The entry point of the fake path, bound to the test extension through kFake. It passes its
// answer on to the FakeCore it makes and counts how often the core entity is asked for.
class FakeEntity final : public ZEBComponentImpl<ZEBIPLMClientCoreSpecializedEntity> {
 public:
  explicit FakeEntity(FakeAnswer answer)
      : ZEBComponentImpl(PrincipalMeta(kFake)), answer_(answer) {}
  HRESULT GetCoreEntity(const ZEBUnicodeString&, ZEBIPLMClientCoreEntity*& oCore) override {
    // Counted before the answer is chosen, so a lookup that ends with no core entity counts as
    // well. The NoCoreEntity row of the failure table depends on that.
    ++coreLookups;
    oCore = nullptr;
    // Success with a null pointer: the caller has to test the pointer too, not just the result.
    if (answer_ == FakeAnswer::NoCoreEntity) return S_OK;
    auto* core = new FakeCore(answer_);
    if (!core) return E_OUTOFMEMORY;
    oCore = core->As<ZEBIPLMClientCoreEntity>();
    return S_OK;
  }
  HRESULT GetView(const IID& iid, void** oView) override {
    // Views are looked up on the principal object, so a view request gets the same answer as
    // asking the component itself.
    return Principal()->QueryInterface(iid, oView);
  }

  // Read by CoreFailure to tell which accesses go by way of the core entity; it is never reset, so
  // the test compares differences.
  int coreLookups = 0;

 private:
  FakeAnswer answer_;
};

// ---- the world: a session with the test types ----

constexpr AttrTypes kUnknownCode = static_cast<AttrTypes>(6);

// Each entry gives the name, the type code, whether the attribute is multi-valued, and its
// authorized values. V_names is the only multi-valued one and V_level the only one with authorized
// values. V_nowhere must stay absent, because the tests use it as the undeclared attribute. V_id
// and V_description are not listed, although the tests read and write them on these entities.
std::vector<AttributeSpec> OpenAttributes() {
  return {{"V_text", ZEBAttrString, false, {}},
          {"V_count", ZEBAttrInteger, false, {}},
          {"V_bytes", ZEBAttrBinary, false, {}},
          {"V_ratio", ZEBAttrReal, false, {}},
          {"V_when", ZEBAttrDate, false, {}},
          {"V_flag", ZEBAttrBoolean, false, {}},
          {"V_names", ZEBAttrString, true, {}},
          {"V_level", ZEBAttrString, false, {"Low", "High", "Undefined"}},
          {"V_odd", kUnknownCode, false, {}}};
}

// The parameter tables are built before any fixture exists, so their rows cannot hold entities.
// They name a subject instead, and CoreWorld::Of turns it into a component once the test runs.
enum class Subject { OpenReference, OpenInstance, OpenConnection, Locked, Plain, Fake };

// GoogleTest builds a new fixture for each test, so values written to an entity in one test do not
// reach the next. Members are destroyed in reverse order of declaration: session_ comes first so
// that it outlives the handles to its entities.
class CoreWorld : public ::testing::Test {
 protected:
  CoreWorld() {
    // CreateInstance below is given no type name. The reference type declared next names this one
    // in its eighth field, so the two strings have to match.
    session_.DeclareType({"TestCoreOpenInst",
                          "PLMPosBase",
                          kOpenInst,
                          EntityKind::Instance,
                          EntityRole::Plain,
                          "PLMCoreInstance",
                          {},
                          "",
                          {}});
    session_.DeclareType({"TestCoreOpenRef",
                          "PLMPosBase",
                          kOpenRef,
                          EntityKind::Reference,
                          EntityRole::Plain,
                          "PLMCoreReference",
                          OpenAttributes(),
                          "TestCoreOpenInst",
                          {}});
    session_.DeclareType({"TestCoreOpenCnx",
                          "PLMPosBase",
                          kOpenCnx,
                          EntityKind::Connection,
                          EntityRole::Plain,
                          "PLMCoreConnection",
                          {},
                          "",
                          {}});
    // The package is what sets this type apart for the tests: the library's key does not open it.
    // The session itself can still write and read its entities, which lets the tests store a value
    // and check that the library left it alone.
    session_.DeclareType({"TestCoreLockedRef",
                          "TestLockedPackage",
                          kLockedRef,
                          EntityKind::Reference,
                          EntityRole::Plain,
                          "PLMCoreReference",
                          {},
                          "",
                          {}});
    reference_ = session_.CreateReference("TestCoreOpenRef");
    // A second reference is created for the other end, so the instance does not link reference_ to
    // itself.
    instance_ = session_.CreateInstance(reference_, session_.CreateReference("TestCoreOpenRef"));
    connection_ = session_.CreateConnection(reference_, "TestCoreOpenCnx");
    locked_ = session_.CreateReference("TestCoreLockedRef");
    plain_ = ZEBBaseUnknown_var::Attach((new PlainComponent)->Principal());
  }

  // The component of a subject; a fake is made anew, and fake_ points at it.
  ZEBBaseUnknown_var Of(Subject subject, FakeAnswer answer = FakeAnswer::NoCoreEntity) {
    // The answer matters for Subject::Fake only. For the other subjects it is ignored and fake_
    // stays null, which CoreFailure uses to decide whether there are lookups to count.
    switch (subject) {
      case Subject::OpenReference:
        return reference_;
      case Subject::OpenInstance:
        return instance_;
      case Subject::OpenConnection:
        return connection_;
      case Subject::Locked:
        return locked_;
      case Subject::Plain:
        return plain_;
      case Subject::Fake:
        // The raw pointer is good only while the returned handle lives, so a caller has to keep
        // that handle for as long as it reads fake_. A second fake replaces the pointer to the
        // first.
        fake_ = new FakeEntity(answer);
        return ZEBBaseUnknown_var::Attach(fake_->Principal());
    }
    // The switch returns for each Subject, so this line only gives the function a value on its
    // formal last path.
    return nullptr;
  }

  static ZEBVar<ITestCoreAccess> Access(const ZEBBaseUnknown_var& entity) {
    // The cast finds the extension bound to the entity's late type in kBindings. The handle is
    // null when there is none, so the tests assert it before the first call.
    return ZEBCast<ITestCoreAccess>(entity);
  }

  ClientCoreSession session_;
  ZEBBaseUnknown_var reference_;
  ZEBBaseUnknown_var instance_;
  ZEBBaseUnknown_var connection_;
  ZEBBaseUnknown_var locked_;
  ZEBBaseUnknown_var plain_;
  FakeEntity* fake_ = nullptr;  // held by the handle Of gave
};

// GoogleTest accepts only letters, digits and underscores in the name of a parameterized test. "no
// core entity: key refused" becomes "no_core_entity__key_refused". Labels of one table that differ
// in punctuation alone would collide, and test names must be unique.
std::string TestName(const char* label) {
  std::string name = label;
  // The cast is needed because std::isalnum is undefined for negative values, which a plain char
  // can hold.
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// ---- the failure table: each situation under each of the four accesses ----

struct FailureRow {
  const char* situation;
  Subject subject;
  FakeAnswer answer;
  const char* attribute;
  // Without a value the host writes nothing beforehand and the test makes no check on what is
  // stored.
  std::optional<RawValue> stored;  // written by the host first, and expected to stay
  const char* text;                // what SetAttributeString and WriteAuthorizedValue are given
  // The result of each access; none where the situation does not apply.
  std::optional<HRESULT> get, set, read, write;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the situation; otherwise
// a failing row would show up as raw bytes.
void PrintTo(const FailureRow& row, std::ostream* os) {
  *os << row.situation;
}

// A filler for rows whose subject is no fake, where Of ignores it. It equals NoCoreEntity, so a
// row that really means that answer spells out the enumerator.
constexpr FakeAnswer kNoFake = FakeAnswer::NoCoreEntity;

// The client core's attribute manager refuses an object that is none of its entities with
// E_INVALIDARG: that is what the authorized-value accesses give on a fake.
const FailureRow kFailures[] = {
    {"extension without specialized-entity view", Subject::Plain, kNoFake, "V_description",
     std::nullopt, "Sales", E_FAIL, S_OK, S_OK, S_OK},
    {"no core entity: key refused", Subject::Locked, kNoFake, "V_description",
     RawValue(std::string("kept")), "Sales", E_FAIL, E_ACCESSDENIED, E_FAIL, E_ACCESSDENIED},
    {"no core entity: lookup succeeds with none", Subject::Fake, FakeAnswer::NoCoreEntity,
     "V_description", std::nullopt, "Sales", E_FAIL, S_OK, E_FAIL, E_INVALIDARG},
    {"type lookup fails", Subject::Fake, FakeAnswer::TypeFails, "V_description", std::nullopt,
     "Sales", E_ZEB_ENTITY_DELETED, E_ZEB_ENTITY_DELETED, E_FAIL, E_INVALIDARG},
    {"type lookup succeeds with none", Subject::Fake, FakeAnswer::NoType, "V_description",
     std::nullopt, "Sales", S_FALSE, S_FALSE, E_FAIL, E_INVALIDARG},
    {"PLM type lookup fails", Subject::Fake, FakeAnswer::TypeWithoutPLMType, "V_description",
     std::nullopt, "Sales", E_NOINTERFACE, E_NOINTERFACE, E_FAIL, E_INVALIDARG},
    {"PLM type lookup succeeds with none", Subject::Fake, FakeAnswer::PLMTypeClaimed,
     "V_description", std::nullopt, "Sales", S_FALSE, S_FALSE, E_FAIL, E_INVALIDARG},
    {"attribute not declared by the type", Subject::OpenReference, kNoFake, "V_nowhere",
     std::nullopt, "Sales", E_FAIL, E_FAIL, E_FAIL, E_INVALIDARG},
    {"multi-valued attribute", Subject::OpenReference, kNoFake, "V_names",
     RawValue(Texts{"a", "b"}), "c", E_FAIL, E_FAIL, E_FAIL, E_FAIL},
    {"attribute not valuated", Subject::OpenReference, kNoFake, "V_level", std::nullopt, "", E_FAIL,
     std::nullopt, E_FAIL, std::nullopt},
    {"attribute of a type code without text form", Subject::OpenReference, kNoFake, "V_odd",
     RawValue(std::string("odd")), "even", E_FAIL, E_FAIL, E_FAIL, E_FAIL},
    {"text that does not parse for the type", Subject::OpenReference, kNoFake, "V_count",
     RawValue(std::int32_t{7}), "abc", std::nullopt, E_FAIL, std::nullopt, E_FAIL},
    {"text outside the authorized values", Subject::OpenReference, kNoFake, "V_level",
     RawValue(std::string("High")), "Bogus", std::nullopt, E_FAIL, std::nullopt, E_FAIL},
};

class CoreFailure : public CoreWorld, public ::testing::WithParamInterface<FailureRow> {};

// Takes one row through up to four accesses on the same entity, in a fixed order: both text
// accesses first, then both authorized-value accesses. The lookup counts at the end depend on that
// order. In the "key refused" row the results are E_FAIL, E_ACCESSDENIED, E_FAIL and
// E_ACCESSDENIED, with "kept" still stored after each write attempt.
TEST_P(CoreFailure, GivesItsResultUnderEachAccessAndWritesNothing) {
  const FailureRow& row = GetParam();
  // This handle keeps a fake alive to the end of the test, where fake_ is read again.
  const ZEBBaseUnknown_var entity = Of(row.subject, row.answer);
  const auto access = Access(entity);
  ASSERT_TRUE(access);
  // Written through the session and not through the extension, so a locked entity can hold a value
  // too.
  if (row.stored) session_.Write(entity, row.attribute, *row.stored);
  auto expectStoredKept = [&] {
    if (row.stored) {
      EXPECT_EQ(session_.Read(entity, row.attribute), row.stored);
    }
  };
  // Taken after the cast to ITestCoreAccess, so lookups made while finding the extension are not
  // charged to the accesses.
  const int lookupsBefore = fake_ ? fake_->coreLookups : 0;
  HRESULT result = S_OK;

  if (row.get) {
    // The text starts non-empty, so the check below tells a text that was emptied from one that
    // was never touched.
    ZEBUnicodeString text("stale");
    ExpectReleasesEverything("GetAttributeString",
                             [&] { result = access->GetAttributeString(row.attribute, text); });
    EXPECT_EQ(result, *row.get) << "GetAttributeString";
    EXPECT_EQ(text.Str(), "") << "GetAttributeString empties the text";
  }
  if (row.set) {
    ExpectReleasesEverything("SetAttributeString",
                             [&] { result = access->SetAttributeString(row.attribute, row.text); });
    EXPECT_EQ(result, *row.set) << "SetAttributeString";
    expectStoredKept();
  }
  // The second baseline separates the two pairs of accesses: what was counted up to here belongs
  // to the text accesses, what comes later to the authorized-value accesses.
  const int lookupsBeforeAuthorized = fake_ ? fake_->coreLookups : 0;
  if (row.read) {
    // Here the starting text must survive, the opposite of GetAttributeString. That holds even in
    // the row without a specialized-entity view, where the result is S_OK: success alone does not
    // mean that the text was filled.
    ZEBUnicodeString text("Undefined");
    ExpectReleasesEverything("ReadAuthorizedValue",
                             [&] { result = access->ReadAuthorizedValue(row.attribute, text); });
    EXPECT_EQ(result, *row.read) << "ReadAuthorizedValue";
    EXPECT_EQ(text.Str(), "Undefined") << "ReadAuthorizedValue leaves the text untouched";
  }
  if (row.write) {
    ExpectReleasesEverything("WriteAuthorizedValue", [&] {
      result = access->WriteAuthorizedValue(row.attribute, row.text);
    });
    EXPECT_EQ(result, *row.write) << "WriteAuthorizedValue";
    expectStoredKept();
  }
  // A fake row must give a result for get or set, or the first count could not grow. With the
  // answer NoCoreEntity, for example, the text accesses raise it above its baseline although they
  // find no core entity, and the other two must leave it unchanged.
  if (fake_) {
    EXPECT_GT(lookupsBeforeAuthorized, lookupsBefore) << "the text accesses reach the core entity";
    EXPECT_EQ(fake_->coreLookups, lookupsBeforeAuthorized)
        << "the authorized-value accesses do not look the entity's type up";
  }
}

INSTANTIATE_TEST_SUITE_P(EverySituation, CoreFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return TestName(info.param.situation); });

// ---- PLMIPosCoreObject reports none of those failures ----

struct UnreachableCase {
  const char* label;
  Subject subject;
  FakeAnswer answer;
};

// These situations also appear in kFailures, where the direct accesses mostly report them. A
// failing type lookup gives E_ZEB_ENTITY_DELETED from GetAttributeString, yet GetID,
// GetDescription and SetDescription return S_OK for the same entity.
const UnreachableCase kUnreachable[] = {
    {"key refused", Subject::Locked, kNoFake},
    {"no specialized-entity view", Subject::Plain, kNoFake},
    {"type lookup fails", Subject::Fake, FakeAnswer::TypeFails},
    {"PLM type lookup fails", Subject::Fake, FakeAnswer::TypeWithoutPLMType},
};

class CoreObjectOperations : public CoreWorld,
                             public ::testing::WithParamInterface<UnreachableCase> {};

TEST_P(CoreObjectOperations, SucceedWithAnEmptyTextWhereTheEntityCannotBeRead) {
  const ZEBBaseUnknown_var entity = Of(GetParam().subject, GetParam().answer);
  const auto access = Access(entity);
  ASSERT_TRUE(access);
  // Both attributes get a value first, so the empty texts expected below come from the refused key
  // and not from attributes that were never set.
  if (GetParam().subject == Subject::Locked) {
    session_.Write(entity, "V_id", std::string("LOCKED-1"));
    session_.Write(entity, "V_description", std::string("kept"));
  }
  ZEBUnicodeString id("stale");
  ZEBUnicodeString description("stale");
  ExpectReleasesEverything("GetID", [&] { EXPECT_EQ(access->GetID(id), S_OK); });
  ExpectReleasesEverything("GetDescription",
                           [&] { EXPECT_EQ(access->GetDescription(description), S_OK); });
  ExpectReleasesEverything("SetDescription",
                           [&] { EXPECT_EQ(access->SetDescription("Sales"), S_OK); });
  EXPECT_EQ(id.Str(), "");
  EXPECT_EQ(description.Str(), "");
  // SetDescription returned S_OK above, but nothing was written. A caller cannot learn from the
  // result whether the description was stored.
  if (GetParam().subject == Subject::Locked) {
    EXPECT_EQ(session_.Read(entity, "V_description"), RawValue(std::string("kept")));
  }
}

INSTANTIATE_TEST_SUITE_P(Unreachable, CoreObjectOperations, ::testing::ValuesIn(kUnreachable),
                         [](const auto& info) { return TestName(info.param.label); });

TEST_F(CoreWorld, GetIDOfAnUnsetIdentifierIsEmptyAndSucceeds) {
  const auto access = Access(reference_);
  ASSERT_TRUE(access);
  ZEBUnicodeString id("stale");
  EXPECT_EQ(access->GetID(id), S_OK);
  EXPECT_EQ(id.Str(), "");
  // The second half rules out a GetID that empties the text whatever is stored: with a value
  // present, the same call must return it.
  session_.Write(reference_, "V_id", std::string("ACI-7"));
  EXPECT_EQ(access->GetID(id), S_OK);
  EXPECT_EQ(id.Str(), "ACI-7");
}

TEST_F(CoreWorld, SetDescriptionWritesAndAnEmptyTextClears) {
  const auto access = Access(reference_);
  ASSERT_TRUE(access);
  EXPECT_EQ(access->SetDescription("Design office"), S_OK);
  EXPECT_EQ(session_.Read(reference_, "V_description"), RawValue(std::string("Design office")));
  EXPECT_EQ(access->SetDescription(""), S_OK);
  // Clearing leaves the attribute without a value, which differs from holding an empty string.
  // GetDescription shows an empty text for it all the same.
  EXPECT_EQ(session_.Read(reference_, "V_description"), std::nullopt);
  ZEBUnicodeString description("stale");
  EXPECT_EQ(access->GetDescription(description), S_OK);
  EXPECT_EQ(description.Str(), "");
}

// ---- text forms by attribute type ----

struct TextFormCase {
  const char* attribute;
  RawValue stored;
  const char* text;
};

void PrintTo(const TextFormCase& c, std::ostream* os) {
  *os << c.attribute << " as \"" << c.text << '"';
}

// Each row is used in both directions, stored value to text and text to stored value, so the text
// has to be exactly what the library prints. The bytes 0x00, 0xA7, 0xFF give "00A7FF": two
// uppercase digits per byte, leading zeros kept. 2.5 has an exact binary form, so comparing it for
// equality works.
const TextFormCase kTextForms[] = {
    {"V_text", std::string("Read only"), "Read only"},
    {"V_count", std::int32_t{42}, "42"},
    {"V_bytes", Bytes{0x00, 0xA7, 0xFF}, "00A7FF"},
    {"V_ratio", 2.5, "2.5"},
    {"V_when", Seconds{86400}, "86400"},
    {"V_flag", true, "TRUE"},
    {"V_flag", false, "FALSE"},
};

class CoreTextForm : public CoreWorld, public ::testing::WithParamInterface<TextFormCase> {};

TEST_P(CoreTextForm, GetAttributeStringReadsByTheAttributesType) {
  const auto access = Access(reference_);
  ASSERT_TRUE(access);
  session_.Write(reference_, GetParam().attribute, GetParam().stored);
  ZEBUnicodeString text("stale");
  // Starts as a failure, so the test cannot pass unless the call really assigns its result.
  HRESULT result = E_FAIL;
  ExpectReleasesEverything("GetAttributeString", [&] {
    result = access->GetAttributeString(GetParam().attribute, text);
  });
  EXPECT_EQ(result, S_OK);
  EXPECT_EQ(text.Str(), GetParam().text);
}

// Nothing is stored beforehand, so the value read back must come from this call. It is compared in
// its typed form: "42" has to arrive as the 32-bit integer 42.
TEST_P(CoreTextForm, SetAttributeStringWritesByTheAttributesType) {
  const auto access = Access(reference_);
  ASSERT_TRUE(access);
  HRESULT result = E_FAIL;
  ExpectReleasesEverything("SetAttributeString", [&] {
    result = access->SetAttributeString(GetParam().attribute, GetParam().text);
  });
  EXPECT_EQ(result, S_OK);
  EXPECT_EQ(session_.Read(reference_, GetParam().attribute), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(EveryTypeCode, CoreTextForm, ::testing::ValuesIn(kTextForms),
                         [](const auto& info) {
                           // Drops the "V_" prefix and appends the text, which keeps the two
                           // V_flag rows apart as flag_TRUE and flag_FALSE. The ratio row becomes
                           // ratio_2_5.
                           return std::string(info.param.attribute).substr(2) + "_" +
                                  TestName(info.param.text);
                         });

TEST_F(CoreWorld, SetAttributeStringWithAnEmptyTextClearsWithoutTypeCheck) {
  const auto access = Access(reference_);
  ASSERT_TRUE(access);
  struct Reset {
    const char* attribute;
    std::optional<RawValue> stored;
  };
  // With a non-empty text the first three attributes give E_FAIL in kFailures: one is
  // multi-valued, one cannot parse "abc", one has no text form. An empty text skips those checks
  // and clears them. V_nowhere has nothing to store or read back, so only its result is checked.
  const Reset resets[] = {{"V_names", Texts{"a", "b"}},
                          {"V_count", std::int32_t{7}},
                          {"V_odd", std::string("odd")},
                          {"V_nowhere", std::nullopt}};
  for (const Reset& reset : resets) {
    SCOPED_TRACE(reset.attribute);
    if (reset.stored) session_.Write(reference_, reset.attribute, *reset.stored);
    HRESULT result = E_FAIL;
    ExpectReleasesEverything("SetAttributeString",
                             [&] { result = access->SetAttributeString(reset.attribute, ""); });
    EXPECT_EQ(result, S_OK);
    if (reset.stored) {
      EXPECT_EQ(session_.Read(reference_, reset.attribute), std::nullopt);
    }
  }
  // The reset is refused where the key does not open the entity; the result stays S_OK.
  const auto locked = Access(locked_);
  ASSERT_TRUE(locked);
  session_.Write(locked_, "V_description", std::string("kept"));
  // A non-empty text on this entity gives E_ACCESSDENIED; the empty one gives S_OK although the
  // old value stays.
  EXPECT_EQ(locked->SetAttributeString("V_description", ""), S_OK);
  EXPECT_EQ(session_.Read(locked_, "V_description"), RawValue(std::string("kept")));
}

// ---- authorized values ----

TEST_F(CoreWorld, AuthorizedValuesReadAndWriteAsText) {
  const auto access = Access(reference_);
  ASSERT_TRUE(access);
  // "High" is one of the values V_level declares. kFailures covers the counterpart, where "Bogus"
  // is refused and "High" remains.
  session_.Write(reference_, "V_level", std::string("High"));
  ZEBUnicodeString text("stale");
  HRESULT result = E_FAIL;
  ExpectReleasesEverything("ReadAuthorizedValue",
                           [&] { result = access->ReadAuthorizedValue("V_level", text); });
  EXPECT_EQ(result, S_OK);
  EXPECT_EQ(text.Str(), "High");

  ExpectReleasesEverything("WriteAuthorizedValue",
                           [&] { result = access->WriteAuthorizedValue("V_level", "Low"); });
  EXPECT_EQ(result, S_OK);
  EXPECT_EQ(session_.Read(reference_, "V_level"), RawValue(std::string("Low")));

  // An attribute without authorized values gives none, whatever it holds.
  session_.Write(reference_, "V_text", std::string("plain"));
  // V_text is declared with an empty list of authorized values. The read fails and leaves the
  // caller's text as it was, though GetAttributeString can read the same attribute.
  ZEBUnicodeString undefined("Undefined");
  EXPECT_EQ(access->ReadAuthorizedValue("V_text", undefined), E_FAIL);
  EXPECT_EQ(undefined.Str(), "Undefined");
}

// ---- yes/no flags ----

TEST_F(CoreWorld, FlagToYNWrittenStoresYOrNAndClearsOtherwise) {
  const auto access = Access(reference_);
  ASSERT_TRUE(access);
  struct Case {
    int flag;
    std::optional<RawValue> stored;
  };
  const Case cases[] = {
      {1, std::string("Y")}, {0, std::string("N")}, {2, std::nullopt}, {-1, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    // Refilled before each case so that clearing shows. Without it the case -1 would find the
    // attribute already empty after the case 2 and pass even if nothing happened.
    session_.Write(reference_, "V_text", std::string("stale"));
    // Flags other than 0 and 1 reach SetAttributeString as a text that clears the attribute, so an
    // undefined flag ends up as no value and not as a third letter.
    EXPECT_EQ(access->SetAttributeString("V_text", PLMPosCoreObject::FlagToYN(c.flag)), S_OK);
    EXPECT_EQ(session_.Read(reference_, "V_text"), c.stored);
  }
}

// The match is exact: no case folding, no trimming, no prefix match. Anything else, the empty text
// included, gives -1, and FlagToYN(-1) in turn clears the attribute.
TEST(CoreFlags, YNToFlagKnowsExactlyYAndN) {
  struct Case {
    const char* text;
    int flag;
  };
  const Case cases[] = {{"Y", 1},   {"N", 0}, {"y", -1},   {"n", -1}, {"Y ", -1},
                        {" Y", -1}, {"", -1}, {"YES", -1}, {"1", -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(PLMPosCoreObject::YNToFlag(c.text), c.flag) << '"' << c.text << '"';
  }
}

// ---- kind views ----

struct FacetCase {
  const char* label;
  Subject subject;
  // Which of the three views must exist. At most one is true in a row, since an entity is of one
  // kind; a refused key or a missing specialized-entity view leaves none.
  bool reference, instance, connection;
};

const FacetCase kFacets[] = {
    {"reference", Subject::OpenReference, true, false, false},
    {"instance", Subject::OpenInstance, false, true, false},
    {"connection", Subject::OpenConnection, false, false, true},
    {"key refused", Subject::Locked, false, false, false},
    {"no specialized-entity view", Subject::Plain, false, false, false},
};

class CoreFacet : public CoreWorld, public ::testing::WithParamInterface<FacetCase> {};

// The view, if any, must be a core view of this very entity.
template <class Facet>
void ExpectFacet(const char* what, ITestCoreAccess& access,
                 HRESULT (ITestCoreAccess::*operation)(Facet*&), bool expected,
                 const ZEBBaseUnknown_var& entity) {
  SCOPED_TRACE(what);
  // The whole use of the view sits inside the lambda, so the handles let go of it before the
  // release check is made. An ASSERT that fails in there leaves the lambda only, and the test goes
  // on with the next view.
  ExpectReleasesEverything(what, [&] {
    Facet* facet = nullptr;
    EXPECT_EQ((access.*operation)(facet), S_OK);
    // The handle takes over the reference that came with the pointer. Null is a regular outcome
    // here and is compared with the row's expectation.
    const auto held = ZEBVar<Facet>::Attach(facet);
    ASSERT_EQ(held != nullptr, expected);
    if (!held) return;
    // Walks back from the view to its owner: view, core entity, specialized entity, base object.
    // Comparing the last with the entity under test catches a view of the right kind that belongs
    // to another entity.
    const auto core = ZEBCast<ZEBIPLMClientCoreEntity>(held);
    ASSERT_TRUE(core);
    ZEBIPLMClientCoreSpecializedEntity* specialized = nullptr;
    EXPECT_EQ(core->GetSpecializedEntity(specialized), S_OK);
    const auto owner = ZEBVar<ZEBIPLMClientCoreSpecializedEntity>::Attach(specialized);
    EXPECT_EQ(ZEBCast<ZEBBaseUnknown>(owner), entity);
  });
}

// Each entity is asked for all three views, so a row checks the two that must be missing as well
// as the one that must exist. The operations return S_OK in either case.
TEST_P(CoreFacet, IsTheCoreViewOfTheEntitysKindOnly) {
  const ZEBBaseUnknown_var entity = Of(GetParam().subject);
  const auto access = Access(entity);
  ASSERT_TRUE(access);
  ExpectFacet("GetReferenceFacet", *access, &ITestCoreAccess::ReferenceFacet, GetParam().reference,
              entity);
  ExpectFacet("GetInstanceFacet", *access, &ITestCoreAccess::InstanceFacet, GetParam().instance,
              entity);
  ExpectFacet("GetConnectionFacet", *access, &ITestCoreAccess::ConnectionFacet,
              GetParam().connection, entity);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CoreFacet, ::testing::ValuesIn(kFacets),
                         [](const auto& info) { return TestName(info.param.label); });

// ---- the library's extension classes ----

struct ExtensionClassCase {
  const char* className;
  const char* lateType;
  // Since C++17 noexcept is part of a function's type, so a CreateObject without it would not
  // convert to this pointer.
  ZEBBaseUnknown* (*create)() noexcept;
  // The choice is a closely related class where possible, often one whose name begins with the
  // other, such as PLMPosCoreFunctionACI and PLMPosCoreFunctionACIGroup. A kind check that
  // compared only the start of the name would fail on such pairs.
  const char* otherClass;  // a name it is no kind of
};

const ExtensionClassCase kExtensionClasses[] = {
    {"PLMPosCoreACIGroup", "PCCMemPLMPosACIGroupRef", &PLMPosCoreACIGroup::CreateObject,
     "PLMPosCoreAuthACI"},
    {"PLMPosCoreAuthACI", "PCCMemPLMPosAuthACIRef", &PLMPosCoreAuthACI::CreateObject,
     "PLMPosCoreAuthorization"},
    {"PLMPosCoreAuthorization", "PCCMemPLMPosAuthorizationCnx",
     &PLMPosCoreAuthorization::CreateObject, "PLMPosCoreAuthACI"},
    {"PLMPosCoreCondition", "PCCMemPLMPosConditionRef", &PLMPosCoreCondition::CreateObject,
     "PLMPosCoreConditionInstance"},
    {"PLMPosCoreConditionInstance", "PCCMemPLMPosConditionInst",
     &PLMPosCoreConditionInstance::CreateObject, "PLMPosCoreCondition"},
    {"PLMPosCoreFunctionACI", "PCCMemPLMPosFunctionACIRef", &PLMPosCoreFunctionACI::CreateObject,
     "PLMPosCoreFunctionACIGroup"},
    {"PLMPosCoreFunctionACIGroup", "PCCMemPLMPosFunctionACIGroupRef",
     &PLMPosCoreFunctionACIGroup::CreateObject, "PLMPosCoreFunctionACI"},
    {"PLMPosCoreFunctionACIInstance", "PCCMemPLMPosFunctionACIInst",
     &PLMPosCoreFunctionACIInstance::CreateObject, "PLMPosCoreFunctionACI"},
};

class ExtensionClass : public ::testing::TestWithParam<ExtensionClassCase> {};

TEST_P(ExtensionClass, NamesItselfThroughItsMetaclass) {
  const ExtensionClassCase& c = GetParam();
  // The object is made by its factory alone, with no entity behind it, so the test asks only what
  // the metaclass can answer. The pointer is raw, and the Release at the end gives back the
  // reference from the factory.
  ZEBBaseUnknown* object = c.create();
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->IsA(), c.className);
  EXPECT_TRUE(object->IsAKindOf(c.className));
  EXPECT_FALSE(object->IsAKindOf(c.otherClass));
  const ZEBMetaClass* meta = object->GetMetaObject();
  ASSERT_NE(meta, nullptr);
  EXPECT_STREQ(meta->GetClassName(), c.className);
  EXPECT_EQ(meta->GetTypeOfClass(), TypeOfClass_DataExtension);
  EXPECT_STREQ(meta->GetLateType(), c.lateType);
  EXPECT_STREQ(meta->GetFramework(), "Quorvane");
  object->Release();
}

// Class names already consist of letters alone, so they serve as test names without passing
// through TestName.
INSTANTIATE_TEST_SUITE_P(OfTheLibrary, ExtensionClass, ::testing::ValuesIn(kExtensionClasses),
                         [](const auto& info) { return std::string(info.param.className); });

}  // namespace
