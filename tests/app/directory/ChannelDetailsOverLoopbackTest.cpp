/*
 * Runs the channel list screen with the real details fetcher against a loopback server, covering
 * the path from page to row. The first page has a title and a subscriber line, the second names no
 * channel, and the third link points at a closed port. The three rows therefore end filled, gone
 * and out of reach, and the test checks what the cache and the in-flight list keep afterwards.
 */
#include <gtest/gtest.h>

#include "app/ViewControllers/Channel/ChannelListViewController.h"
#include "app/App/ScreenFactory.h"
#include "tests/app/directory/DirectoryScreens.h"
#include "tests/platform/web/LoopbackServer.h"

namespace wrenfold {
namespace {

// The screens with the real fetcher: pages read on the fetcher's queues from a loopback
// server, their records handed back to the main queue.
class ChannelDetailsOverLoopbackTest : public directorytest::DirectoryScreenTest {
 protected:
  void SetUp() override {
    DirectoryScreenTest::SetUp();
    server_.server().Get("/alive", [](const auto&, auto& response) {
      // The title's &amp; must appear as "&" in the row.
      response.set_content(R"(<div class="tgme_page_title"><span>Alive &amp; Well</span></div>
<div class="tgme_page_extra">42 subscribers</div>)",
                           "text/html; charset=utf-8");
    });
    server_.server().Get("/renamed", [](const auto&, auto& response) {
      response.set_content("<div class=\"tgme_page\">no channel here</div>", "text/html");
    });
    server_.start();
  }
  testsupport::LoopbackServer server_;
};

TEST_F(ChannelDetailsOverLoopbackTest, RowsFillFromThePagesAndSayWhetherAChannelIsGoneOrOutOfReach) {
  AppViewModel& model = modelOver("{}");
  using directorytest::channel;
  using directorytest::withLink;
  model.channels = {
      withLink(channel("alive", "tech", {"a"}, 1), server_.address("/alive")),
      withLink(channel("renamed", "tech", {"r"}, 2), server_.address("/renamed")),
      withLink(channel("missing", "tech", {"m"}, 3),
               "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/missing"),
  };

  auto list = instantiateScreen<ChannelListViewController>(kMainLayout);
  list->viewModel = &model;
  Category tech;
  tech.id = "tech";
  tech.title = "Tech";
  list->category = tech;
  show(list);
  // All three rows are on screen, so all three are requested at once.
  EXPECT_EQ(list->currentRequests.size(), 3u);

  const std::vector<std::string> expected = {
      "Alive & Well | @alive | 42 subscribers | symbol:cube.box.fill",
      "renamed | @renamed | Channel details not available, \nit may be removed | symbol:cube.box.fill",
      "missing | @missing | Channel details can't be loaded right now | symbol:cube.box.fill",
  };
  // Records arrive on the main queue after background reads, so the queue runs until the rows
  // match or the wait ends.
  EXPECT_TRUE(testsupport::runMainUntil([&] { return directorytest::shownRows(*list) == expected; }))
      << ::testing::PrintToString(directorytest::shownRows(*list));
  // Only the answered record is cached; the failures are not.
  EXPECT_EQ(StoreCache::shared().cache.size(), 1u);
  // The answered link leaves the in-flight list, while the two failed links stay in it.
  EXPECT_EQ(list->currentRequests.size(), 2u);
}

}  // namespace
}  // namespace wrenfold
