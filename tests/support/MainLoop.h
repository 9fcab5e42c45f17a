#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/runtime/Clock.h"
#include "platform/runtime/MainQueue.h"

namespace testsupport {

// Runs the main queue until `done()` holds; fails the test when the watchdog runs out first,
// so a callback that never comes fails instead of hanging.
inline ::testing::AssertionResult runMainUntil(const std::function<bool()>& done,
                                               std::chrono::milliseconds watchdog = std::chrono::seconds(10)) {
  if (platform::MainQueue::shared().runUntil(done, watchdog)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "watchdog: condition not met within " << watchdog.count() << " ms";
}

// Runs every ready main-queue task (and delayed ones that fell due) until none is left.
inline size_t drainMain() { return platform::MainQueue::shared().runUntilIdle(); }

// A test fixture with a manual clock on the main queue and an empty queue before and after.
class MainQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MainQueue::shared().discardAllForTesting();
    clock_ = std::make_shared<platform::ManualClock>();
    platform::MainQueue::shared().setClockForTesting(clock_);
    platform::MainQueue::shared().runUntilIdle();
  }
  void TearDown() override {
    platform::MainQueue::shared().discardAllForTesting();
    platform::MainQueue::shared().setClockForTesting(std::make_shared<platform::SystemClock>());
  }
  // Moves the manual clock and runs what fell due.
  void advance(double seconds) {
    clock_->advance(seconds);
    drainMain();
  }
  std::shared_ptr<platform::ManualClock> clock_;
};

}  // namespace testsupport
