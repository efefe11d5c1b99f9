// Loads libQuorvane.so as the platform loads its libraries, once, before the first test of the
// program; the interface dictionary then serves the library's bindings to every test.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

class LoadedLibrary final : public ::testing::Environment {
 public:
  void SetUp() override {
    library_ = dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }

 private:
  void* library_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const gLoadedLibrary =
    ::testing::AddGlobalTestEnvironment(new LoadedLibrary);

}  // namespace
