#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/BackgroundQueue.h"
#include "platform/runtime/CompletionGroup.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/SerialQueue.h"
#include "platform/runtime/Uuid.h"
#include "tests/support/MainLoop.h"

namespace {

using namespace platform;

class QueuesTest : public testsupport::MainQueueTest {};

TEST_F(QueuesTest, SerialQueueRunsInOrderUnderItsLabelAfterTheHandleIsDropped) {
  std::vector<int> order;
  std::string label;
  bool done = false;
  {
    auto queue = SerialQueue::create("Test.queue");
    for (int i = 0; i < 100; ++i) queue->post([&order, i] { order.push_back(i); });
    queue->post([&] {
      label = SerialQueue::currentLabel();
      MainQueue::shared().post([&] { done = true; });
    });
  }
  ASSERT_TRUE(testsupport::runMainUntil([&] { return done; }));
  EXPECT_EQ(label, "Test.queue");
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(SerialQueue::currentLabel(), "");
}

// Hundreds of serial queues at once run on the background pool's few threads: each keeps its
// own order and never runs two of its tasks at the same time, while queues run side by side.
TEST_F(QueuesTest, SerialQueuesShareThePoolsThreadsAndEachKeepsItsOrder) {
  constexpr int kQueues = 300;
  constexpr int kTasks = 40;
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::vector<std::vector<int>> seen(kQueues);
  std::atomic<int> finishedQueues{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::unique_ptr<std::atomic<int>>> running;
  for (int q = 0; q < kQueues; ++q) running.push_back(std::make_unique<std::atomic<int>>(0));
  for (int q = 0; q < kQueues; ++q) {
    auto queue = SerialQueue::create("Test.queue." + std::to_string(q));
    for (int t = 0; t < kTasks; ++t) {
      queue->post([&, q, t] {
        if (++*running[q] != 1) overlapped = true;
        {
          std::lock_guard lock(mutex);
          threads.insert(std::this_thread::get_id());
        }
        seen[q].push_back(t);  // unguarded: the queue's own order is what makes this safe
        if (SerialQueue::currentLabel() != "Test.queue." + std::to_string(q)) overlapped = true;
        --*running[q];
        if (t == kTasks - 1 && ++finishedQueues == kQueues) MainQueue::shared().post([] {});
      });
    }
  }
  ASSERT_TRUE(testsupport::runMainUntil([&] { return finishedQueues.load() == kQueues; }));
  EXPECT_FALSE(overlapped);
  EXPECT_LE(threads.size(), BackgroundQueue::shared().threadCount());
  for (int q = 0; q < kQueues; ++q) {
    ASSERT_EQ(seen[q].size(), static_cast<size_t>(kTasks));
    for (int t = 0; t < kTasks; ++t) ASSERT_EQ(seen[q][t], t) << "queue " << q;
  }
}

TEST_F(QueuesTest, BackgroundQueueRunsTasksConcurrently) {
  // Two tasks that each wait for the other can only finish when they run at the same time.
  std::atomic<int> arrived{0};
  std::atomic<int> finished{0};
  for (int i = 0; i < 2; ++i) {
    BackgroundQueue::shared().post([&] {
      ++arrived;
      while (arrived.load() < 2) std::this_thread::yield();
      if (++finished == 2) MainQueue::shared().post([] {});
    });
  }
  EXPECT_TRUE(testsupport::runMainUntil([&] { return finished.load() == 2; }));
}

TEST_F(QueuesTest, CompletionGroupNotifiesOnceWhenTheCountReturnsToZero) {
  CompletionGroup group;
  int notified = 0;
  group.enter();
  group.enter();
  group.notify(MainQueue::shared(), [&] { ++notified; });
  group.leave();
  testsupport::drainMain();
  EXPECT_EQ(notified, 0);
  group.leave();
  EXPECT_EQ(notified, 0) << "notification is posted, not run inside leave()";
  testsupport::drainMain();
  EXPECT_EQ(notified, 1);
  group.enter();
  group.leave();
  testsupport::drainMain();
  EXPECT_EQ(notified, 1);
}

TEST_F(QueuesTest, CompletionGroupNotifiesAtOnceWhenAlreadyEmpty) {
  CompletionGroup group;
  bool notified = false;
  group.notify(MainQueue::shared(), [&] { notified = true; });
  testsupport::drainMain();
  EXPECT_TRUE(notified);
}

TEST_F(QueuesTest, CompletionGroupJoinsWorkFromManyThreads) {
  CompletionGroup group;
  bool notified = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) group.enter();
  group.notify(MainQueue::shared(), [&] { notified = true; });
  for (int i = 0; i < 8; ++i) threads.emplace_back([group]() mutable { group.leave(); });
  EXPECT_TRUE(testsupport::runMainUntil([&] { return notified; }));
  for (auto& t : threads) t.join();
}

TEST(CompletionGroupDeathTest, LeavingAnEmptyGroupStopsTheProcess) {
  EXPECT_DEATH(CompletionGroup().leave(), "CompletionGroup left more often than entered");
}

TEST(UuidTest, IsCanonicalUpperCaseAndRandom) {
  const std::string a = makeUuid();
  ASSERT_EQ(a.size(), 36u);
  for (size_t i = 0; i < a.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(a[i], '-');
    } else {
      EXPECT_TRUE((a[i] >= '0' && a[i] <= '9') || (a[i] >= 'A' && a[i] <= 'F')) << a;
    }
  }
  EXPECT_NE(a, makeUuid());
}

}  // namespace
