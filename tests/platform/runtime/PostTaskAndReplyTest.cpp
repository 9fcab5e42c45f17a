#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/runtime/BackgroundQueue.h"
#include "platform/runtime/BindWeak.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/PostTaskAndReply.h"
#include "platform/runtime/SerialQueue.h"
#include "tests/support/MainLoop.h"

namespace {

using namespace platform;

class PostTaskAndReplyTest : public testsupport::MainQueueTest {
 protected:
  // Drains the main queue once more after the reply, so a second reply would have been seen.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      testsupport::drainMain();
    }
  }
  const std::thread::id mainThread_ = std::this_thread::get_id();
};

class Owner : public std::enable_shared_from_this<Owner> {
 public:
  void received(std::string text) { replies.push_back(std::move(text)); }
  std::vector<std::string> replies;
};

TEST_F(PostTaskAndReplyTest, WorkRunsOnTheQueueAndItsResultReachesTheReplyOnTheMainQueueOnce) {
  std::atomic<bool> workOnMain{true};
  std::thread::id replyThread;
  int replies = 0;
  std::string received;
  postTaskAndReply(
      BackgroundQueue::shared(),
      [&workOnMain, main = mainThread_] {
        workOnMain = std::this_thread::get_id() == main;
        return std::string("result");
      },
      [&](std::string result) {
        replyThread = std::this_thread::get_id();
        received = std::move(result);
        ++replies;
      });
  ASSERT_TRUE(testsupport::runMainUntil([&] { return replies > 0; }));
  settle();
  EXPECT_FALSE(workOnMain);
  EXPECT_EQ(replyThread, mainThread_);
  EXPECT_EQ(received, "result");
  EXPECT_EQ(replies, 1);
}

TEST_F(PostTaskAndReplyTest, WorkWithoutAResultRunsBeforeAReplyWithoutArguments) {
  auto queue = SerialQueue::create("Test.reply");
  std::atomic<bool> workDone{false};
  bool workDoneBeforeReply = false;
  int replies = 0;
  postTaskAndReply(
      *queue, [&workDone] { workDone = true; },
      [&] {
        workDoneBeforeReply = workDone;
        ++replies;
      });
  ASSERT_TRUE(testsupport::runMainUntil([&] { return replies > 0; }));
  settle();
  EXPECT_TRUE(workDoneBeforeReply);
  EXPECT_EQ(replies, 1);
}

TEST_F(PostTaskAndReplyTest, AReplyBoundWeaklyIsDroppedWhenItsOwnerHasGoneAndTheWorkStillRuns) {
  auto kept = std::make_shared<Owner>();
  auto dropped = std::make_shared<Owner>();
  std::weak_ptr<Owner> droppedWatch = dropped;
  std::atomic<int> worked{0};
  std::atomic<bool> release{false};
  auto work = [&worked, &release] {
    while (!release) std::this_thread::yield();
    ++worked;
    return std::string("late");
  };
  postTaskAndReply(BackgroundQueue::shared(), work, bindWeak(&Owner::received, kept));
  postTaskAndReply(BackgroundQueue::shared(), work, bindWeak(&Owner::received, dropped));
  dropped.reset();  // the owner goes while its work is still running
  EXPECT_TRUE(droppedWatch.expired());
  release = true;
  ASSERT_TRUE(testsupport::runMainUntil([&] { return worked == 2 && !kept->replies.empty(); }));
  settle();
  EXPECT_EQ(kept->replies, (std::vector<std::string>{"late"}));
}

TEST_F(PostTaskAndReplyTest, ReplyOnMainHandsEachCallsArgumentsToTheMainQueue) {
  std::vector<std::pair<int, std::string>> seen;
  std::thread::id replyThread;
  auto completion = replyOnMain([&](int n, const std::string& text) {
    replyThread = std::this_thread::get_id();
    seen.emplace_back(n, text);
  });
  std::thread caller([&completion] {
    std::string moved = "two";
    completion(1, std::string("one"));
    completion(2, std::move(moved));
  });
  caller.join();
  EXPECT_TRUE(seen.empty());  // nothing runs inside the call
  ASSERT_TRUE(testsupport::runMainUntil([&] { return seen.size() == 2; }));
  settle();
  EXPECT_EQ(replyThread, mainThread_);
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{1, "one"}, {2, "two"}}));
}

}  // namespace
