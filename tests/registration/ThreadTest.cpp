// Threads beside the client core: while the client-core thread works (asks for core entities,
// calls the library's operations), other threads count and release what it handed them and ask
// the runtime for the library's interfaces, as the client core's threading rule allows. Run
// under the tsan and asan workflows, these find what releasing on another thread breaks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBPLMClientCore.h"
#include "platform/ZEBPLMClientCoreKeys.h"
#include "standin/ClientCoreHost.h"

namespace {

using zeb::standin::ClientCoreSession;
using SpecVar = ZEBVar<ZEBIPLMClientCoreSpecializedEntity>;
using CoreVar = ZEBVar<ZEBIPLMClientCoreEntity>;

constexpr int kRounds = 2000;

// The library, opened on first use and kept for the rest of the process: the interface
// dictionary holds its factories.
void* Library() {
  static void* const library = dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  return library;
}

// Hands one object at a time from the client-core thread to the other threads, and lets both go
// on together, each after a varying short delay: what the taker does with the object (releasing
// the last reference, often) then meets what the client-core thread does next at a different
// offset every time.
template <class T>
class Handoff {
 public:
  void Give(T object) {
    std::unique_lock lock(mutex_);
    slot_ = std::move(object);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !slot_; });
    lock.unlock();
    Stagger(++started_ * 37);
  }
  // The next object, or nothing once the giver is done.
  std::optional<T> Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return slot_ || done_; });
    std::optional<T> taken = std::exchange(slot_, std::nullopt);
    const int start = started_ + 1;  // the giver cannot pass Give before this lock is let go
    changed_.notify_all();
    lock.unlock();
    if (taken) {
      while (started_.load() < start) {
      }
      Stagger(start * 101);
    }
    return taken;
  }
  void Done() {
    const std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }

 private:
  static void Stagger(int seed) {
    for (int step = 0; step < seed % 1024; ++step) {
      std::atomic_signal_fence(std::memory_order_seq_cst);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<T> slot_;
  bool done_ = false;
  std::atomic<int> started_{0};
};

// The client-core thread asks for the core entities of an ACI and of its authorization, and
// hands each to another thread that queries it for its kind view and releases both: mostly the
// last references. A core entity on its way out must never be handed out again.
TEST(ClientCoreThreads, CoreEntitiesReleasedOnAnotherThreadAreNeverHandedOutOnTheirWayOut) {
  ClientCoreSession session;
  const ZEBUnicodeString key = ZEBPLMClientCoreKeyCreation();
  const ZEBPLMClientCoreKeyRegistration registration("PLMPosAuthACI", key);
  const ZEBBaseUnknown_var aci = session.CreateReference("PLMPosAuthACIRef");
  const ZEBBaseUnknown_var authorization = session.CreateConnection(aci, "PLMPosAuthorizationCnx");
  const std::pair<SpecVar, const IID*> entities[] = {
      {ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(aci), &IID_ZEBIPLMClientCoreReference},
      {ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(authorization),
       &IID_ZEBIPLMClientCoreConnection}};

  Handoff<std::pair<CoreVar, const IID*>> handoff;
  std::atomic<int> missingViews{0};
  std::thread releaser([&] {
    while (auto taken = handoff.Take()) {
      void* view = nullptr;
      if (FAILED(taken->first->QueryInterface(*taken->second, &view)) || !view) ++missingViews;
      if (view) static_cast<ZEBBaseUnknown*>(view)->Release();
    }
  });
  int failures = 0;
  // One entity at a time, so that each request meets the release of the last one handed out.
  for (const auto& [entity, kindView] : entities) {
    for (int round = 0; round < kRounds; ++round) {
      CoreVar core;
      ZEBVar<ZEBIAdpType> type;
      if (FAILED(entity->GetCoreEntity(key, core.Put())) || !core ||
          FAILED(core->GetEntityType(type.Put())) || !type) {
        ++failures;
        continue;
      }
      handoff.Give({std::move(core), kindView});
    }
  }
  handoff.Done();
  releaser.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(missingViews.load(), 0);
}

// The library's operations on the client-core thread, while two other threads ask the same
// entities for PLMIPosCoreObject and release the core entities and kind views the client-core
// thread obtained under the library's own key, which the library's calls use as well.
TEST(ClientCoreThreads, LibraryCallsRunWhileOtherThreadsReleaseWhatTheyWereHanded) {
  ASSERT_NE(Library(), nullptr) << dlerror();
  const auto* key = static_cast<const ZEBUnicodeString*>(dlsym(Library(), "Quorvane_Key"));
  ASSERT_NE(key, nullptr);

  ClientCoreSession session;
  const ZEBBaseUnknown_var aci =
      session.CreateReference("PLMPosAuthACIRef", {{"V_id", std::string("ACI-1")}});
  const ZEBBaseUnknown_var condition =
      session.CreateReference("PLMPosConditionRef", {{"V_id", std::string("COND-1")}});
  struct Subject {
    ZEBBaseUnknown_var entity;
    const IID* kindView;
    std::string id;
  };
  const Subject subjects[] = {
      {aci, &IID_ZEBIPLMClientCoreReference, "ACI-1"},
      {session.CreateConnection(aci, "PLMPosAuthorizationCnx", {{"V_id", std::string("AUTH-1")}}),
       &IID_ZEBIPLMClientCoreConnection, "AUTH-1"},
      {session.CreateInstance(aci, condition, {{"V_id", std::string("CI-1")}}),
       &IID_ZEBIPLMClientCoreInstance, "CI-1"},
      {session.CreateReference("PLMPosFunctionACIRef", {{"V_id", std::string("FACI-1")}}),
       &IID_ZEBIPLMClientCoreReference, "FACI-1"},
  };

  struct Handed {
    ZEBBaseUnknown_var entity;
    CoreVar core;
    ZEBBaseUnknown_var kindView;
  };
  Handoff<Handed> handoff;
  std::atomic<int> unanswered{0};
  std::vector<std::thread> workers;
  for (int worker = 0; worker < 2; ++worker) {
    workers.emplace_back([&] {
      while (auto handed = handoff.Take()) {
        if (!ZEBCast<PLMIPosCoreObject>(handed->entity)) ++unanswered;
        const ZEBBaseUnknown_var counted = ZEBCast<ZEBBaseUnknown>(handed->core);
        if (!counted || counted != ZEBCast<ZEBBaseUnknown>(handed->kindView)) ++unanswered;
      }
    });
  }
  int wrong = 0;
  for (const Subject& subject : subjects) {
    const auto specialized = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(subject.entity);
    for (int round = 0; round < kRounds; ++round) {
      Handed handed{subject.entity, nullptr, nullptr};
      specialized->GetCoreEntity(*key, handed.core.Put());
      void* view = nullptr;
      if (handed.core) handed.core->QueryInterface(*subject.kindView, &view);
      handed.kindView = ZEBBaseUnknown_var::Attach(static_cast<ZEBBaseUnknown*>(view));
      if (!handed.kindView) ++wrong;
      handoff.Give(std::move(handed));
      // The library asks for the same core entity while a worker lets it go.
      ZEBUnicodeString id;
      const auto object = ZEBCast<PLMIPosCoreObject>(subject.entity);
      if (!object || FAILED(object->GetID(id)) || id.Str() != subject.id) ++wrong;
    }
  }
  handoff.Done();
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(unanswered.load(), 0);
}

}  // namespace
