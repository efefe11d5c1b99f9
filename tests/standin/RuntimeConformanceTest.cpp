// Conformance of the component runtime over a small set of test components: two late types, a
// data extension answering two interfaces through TIE adapters, and a code extension (BOA).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ZEBComponentRuntime.h"
#include "platform/ZEBLists.h"
#include "platform/ZEBString.h"
#include "standin/RuntimeHost.h"
#include "standin/RuntimeInternal.h"
#include "registration/TieAdapter.h"
#include "tests/support/LiveObjectCheck.h"

namespace {

using zeb::standin::AllocationFaults;
using zeb::standin::LiveKind;
using zeb::standin::LiveObjects;

// ---- the test components ----

#define ITestGreeter_OPERATIONS(X) X(Greet, (ZEBUnicodeString & oText), (oText))
#define ITestCounter_OPERATIONS(X) \
  X(Add, (int iAmount), (iAmount)) \
  X(Total, (int& oTotal), (oTotal))
#define ITestPrincipal_OPERATIONS(X) X(Name, (ZEBUnicodeString & oName), (oName))
#define ITestAdmin_OPERATIONS(X) X(Serve, (int& oServed), (oServed))
#define ITestSpare_OPERATIONS(X) X(Spare, (int& oSpare), (oSpare))

}  // namespace

extern const IID IID_ITestGreeter = {0x8a0d1c01, 0x1111, 0x4a4a, {1, 2, 3, 4, 5, 6, 7, 1}};
extern const IID IID_ITestCounter = {0x8a0d1c02, 0x1111, 0x4a4a, {1, 2, 3, 4, 5, 6, 7, 2}};
extern const IID IID_ITestPrincipal = {0x8a0d1c03, 0x1111, 0x4a4a, {1, 2, 3, 4, 5, 6, 7, 3}};
extern const IID IID_ITestAdmin = {0x8a0d1c04, 0x1111, 0x4a4a, {1, 2, 3, 4, 5, 6, 7, 4}};
extern const IID IID_ITestSpare = {0x8a0d1c06, 0x1111, 0x4a4a, {1, 2, 3, 4, 5, 6, 7, 6}};
extern const IID IID_ITestNobody = {0x8a0d1c05, 0x1111, 0x4a4a, {1, 2, 3, 4, 5, 6, 7, 5}};

class ITestGreeter : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ITestGreeter)
 public:
  ITestGreeter_OPERATIONS(ZEB_PURE_OPERATION)
};
class ITestCounter : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ITestCounter)
 public:
  ITestCounter_OPERATIONS(ZEB_PURE_OPERATION)
};
class ITestPrincipal : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ITestPrincipal)
 public:
  ITestPrincipal_OPERATIONS(ZEB_PURE_OPERATION)
};
class ITestSpare : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ITestSpare)
 public:
  ITestSpare_OPERATIONS(ZEB_PURE_OPERATION)
};
class ITestAdmin : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(ITestAdmin)
 public:
  ITestAdmin_OPERATIONS(ZEB_PURE_OPERATION)
};
ZEB_DEFINE_INTERFACE(ITestGreeter)
ZEB_DEFINE_INTERFACE(ITestCounter)
ZEB_DEFINE_INTERFACE(ITestPrincipal)
ZEB_DEFINE_INTERFACE(ITestAdmin)
ZEB_DEFINE_INTERFACE(ITestSpare)

namespace {

constexpr const char* kLateTypeA = "TestLateTypeA";
constexpr const char* kLateTypeB = "TestLateTypeB";

const ZEBMetaClass* LateTypeMeta(const char* lateType) {
  return fct_RetrieveMetaObject(lateType, TypeOfClass_Implementation, nullptr, lateType, "Tests",
                                ZEB_METACLASS_REVISION);
}

// A principal of either late type, answering ITestPrincipal itself.
class TestEntity final : public ZEBComponentImpl<ITestPrincipal> {
 public:
  explicit TestEntity(const char* lateType) : ZEBComponentImpl(LateTypeMeta(lateType)) {}
  HRESULT Name(ZEBUnicodeString& oName) override {
    oName = LateType();
    return S_OK;
  }
};

// The data extension of late type A, behind the greeter and counter adapters.
class TestExtension final : public ZEBBaseUnknown {
 public:
  static const ZEBMetaClass* ClassMetaObject() {
    return fct_RetrieveMetaObject("TestExtension", TypeOfClass_DataExtension, nullptr, kLateTypeA,
                                  "Tests", ZEB_METACLASS_REVISION);
  }
  static ZEBBaseUnknown* CreateObject() { return new TestExtension; }
  const ZEBMetaClass* GetMetaObject() const override { return ClassMetaObject(); }

  HRESULT Greet(ZEBUnicodeString& oText) {
    const Tie_StackCtx* frame = Tie_StackCtx::Current();
    calledThroughFrame = frame && frame->Implementation() == this;
    oText = ZEBUnicodeString(("hello " + std::to_string(total_)).c_str());
    return S_OK;
  }
  HRESULT Add(int iAmount) {
    total_ += iAmount;
    return S_OK;
  }
  HRESULT Spare(int& oSpare) {
    oSpare = 7;
    return S_OK;
  }
  HRESULT Total(int& oTotal) {
    oTotal = total_;
    return S_FALSE;  // passed through unchanged
  }

  static inline bool calledThroughFrame = false;

 private:
  int total_ = 0;
};

// The code extension of late type B.
class TestAdmin final : public ITestAdmin {
 public:
  static const ZEBMetaClass* ClassMetaObject() {
    return fct_RetrieveMetaObject("TestAdmin", TypeOfClass_CodeExtension, ITestAdmin::MetaObject(),
                                  kLateTypeB, "Tests", ZEB_METACLASS_REVISION);
  }
  static ZEBBaseUnknown* CreateObject() { return new TestAdmin; }
  const ZEBMetaClass* GetMetaObject() const override { return ClassMetaObject(); }
  HRESULT Serve(int& oServed) override {
    oServed = ++served_;
    return S_OK;
  }

 private:
  int served_ = 0;
};

QUORVANE_DEFINE_TIE(ITestGreeter)
QUORVANE_DEFINE_TIE(ITestCounter)
QUORVANE_DEFINE_TIE(ITestSpare)

ZEBBaseUnknown* CreateAdmin(ZEBBaseUnknown* object, ZEBBaseUnknown* second) {
  return ToCreateBOA(object, second, TestAdmin::ClassMetaObject(), IID_ITestAdmin,
                     &TestAdmin::CreateObject);
}

const ZEBFillDictionary greeterEntry(TestExtension::ClassMetaObject(), ITestGreeter::MetaObject(),
                                     &quorvane::TieFactory<TIE_ITestGreeter<TestExtension>>,
                                     nullptr, ZEB_DICTIONARY_REVISION);
const ZEBFillDictionary counterEntry(TestExtension::ClassMetaObject(), ITestCounter::MetaObject(),
                                     &quorvane::TieFactory<TIE_ITestCounter<TestExtension>>,
                                     nullptr, ZEB_DICTIONARY_REVISION);
// Used by one test only, so that its adapter metaclass is made there.
const ZEBFillDictionary spareEntry(TestExtension::ClassMetaObject(), ITestSpare::MetaObject(),
                                   &quorvane::TieFactory<TIE_ITestSpare<TestExtension>>, nullptr,
                                   ZEB_DICTIONARY_REVISION);
const ZEBFillDictionary adminEntry(TestAdmin::ClassMetaObject(), ITestAdmin::MetaObject(),
                                   &CreateAdmin, nullptr, ZEB_DICTIONARY_REVISION);

// A component of late type A, released at the end of the test.
class RuntimeTest : public ::testing::Test {
 protected:
  RuntimeTest() : entity_(ZEBBaseUnknown_var::Attach((new TestEntity(kLateTypeA))->Principal())) {}

  // The answer of from under iid, which must be S_OK.
  static ZEBBaseUnknown_var Ask(ZEBBaseUnknown* from, const IID& iid) {
    void* out = nullptr;
    EXPECT_EQ(from->QueryInterface(iid, &out), S_OK);
    return ZEBBaseUnknown_var::Attach(static_cast<ZEBBaseUnknown*>(out));
  }

  ZEBBaseUnknown_var entity_;
};

std::int64_t Live(LiveKind kind, const std::string& name) {
  for (const auto& row : LiveObjects::Snapshot()) {
    if (row.kind == kind && row.className == name) return row.live;
  }
  return 0;
}

// ---- COM's rules, as one table over every interface of the component ----

struct Answer {
  const char* name;
  const IID* iid;
};
const Answer kAnswers[] = {{"base", &IID_ZEBBaseUnknown},
                           {"principal's own", &IID_ITestPrincipal},
                           {"greeter adapter", &IID_ITestGreeter},
                           {"counter adapter", &IID_ITestCounter}};

class ComRulesTest : public RuntimeTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(ComRulesTest, HoldFromThisInterfaceToEveryOther) {
  ZEBBaseUnknown_var from = Ask(entity_.Get(), *GetParam().iid);
  ASSERT_TRUE(from);
  // Reflexive, and stable while held.
  EXPECT_EQ(Ask(from.Get(), *GetParam().iid), from);
  // One base pointer per component, whichever interface is asked.
  EXPECT_EQ(Ask(from.Get(), IID_ZEBBaseUnknown), entity_);
  EXPECT_EQ(Ask(from.Get(), CLSID_ZEBBaseUnknown), entity_);
  for (const Answer& target : kAnswers) {
    SCOPED_TRACE(target.name);
    ZEBBaseUnknown_var to = Ask(from.Get(), *target.iid);
    ASSERT_TRUE(to);
    // Symmetric and transitive: back from the target gives the start, and the target from the
    // component itself gives the same pointer.
    EXPECT_EQ(Ask(to.Get(), *GetParam().iid), from);
    EXPECT_EQ(Ask(entity_.Get(), *target.iid), to);
  }
  // An unknown interface, and a null out pointer.
  void* unknown = &entity_;
  EXPECT_EQ(from->QueryInterface(IID_ITestNobody, &unknown), E_NOINTERFACE);
  EXPECT_EQ(unknown, nullptr);
  EXPECT_EQ(from->QueryInterface(IID_ITestGreeter, nullptr), E_POINTER);
}

INSTANTIATE_TEST_SUITE_P(EveryInterface, ComRulesTest, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// ---- adapters, extensions and lifetimes ----

TEST_F(RuntimeTest, AskingTwiceGivesTheLinkedAdapterWithoutAllocating) {
  auto greeter = ZEBCast<ITestGreeter>(entity_);
  ASSERT_TRUE(greeter);
  const auto blocks = Live(LiveKind::AllocatorBlock, "ZEBBaseUnknown allocator");
  auto again = ZEBCast<ITestGreeter>(entity_);
  EXPECT_EQ(again.Get(), greeter.Get());
  EXPECT_EQ(Live(LiveKind::AllocatorBlock, "ZEBBaseUnknown allocator"), blocks);
  EXPECT_EQ(Live(LiveKind::Adapter, "ITestGreeter on TestExtension"), 1);
}

TEST_F(RuntimeTest, BothAdaptersReachOneExtensionThroughTheCallContext) {
  auto counter = ZEBCast<ITestCounter>(entity_);
  auto greeter = ZEBCast<ITestGreeter>(entity_);
  ASSERT_TRUE(counter && greeter);
  EXPECT_EQ(counter->Add(5), S_OK);
  int total = 0;
  EXPECT_EQ(counter->Total(total), S_FALSE);  // the implementation's result, unchanged
  EXPECT_EQ(total, 5);
  ZEBUnicodeString text;
  TestExtension::calledThroughFrame = false;
  EXPECT_EQ(greeter->Greet(text), S_OK);
  EXPECT_EQ(text, ZEBUnicodeString("hello 5"));
  EXPECT_TRUE(TestExtension::calledThroughFrame);
  EXPECT_EQ(Tie_StackCtx::Current(), nullptr);  // the chain is restored on return
  EXPECT_EQ(Live(LiveKind::Extension, "TestExtension"), 1);
}

TEST_F(RuntimeTest, AHeldAdapterKeepsTheComponentAliveAndTheLastReleaseDestroysAll) {
  auto greeter = ZEBCast<ITestGreeter>(entity_);
  entity_ = nullptr;
  EXPECT_EQ(Live(LiveKind::Component, kLateTypeA), 1);
  ZEBUnicodeString text;
  EXPECT_EQ(greeter->Greet(text), S_OK);
  greeter = nullptr;
  EXPECT_EQ(Live(LiveKind::Component, kLateTypeA), 0);
  EXPECT_EQ(Live(LiveKind::Extension, "TestExtension"), 0);
  EXPECT_EQ(Live(LiveKind::Adapter, "ITestGreeter on TestExtension"), 0);
}

TEST_F(RuntimeTest, AReleasedAdapterIsUnlinkedAndTheExtensionStays) {
  auto counter = ZEBCast<ITestCounter>(entity_);
  counter->Add(3);
  counter = nullptr;
  EXPECT_EQ(Live(LiveKind::Adapter, "ITestCounter on TestExtension"), 0);
  counter = ZEBCast<ITestCounter>(entity_);
  int total = 0;
  counter->Total(total);
  EXPECT_EQ(total, 3);  // the same extension as before
}

TEST_F(RuntimeTest, MetaClassesNameClassesAndKinds) {
  auto greeter = ZEBCast<ITestGreeter>(entity_);
  EXPECT_STREQ(entity_->IsA(), kLateTypeA);
  auto principal = ZEBCast<ITestPrincipal>(entity_);
  EXPECT_STREQ(principal->IsA(), kLateTypeA);  // every interface of the principal agrees
  EXPECT_STREQ(greeter->IsA(), "ITestGreeter");
  EXPECT_TRUE(greeter->IsAKindOf("ITestGreeter"));
  EXPECT_TRUE(greeter->IsAKindOf("ZEBBaseUnknown"));
  EXPECT_FALSE(greeter->IsAKindOf("TestExtension"));
  EXPECT_EQ(greeter->GetMetaObject()->GetTypeOfClass(), TypeOfClass_TIE);
  EXPECT_STREQ(greeter->GetMetaObject()->GetImplementationMetaClass()->GetClassName(),
               "TestExtension");
  const ZEBMetaClass* extension = TestExtension::ClassMetaObject();
  EXPECT_TRUE(extension->IsAKindOf("TestExtension"));
  EXPECT_FALSE(extension->IsAKindOf("ZEBBaseUnknown"));  // a data extension has no base
  EXPECT_FALSE(extension->IsAKindOf(nullptr));
  EXPECT_STREQ(extension->GetLateType(), kLateTypeA);
  EXPECT_EQ(fct_RetrieveMetaObject("TestExtension", TypeOfClass_DataExtension, nullptr, "other",
                                   "Tests", ZEB_METACLASS_REVISION),
            extension);  // kept per class name
  EXPECT_EQ(fct_RetrieveMetaObject("Unrevised", TypeOfClass_DataExtension, nullptr, kLateTypeA,
                                   "Tests", 31),
            nullptr);
}

TEST_F(RuntimeTest, ACodeExtensionIsTheObjectItselfAndOneAComponent) {
  auto manager = ZEBBaseUnknown_var::Attach((new TestEntity(kLateTypeB))->Principal());
  auto admin = ZEBCast<ITestAdmin>(manager);
  ASSERT_TRUE(admin);
  EXPECT_STREQ(admin->IsA(), "TestAdmin");
  EXPECT_TRUE(admin->IsAKindOf("ITestAdmin"));
  int served = 0;
  admin->Serve(served);
  auto again = ZEBCast<ITestAdmin>(manager);
  EXPECT_EQ(again.Get(), admin.Get());
  again->Serve(served);
  EXPECT_EQ(served, 2);
  EXPECT_EQ(ZEBCast<ZEBBaseUnknown>(admin).Get(), manager.Get());
  EXPECT_FALSE(ZEBCast<ITestGreeter>(manager));  // bindings are per late type
  EXPECT_FALSE(ZEBCast<ITestAdmin>(entity_));
}

TEST(ObjectOfItsOwn, AnswersOnlyTheBaseInterfaceAndDiesAtItsLastRelease) {
  class Plain final : public ZEBBaseUnknown {};
  auto plain = ZEBBaseUnknown_var::Attach(new Plain);
  EXPECT_EQ(ZEBCast<ZEBBaseUnknown>(plain).Get(), plain.Get());
  EXPECT_FALSE(ZEBCast<ITestGreeter>(plain));
}

// ---- handles ----

TEST_F(RuntimeTest, NullHandlesRaiseThePlatformErrorAndCastToNull) {
  ZEBVar<ITestGreeter> greeter;
  EXPECT_TRUE(!greeter);
  ZEBUnicodeString text;
  EXPECT_THROW(greeter->Greet(text), ThrowErrorNullVar);
  EXPECT_THROW(*greeter, ThrowErrorNullVar);
  greeter.CastTo(nullptr);
  EXPECT_TRUE(!greeter);
  ZEBVar<ITestAdmin> admin;
  admin.CastTo(entity_);
  EXPECT_TRUE(!admin);
  greeter.CastTo(entity_);
  EXPECT_FALSE(!greeter);
  // Copies share the reference; the upcast keeps the adapter's own pointer.
  ZEBBaseUnknown_var shared = greeter;
  EXPECT_EQ(shared.Get(), static_cast<ZEBBaseUnknown*>(greeter.Get()));
  ZEBListVal<ZEBBaseUnknown_var> list;
  list.Append(shared);
  EXPECT_EQ(list.Locate(ZEBCast<ITestGreeter>(entity_)), 1);
}

// ---- the interface dictionary ----

TEST(InterfaceDictionary, RefusesEntriesItCannotServe) {
  auto factory = &quorvane::TieFactory<TIE_ITestGreeter<TestExtension>>;
  const ZEBMetaClass* cls = TestExtension::ClassMetaObject();
  const ZEBMetaClass* itf = ITestGreeter::MetaObject();
  struct Case {
    const char* what;
    const ZEBMetaClass* classMeta;
    const ZEBMetaClass* interfaceMeta;
    ZEBInterfaceFactory factory;
    const char* library;
    int revision;
  };
  const Case cases[] = {
      {"a second entry for the same pair", cls, itf, factory, nullptr, ZEB_DICTIONARY_REVISION},
      {"no class metaclass", nullptr, itf, factory, nullptr, ZEB_DICTIONARY_REVISION},
      {"no interface metaclass", cls, nullptr, factory, nullptr, ZEB_DICTIONARY_REVISION},
      {"no factory", cls, ITestPrincipal::MetaObject(), nullptr, nullptr, ZEB_DICTIONARY_REVISION},
      {"a library to load", cls, ITestPrincipal::MetaObject(), factory, "libElsewhere.so",
       ZEB_DICTIONARY_REVISION},
      {"another revision", cls, ITestPrincipal::MetaObject(), factory, nullptr, 2},
  };
  EXPECT_TRUE(greeterEntry.IsEntered());
  for (const Case& c : cases) {
    EXPECT_FALSE(ZEBFillDictionary(c.classMeta, c.interfaceMeta, c.factory, c.library, c.revision)
                     .IsEntered())
        << c.what;
  }
}

// ---- allocation failures ----

// Fails each allocation of a first request in turn: the request then reports E_OUTOFMEMORY
// with a null pointer, nothing leaks, and once the fault is gone the request succeeds.
TEST(AllocationFailure, AtEachAllocationOfAFirstRequest) {
  int failuresSeen = 0;
  for (int n = 1; n < 16; ++n) {
    SCOPED_TRACE(n);
    quorvane::testing::LiveObjectCheck check;
    {
      auto entity = ZEBBaseUnknown_var::Attach((new TestEntity(kLateTypeA))->Principal());
      ASSERT_TRUE(entity);
      void* greeter = &entity;
      AllocationFaults::FailNth(n);
      const HRESULT result = entity->QueryInterface(IID_ITestGreeter, &greeter);
      const int injected = AllocationFaults::FailuresInjected();
      AllocationFaults::Disarm();
      if (injected == 0) {  // past the request's last allocation
        EXPECT_EQ(result, S_OK);
        static_cast<ZEBBaseUnknown*>(greeter)->Release();
        break;
      }
      ++failuresSeen;
      EXPECT_EQ(result, E_OUTOFMEMORY);
      EXPECT_EQ(greeter, nullptr);
      auto retried = ZEBCast<ITestGreeter>(entity);
      EXPECT_TRUE(retried);
    }
    check.ExpectNoGrowth("a failed request");
  }
  EXPECT_EQ(failuresSeen, 2);  // the adapter, then the extension
}

// The adapter metaclass of a binding is made on its first request; when the metaclass allocator
// fails, the binding's static stays empty, the request fails, and the next one makes it.
TEST(AllocationFailure, OfAnAdapterMetaClassLeavesTheBindingEmptyForTheNextRequest) {
  using Binding = quorvane::TieBinding<ITestSpare, TestExtension>;
  ASSERT_EQ(Binding::adapterMeta.load(), nullptr);
  auto entity = ZEBBaseUnknown_var::Attach((new TestEntity(kLateTypeA))->Principal());
  void* spare = &entity;
  AllocationFaults::FailNth(2, AllocationFaults::Mode::Once, true);  // after the adapter's
  EXPECT_EQ(entity->QueryInterface(IID_ITestSpare, &spare), E_OUTOFMEMORY);
  EXPECT_EQ(AllocationFaults::FailuresInjected(), 1);
  AllocationFaults::Disarm();
  EXPECT_EQ(spare, nullptr);
  EXPECT_EQ(Binding::adapterMeta.load(), nullptr);
  auto retried = ZEBCast<ITestSpare>(entity);
  ASSERT_TRUE(retried);
  int value = 0;
  EXPECT_EQ(retried->Spare(value), S_OK);
  EXPECT_EQ(value, 7);
  EXPECT_NE(Binding::adapterMeta.load(), nullptr);
}

TEST(AllocationFailure, FromThenOnFailsEveryFactory) {
  auto entity = ZEBBaseUnknown_var::Attach((new TestEntity(kLateTypeA))->Principal());
  zeb::standin::ScopedAllocationFault fault(1, AllocationFaults::Mode::FromThenOn);
  EXPECT_FALSE(ZEBCast<ITestGreeter>(entity));
  EXPECT_FALSE(ZEBCast<ITestCounter>(entity));
  EXPECT_EQ(new TestEntity(kLateTypeB), nullptr);
  EXPECT_EQ(AllocationFaults::FailuresInjected(), 3);
}

// ---- threads ----

// Queries, AddRef and Release from several threads at once on one component: every thread sees
// the one adapter while it holds it, and when all let go nothing is left.
TEST(Threads, ShareOneComponentAndLeaveNothingBehind) {
  auto entity = ZEBBaseUnknown_var::Attach((new TestEntity(kLateTypeA))->Principal());
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        auto greeter = ZEBCast<ITestGreeter>(entity);
        auto again = ZEBCast<ITestGreeter>(entity);
        auto counter = ZEBCast<ITestCounter>(greeter);
        if (!greeter || again.Get() != greeter.Get() || !counter ||
            ZEBCast<ZEBBaseUnknown>(counter).Get() != entity.Get()) {
          ++mismatches;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(static_cast<ZEBComponent*>(entity.Get())->ComponentRefCount(), 1);
}

// Counts across threads. The thread that makes an object counts it without atomic operations;
// a reference it counted may be dropped on any other thread. An object goes once its last
// reference is dropped: at once when the thread that made it drops it or has ended, otherwise
// when that thread next releases anything or reads the live-object table.

// An object of its own that tells when it is destroyed.
class Watched final : public ZEBBaseUnknown {
 public:
  explicit Watched(std::atomic<int>& destroyed) : destroyed_(destroyed) {}
  ~Watched() override { ++destroyed_; }

 private:
  std::atomic<int>& destroyed_;
};

// Runs the work on a thread of its own and waits for it to end.
template <class Work>
void OnAnotherThread(Work&& work) {
  std::thread(std::forward<Work>(work)).join();
}

TEST(Threads, AnObjectReleasedLastElsewhereGoesWhenItsThreadNextReleases) {
  std::atomic<int> destroyed{0};
  auto object = ZEBBaseUnknown_var::Attach(new Watched(destroyed));
  ZEBBaseUnknown* elsewhere = object.Get();
  elsewhere->AddRef();  // for the other thread
  object = nullptr;
  EXPECT_EQ(destroyed.load(), 0);
  OnAnotherThread([&] { elsewhere->Release(); });
  EXPECT_EQ(destroyed.load(), 0) << "its thread has not released anything since";
  auto other = ZEBBaseUnknown_var::Attach(new Watched(destroyed));
  other = nullptr;
  EXPECT_EQ(destroyed.load(), 2);
}

TEST(Threads, AnObjectOfAThreadThatEndedGoesWithItsLastReference) {
  std::atomic<int> destroyed{0};
  ZEBBaseUnknown* made = nullptr;
  OnAnotherThread([&] {
    made = new Watched(destroyed);
    made->AddRef();
    made->Release();
  });
  made->AddRef();
  made->Release();
  EXPECT_EQ(destroyed.load(), 0);
  made->Release();
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(Threads, AComponentDroppedLastOnAnotherThreadLeavesNothingInTheLiveTable) {
  auto entity = ZEBBaseUnknown_var::Attach((new TestEntity(kLateTypeA))->Principal());
  auto greeter = ZEBCast<ITestGreeter>(entity);
  const std::int64_t live = Live(LiveKind::Component, kLateTypeA);
  ZEBBaseUnknown* last = entity.Detach();
  greeter = nullptr;
  OnAnotherThread([&] { last->Release(); });
  EXPECT_EQ(Live(LiveKind::Component, kLateTypeA), live - 1);
  EXPECT_EQ(Live(LiveKind::Extension, "TestExtension"), 0);
}

// References taken and dropped on many threads at once: every object goes once, after its last
// reference.
TEST(Threads, ReferencesOfManyThreadsAreCountedOnce) {
  constexpr int kObjects = 64;
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::atomic<int> destroyed{0};
  std::vector<ZEBBaseUnknown*> objects;
  for (int i = 0; i < kObjects; ++i) objects.push_back(new Watched(destroyed));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (int i = t; i < kObjects; i += kThreads) {
          ZEBBaseUnknown* object = objects[static_cast<std::size_t>(i)];
          object->AddRef();
          ZEBBaseUnknown_var held(object);
          object->Release();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(destroyed.load(), 0);
  // Each object's made reference is dropped on a thread that did not make it.
  OnAnotherThread([&] {
    for (ZEBBaseUnknown* object : objects) object->Release();
  });
  LiveObjects::Snapshot();  // the thread that made them reads the table
  EXPECT_EQ(destroyed.load(), kObjects);
}

// ---- the live-object check itself ----

TEST(LiveObjectCheck, FailsOnAReferenceLeakedOnPurposeAndNamesIt) {
  auto entity = ZEBBaseUnknown_var::Attach((new TestEntity(kLateTypeA))->Principal());
  ZEBBaseUnknown* leaked = nullptr;
  {
    quorvane::testing::LiveObjectCheck check;
    leaked = ZEBCast<ITestCounter>(entity).Detach();
    EXPECT_NONFATAL_FAILURE(check.ExpectNoGrowth("leaky code"),
                            "adapter ITestCounter on TestExtension +1");
  }
  leaked->Release();
}

}  // namespace
