/*
 * Tests the shared MainQueue. Plain posts run in FIFO order, including posts made by running
 * tasks. Delayed posts follow the fixture's manual clock on monotonic time, so wall-clock changes
 * do not affect them. runUntil waits for posts from other threads and gives up at a timeout, and
 * run sleeps on the real clock until quit.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/runtime/MainQueue.h"
#include "tests/support/MainLoop.h"

namespace {

using platform::MainQueue;

class MainQueueRunTest : public testsupport::MainQueueTest {};

TEST_F(MainQueueRunTest, RunsPostsInOrderIncludingTasksPostedByTasks) {
  std::vector<int> order;
  MainQueue::shared().post([&] {
    order.push_back(1);
    // The nested post joins the queue behind 2, so the order is 1, 2, 3 and three tasks run in the
    // drain.
    MainQueue::shared().post([&] { order.push_back(3); });
  });
  MainQueue::shared().post([&] { order.push_back(2); });
  EXPECT_EQ(testsupport::drainMain(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(MainQueueRunTest, DelayedTasksRunWhenTheClockReachesThemInDueOrder) {
  std::vector<int> order;
  MainQueue::shared().postAfter(2.0, [&] { order.push_back(2); });
  MainQueue::shared().postAfter(1.0, [&] { order.push_back(1); });
  // Tasks due at the same time run in posting order, ahead of the one due later.
  MainQueue::shared().postAfter(1.0, [&] { order.push_back(11); });
  testsupport::drainMain();
  EXPECT_TRUE(order.empty());
  advance(0.999);
  EXPECT_TRUE(order.empty());
  // 0.999 plus 0.001 reaches exactly 1.0, the due time of the first two.
  advance(0.001);
  EXPECT_EQ(order, (std::vector<int>{1, 11}));
  advance(5);
  EXPECT_EQ(order, (std::vector<int>{1, 11, 2}));
}

// Timers run on monotonic time: setting the wall clock back an hour or forward a day makes
// none fire early or late.
TEST_F(MainQueueRunTest, SettingTheWallClockMovesNoTimer) {
  std::vector<int> fired;
  for (const double jump : {-3600.0, 86400.0}) {
    SCOPED_TRACE(::testing::Message() << "wall clock moved by " << jump);
    fired.clear();
    MainQueue::shared().postAfter(10, [&] { fired.push_back(10); });
    advance(4);
    // The 10-second timer has 4 seconds behind it. The 1-second timer fires at 5, and the
    // 10-second one does not fire at 9.75 but does at exactly 10.
    clock_->set(clock_->now() + jump);
    MainQueue::shared().postAfter(1, [&] { fired.push_back(1); });
    // Steps that add up exactly in binary, so "on time" is exact.
    advance(0.75);
    EXPECT_TRUE(fired.empty());
    advance(0.25);
    EXPECT_EQ(fired, (std::vector<int>{1}));
    advance(4.75);
    EXPECT_EQ(fired, (std::vector<int>{1}));
    advance(0.25);
    EXPECT_EQ(fired, (std::vector<int>{1, 10}));
  }
}

TEST_F(MainQueueRunTest, TheManualClockSetsTheWallAloneAndAdvancesBoth) {
  const platform::TimeStamp wall = clock_->now();
  const platform::MonotonicTime monotonic = clock_->monotonicNow();
  // set moves only the wall clock; advance moves both.
  clock_->set(wall - 3600);
  EXPECT_EQ(clock_->now(), wall - 3600);
  EXPECT_EQ(clock_->monotonicNow(), monotonic);
  clock_->advance(2.5);
  EXPECT_EQ(clock_->now(), wall - 3600 + 2.5);
  EXPECT_EQ(clock_->monotonicNow(), monotonic + platform::Seconds(2.5));
  // A negative advance stops the process.
  EXPECT_DEATH(clock_->advance(-1), "ManualClock::advance: time cannot go back");
}

TEST_F(MainQueueRunTest, RunUntilWaitsForPostsFromOtherThreads) {
  bool arrived = false;
  // The worker's empty post runs but does not end the wait; only the poster's later post does.
  std::thread worker([] { MainQueue::shared().post([] {}); });
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    MainQueue::shared().post([&] { arrived = true; });
  });
  EXPECT_TRUE(testsupport::runMainUntil([&] { return arrived; }));
  worker.join();
  poster.join();
}

TEST_F(MainQueueRunTest, WatchdogEndsAWaitForACallbackThatNeverComes) {
  const auto started = std::chrono::steady_clock::now();
  // runUntil gives up after the 50 ms timeout, not before, and returns false.
  EXPECT_FALSE(MainQueue::shared().runUntil([] { return false; }, std::chrono::milliseconds(50)));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
}

TEST(MainQueueRealClock, RunSleepsUntilADelayedTaskAndQuits) {
  // With no fixture, leftover tasks from earlier tests are discarded first, and the real clock is
  // used.
  MainQueue::shared().discardAllForTesting();
  bool ran = false;
  MainQueue::shared().postAfter(0.02, [&] {
    ran = true;
    MainQueue::shared().quit();
  });
  // run returns only once the delayed task calls quit.
  MainQueue::shared().run();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(MainQueue::shared().isCurrentThread());
}

}  // namespace
