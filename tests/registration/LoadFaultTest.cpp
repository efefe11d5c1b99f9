// The library's load under allocation failure: the k-th allocation of the component and
// metaclass allocators, or of the standard library (every form of operator new), fails, for
// k = 1, 2, ... until the load no longer reaches k. The load never throws or ends the process.
// Failing the runtime's allocators once, every binding answers afterwards; otherwise every
// binding answers and the library's key opens every package, or the host's load reports the
// registrations it lost, never a binding or a package that stays dead unseen. A loaded library
// stays loaded, so every load runs in a child process of this one, which never loads the library
// itself.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <exception>
#include <iterator>
#include <string>
#include <vector>

#include "platform/PLMIPosCoreObject.h"
#include "standin/ClientCoreHost.h"
#include "standin/KeyRegistry.h"
#include "standin/RuntimeHost.h"
#include "tests/registration/KeyJournalText.h"
#include "tests/registration/LateTypeCases.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RefusedAllocations.h"

namespace {

using quorvane::testing::ChildResult;
using quorvane::testing::kLateTypes;
using quorvane::testing::kPackages;
using quorvane::testing::RefusedAllocations;
using quorvane::testing::WriteAll;
using zeb::standin::AllocationFaults;
using zeb::standin::ClientCoreSession;

// Which allocations fail: the runtime's (true) or the standard library's.
struct LoadFault {
  bool runtime;
  AllocationFaults::Mode mode;
};

// How a child's load ended.
enum LoadOutcome : int {
  kEveryBindingAnswers = 10,
  kLossReported = 11,         // the bindings that do not answer are among those the load reported
  kSilentlyDeadBinding = 12,  // or a package the key does not open
  kNotOpened = 13,
  kFaultNotReached = 14,  // the load made fewer than k allocations, and lost nothing
  kLossWithoutFault = 15,
};

// Whether the load reported the registration lost: by the line that names it, or among those
// that memory left without a line of their own.
bool Reported(const zeb::standin::ComponentLibraryLoad& load, const std::string& named) {
  for (const std::string& line : load.refused) {
    if (line.rfind(named + ":", 0) == 0) return true;
  }
  return load.unrecorded > 0;
}

// An entity of every late type, made before the library is loaded, as the platform's may be.
struct Entities {
  ClientCoreSession session;
  std::vector<ZEBBaseUnknown_var> ofLateType;
  Entities() {
    for (const auto& lateType : kLateTypes) ofLateType.push_back(lateType.make(session));
  }
};

// In the child: loads the library with the fault armed, then asks the entity of every late type
// for its binding, and writes what it saw.
int LoadUnderFault(int out, int k, LoadFault fault, const Entities& entities) {
  void* handle = nullptr;
  bool reached = false;
  if (fault.runtime) {
    AllocationFaults::FailNth(k, fault.mode, /*metaClassesToo=*/true);
    handle = dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    reached = AllocationFaults::FailuresInjected() > 0;
    AllocationFaults::Disarm();
  } else {
    RefusedAllocations::FailNth(k, fault.mode == AllocationFaults::Mode::Once
                                       ? RefusedAllocations::Mode::Once
                                       : RefusedAllocations::Mode::FromThenOn);
    handle = dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    reached = RefusedAllocations::Refused() > 0;
    RefusedAllocations::Disarm();
  }
  // The library is loaded now; the host's load reports what it lost.
  if (!handle) {
    const char* error = dlerror();
    WriteAll(out, std::string(error ? error : "not opened") + '\n');
    return kNotOpened;
  }
  const zeb::standin::ComponentLibraryLoad load =
      zeb::standin::LoadComponentLibrary(QUORVANE_LIBRARY_PATH);
  if (!load.handle) {
    WriteAll(out, load.error + '\n');
    return kNotOpened;
  }
  for (const std::string& line : load.refused) WriteAll(out, "reported " + line + '\n');
  bool silent = false;
  const auto* key = static_cast<const ZEBUnicodeString*>(dlsym(handle, "Quorvane_Key"));
  for (const char* package : kPackages) {
    if (key && zeb::standin::IsKeyRegistered(package, *key)) continue;
    const bool reported = Reported(load, std::string("the key's registration for ") + package);
    WriteAll(out, std::string(reported ? "reported" : "silently") + " closed: " + package + '\n');
    silent = silent || !reported;
  }
  for (std::size_t at = 0; at < std::size(kLateTypes); ++at) {
    const auto object = ZEBCast<PLMIPosCoreObject>(entities.ofLateType[at]);
    ZEBUnicodeString id;
    if (object && object->GetID(id) == S_OK) continue;
    const bool reported = Reported(load, kLateTypes[at].ObjectFactory());
    WriteAll(out, std::string(reported ? "reported" : "silently") +
                      " dead: " + kLateTypes[at].ObjectFactory() + '\n');
    silent = silent || !reported;
  }
  if (silent) return kSilentlyDeadBinding;
  if (!reached) return load.Succeeded() ? kFaultNotReached : kLossWithoutFault;
  return load.refused.empty() ? kEveryBindingAnswers : kLossReported;
}

class LoadUnderAllocationFailure : public ::testing::TestWithParam<LoadFault> {};

TEST_P(LoadUnderAllocationFailure, LeavesEveryBindingAnsweringOrReportsTheLoss) {
  ASSERT_EQ(dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the library must not be loaded in this process";
  // Only the runtime's metaclasses are asked for again when they find no memory.
  const bool once = GetParam().runtime && GetParam().mode == AllocationFaults::Mode::Once;
  const Entities entities;
  int losses = 0;
  int k = 1;
  for (; k < 1000; ++k) {
    const ChildResult child = quorvane::testing::RunInChild(
        [&](int out) { return LoadUnderFault(out, k, GetParam(), entities); });
    if (child.exitCode == kFaultNotReached || child.exitCode == kLossWithoutFault) {
      EXPECT_EQ(child.exitCode, kFaultNotReached) << "a load without failure\n" << child.output;
      break;
    }
    if (child.exitCode == kLossReported) ++losses;
    const bool sound =
        child.exitCode == kEveryBindingAnswers || (!once && child.exitCode == kLossReported);
    EXPECT_TRUE(sound) << "failing allocation " << k << ": outcome " << child.exitCode
                       << ", signal " << child.signal << '\n'
                       << child.output;
  }
  EXPECT_GT(k, 1) << "the load allocates";
  EXPECT_LT(k, 1000) << "the load never stopped reaching the failing allocation";
  if (GetParam().mode == AllocationFaults::Mode::FromThenOn) {
    EXPECT_GT(losses, 0) << "a load that loses every metaclass reports it";
  }
}

INSTANTIATE_TEST_SUITE_P(Failing, LoadUnderAllocationFailure,
                         ::testing::Values(LoadFault{true, AllocationFaults::Mode::Once},
                                           LoadFault{true, AllocationFaults::Mode::FromThenOn},
                                           LoadFault{false, AllocationFaults::Mode::Once},
                                           LoadFault{false, AllocationFaults::Mode::FromThenOn}),
                         [](const auto& info) {
                           return std::string(info.param.runtime ? "TheRuntimes"
                                                                 : "TheStandardLibrarys") +
                                  (info.param.mode == AllocationFaults::Mode::Once ? "Once"
                                                                                   : "FromThenOn");
                         });

TEST(ComponentLibraryLoad, ReportsALibraryThatCannotBeOpened) {
  const auto load = zeb::standin::LoadComponentLibrary("libQuorvaneNowhere.so");
  EXPECT_EQ(load.handle, nullptr);
  EXPECT_NE(load.error, "");
  EXPECT_FALSE(load.Succeeded());
}

}  // namespace
