// main() of every test executable: GoogleTest and GoogleMock, with the live-object check as a
// listener around every test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "tests/support/LiveObjectCheck.h"

namespace quorvane::testing {

void LiveObjectCheck::ExpectNoGrowth(const char* where) const {
  const std::string growth = Growth();
  if (!growth.empty()) {
    ADD_FAILURE() << where << " left live objects behind:\n"
                  << growth << "live objects now:\n"
                  << zeb::standin::LiveObjects::Table(zeb::standin::LiveObjects::Snapshot());
  }
}

namespace {

// Appended after the default printer; GoogleTest calls OnTestEnd in reverse order, so the
// failure is recorded before the test's result is printed.
class LiveObjectListener final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { check_.emplace(); }
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (check_) check_->ExpectNoGrowth("the test");
    check_.reset();
  }

 private:
  std::optional<LiveObjectCheck> check_;
};

}  // namespace
}  // namespace quorvane::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new quorvane::testing::LiveObjectListener);
  return RUN_ALL_TESTS();
}
