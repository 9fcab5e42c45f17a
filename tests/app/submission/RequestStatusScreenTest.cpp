/*
 * Tests the screen that lists this device's channel requests, read from the "channelRequest" node
 * of the in-memory store that SubmissionTest resets. entry() builds one stored request as JSON,
 * open() pushes the screen and drains the main queue so the asynchronous read has answered, and
 * rows() flattens each cell into its link and status. Tests check filtering by device,
 * newest-first order, one read per opening, empty input and an answer that arrives after the
 * screen is gone.
 */
#include <gtest/gtest.h>

#include "app/Cells/ChannelRequestCell.h"
#include "app/ViewControllers/Channel/ChannelRequestStatusViewController.h"
#include "tests/app/submission/SubmissionFixture.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;
using submissiontest::kDevice;

std::string entry(const std::string& username, const std::string& device, const std::string& status, double timestamp) {
  return R"({"device":")" + device + R"(","status":")" + status + R"(","timestamp":)" + std::to_string(timestamp) +
         R"(,"channel":{"username":")" + username + R"(","categoryId":"tech","origin":"user","shareLink":"https://t.me/)" +
         username + R"(","terms":["T"],"timestamp":1,"order":0}})";
}

class RequestStatusScreenTest : public submissiontest::SubmissionTest {
 protected:
  std::shared_ptr<ChannelRequestStatusViewController> open() {
    auto screen = push<ChannelRequestStatusViewController>();
    // Runs the queued main-loop work so the store read and the table reload have happened before
    // rows are checked.
    testsupport::drainMain();
    return screen;
  }
  // Each shown row as "<main text> <detail>".
  std::vector<std::string> rows(ChannelRequestStatusViewController& screen) {
    std::vector<std::string> out;
    for (const auto& cell : screen.tableView->visibleCells()) {
      EXPECT_TRUE(std::dynamic_pointer_cast<ChannelRequestCell>(cell));
      out.push_back(cell->textLabel()->text() + " " + cell->detailTextLabel()->text());
    }
    return out;
  }
};

TEST_F(RequestStatusScreenTest, ThisDevicesRequestsNewestFirstWithTheirStatus) {
  // k4 is the newest entry but belongs to another device, and k5 spells its status "Pending". Both
  // are left out, and the remaining rows are sorted by timestamp: 300.5, 200, 100.
  setTree(R"({"channelRequest":{
      "k1":)" + entry("oldest", kDevice, "approved", 100) + R"(,
      "k2":)" + entry("newest", kDevice, "pending", 300.5) + R"(,
      "k3":)" + entry("middle", kDevice, "rejected", 200) + R"(,
      "k4":)" + entry("newest", "DEVICE-B", "pending", 400) + R"(,
      "k5":)" + entry("broken", kDevice, "Pending", 500) + R"(}})");
  auto screen = open();
  EXPECT_EQ(rows(*screen), (std::vector<std::string>{"https://t.me/newest pending", "https://t.me/middle rejected",
                                                     "https://t.me/oldest approved"}));
  ASSERT_TRUE(screen->tableView->tableFooterView());

  // Tapping a row changes nothing.
  screen->tableView->userSelectedRow({0, 0});
  // A tap leaves no selection and pushes nothing.
  EXPECT_FALSE(screen->tableView->indexPathForSelectedRow());
  EXPECT_EQ(stack->topViewController(), screen);
}

TEST_F(RequestStatusScreenTest, TheListIsReadOncePerOpening) {
  setTree(R"({"channelRequest":{"k1":)" + entry("club", kDevice, "pending", 100) + "}}");
  auto first = open();
  ASSERT_EQ(rows(*first), (std::vector<std::string>{"https://t.me/club pending"}));

  setTree(R"({"channelRequest":{"k1":)" + entry("club", kDevice, "approved", 100) + "}}");
  // Shown again under another screen: not read again.
  stack->pushViewController(std::make_shared<ui::ViewController>(), false);
  stack->popViewController(false);
  testsupport::drainMain();
  EXPECT_EQ(rows(*first), (std::vector<std::string>{"https://t.me/club pending"}));

  first->backAction();
  // A new screen instance reads the store again and sees the change.
  auto second = open();
  EXPECT_EQ(rows(*second), (std::vector<std::string>{"https://t.me/club approved"}));
}

TEST_F(RequestStatusScreenTest, NoRequestsGiveAnEmptyTable) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no node", "{}"},
      {"only other devices", R"({"channelRequest":{"k1":)" + entry("club", "DEVICE-B", "pending", 1) + "}}"},
  };
  for (const auto& [name, json] : cases) {
    setTree(json);
    auto screen = open();
    EXPECT_TRUE(rows(*screen).empty()) << name;
    // The screen's `requests` is empty as well as its table.
    EXPECT_TRUE(screen->requests.empty()) << name;
    screen->backAction();
  }
}

TEST_F(RequestStatusScreenTest, AnAnswerAfterTheScreenHasGoneIsDropped) {
  setTree(R"({"channelRequest":{"k1":)" + entry("club", kDevice, "pending", 100) + "}}");
  // Reads of "channelRequest" stay unanswered until releaseHeldReads().
  submissiontest::memoryServices().faulty->holdReadsAt({"channelRequest"});
  auto screen = push<ChannelRequestStatusViewController>();
  testsupport::drainMain();
  EXPECT_TRUE(screen->requests.empty()) << "a read that has not answered leaves the table empty";

  std::weak_ptr<ChannelRequestStatusViewController> weak = screen;
  screen->backAction();
  // Dropping the last strong reference must free the screen even though its read is still pending,
  // which `weak` confirms.
  screen.reset();
  EXPECT_TRUE(weak.expired());
  // The held answer now arrives with no screen to receive it; the test passes if this causes no
  // failure and home stays on top.
  submissiontest::memoryServices().faulty->releaseHeldReads();
  testsupport::drainMain();
  EXPECT_EQ(stack->topViewController(), home);
}

}  // namespace
}  // namespace wrenfold
