// Counting and queries from other threads while the client-core thread works: the client-core
// thread runs every operation of the table on every class that publishes it, while other threads
// add and release references on, and ask for every interface of the library, the entities, their
// client-core views (the core entities under the library's key included) and adapters. Under the
// tsan workflow this finds what the runtime's and the client core's counting and queries do not
// guard.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/PLMIPosCoreObject.h"
#include "platform/ZEBPLMClientCore.h"
#include "standin/ClientCoreHost.h"
#include "tests/hardening/OperationTable.h"

namespace quorvane::hardening {
namespace {

// What the other threads are handed: every object of the model, its client-core views and its
// PLMIPosCoreObject adapter, held throughout; the adapters of the other bindings they ask for
// come and go as they and the client-core thread ask and release them.
std::vector<ZEBBaseUnknown_var> Handed(const Model& model, const ZEBUnicodeString& key) {
  std::vector<ZEBBaseUnknown_var> handed;
  for (const ZEBBaseUnknown_var& object : model.All()) {
    handed.push_back(object);
    if (auto adapter = ZEBCast<PLMIPosCoreObject>(object)) handed.push_back(adapter);
    const auto entity = ZEBCast<ZEBIPLMClientCoreSpecializedEntity>(object);
    if (!entity) continue;
    handed.push_back(ZEBCast<ZEBILinkableObject>(object));
    ZEBVar<ZEBIPLMClientCoreEntity> core;
    entity->GetCoreEntity(key, core.Put());
    if (core) handed.push_back(core);
  }
  return handed;
}

TEST(AcrossThreads, CountingAndQueriesGoOnWhileTheClientCoreThreadRunsEveryOperation) {
  ASSERT_FALSE(LibraryKey().IsNull());
  zeb::standin::ClientCoreSession session;
  Model model(session);
  const std::vector<ZEBBaseUnknown_var> handed = Handed(model, LibraryKey());
  std::atomic<bool> done{false};
  std::atomic<int> refused{0};
  std::vector<std::thread> others;
  for (int thread = 0; thread < 3; ++thread) {
    others.emplace_back([&] {
      while (!done.load()) {
        for (const ZEBBaseUnknown_var& object : handed) {
          object->AddRef();
          object->Release();
          for (const Binding& binding : Bindings()) {
            void* view = nullptr;
            const HRESULT result = object->QueryInterface(*binding.iid, &view);
            if (SUCCEEDED(result) && view) static_cast<ZEBBaseUnknown*>(view)->Release();
            if (result == E_OUTOFMEMORY) ++refused;
          }
        }
      }
    });
  }
  for (int round = 0; round < 2; ++round) {
    for (const Operation& operation : Operations()) {
      for (const std::string& className : PublishingClasses(operation.interfaceName)) {
        Call call(model, model.Of(className), *operation.iid);
        ASSERT_TRUE(call.HasView()) << operation.Label() << " on " << className;
        operation.call(call);
      }
    }
  }
  done = true;
  for (std::thread& thread : others) thread.join();
  EXPECT_EQ(refused.load(), 0);
}

}  // namespace
}  // namespace quorvane::hardening
