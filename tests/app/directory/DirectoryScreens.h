#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Models/AppViewModel.h"
#include "app/Network/NetworkHandler.h"
#include "app/Services/StoreCache.h"
#include "app/ViewControllers/Channel/ChannelRowsViewController.h"
#include "app/Cells/ChannelInfoCell.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/app/network/Fixtures.h"
#include "tests/app/ui/AppResources.h"
#include "tests/support/MainLoop.h"

namespace directorytest {

inline wrenfold::Channel channel(std::string id, std::string categoryId, std::vector<std::string> terms,
                                 int64_t order) {
  wrenfold::Channel c;
  c.id = id;
  c.categoryId = std::move(categoryId);
  c.terms = std::move(terms);
  c.username = id;
  c.shareLink = "https://t.me/" + id;
  c.origin = "admin";
  c.order = order;
  return c;
}

// `c` with its share link set to `link`.
inline wrenfold::Channel withLink(wrenfold::Channel c, std::string link) {
  c.shareLink = std::move(link);
  return c;
}

inline wrenfold::ChannelInfo info(const std::string& link, std::string title, std::string members) {
  wrenfold::ChannelInfo record;
  record.shareLink = link;
  record.username = link.substr(link.rfind('/') + 1);
  record.title = std::move(title);
  record.members = std::move(members);
  record.imageUrl = "";
  record.isVerified = true;
  return record;
}

// Stands in for the channel details fetcher: records each request and keeps its completion
// until the test answers it. Completions are called as the fetcher calls them (off the main
// queue's tasks), so the screen's move to the main queue is exercised.
class FakeFetch {
 public:
  wrenfold::ChannelInfoFetch function() {
    return [this](const std::string& link, int64_t order, wrenfold::ChannelInfoFetcher::Completion completion) {
      requests.emplace_back(link, order);
      pending.emplace_back(link, std::move(completion));
    };
  }
  std::vector<std::string> requestedLinks() const {
    std::vector<std::string> links;
    for (const auto& [link, order] : requests) links.push_back(link);
    return links;
  }
  // Answers the oldest pending request for `link` with `record`, then runs the main queue.
  // False when no request for `link` is pending.
  bool answer(const std::string& link, wrenfold::ChannelInfo record) { return deliver(link, std::move(record), {}); }
  // Fails the oldest pending request for `link` with `failure`, then runs the main queue.
  bool fail(const std::string& link, wrenfold::ChannelInfoFailure failure) {
    return deliver(link, std::nullopt, std::move(failure));
  }

  std::vector<std::pair<std::string, int64_t>> requests;
  std::vector<std::pair<std::string, wrenfold::ChannelInfoFetcher::Completion>> pending;

 private:
  bool deliver(const std::string& link, std::optional<wrenfold::ChannelInfo> record,
               std::optional<wrenfold::ChannelInfoFailure> failure) {
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if (it->first != link) continue;
      auto completion = std::move(it->second);
      pending.erase(it);
      completion(std::move(record), std::move(failure));
      testsupport::drainMain();
      return true;
    }
    return false;
  }
};

// Failures of each kind the rows tell apart: the channel is gone, or its page can't be read now.
inline wrenfold::ChannelInfoFailure noTitle() { return {wrenfold::ChannelInfoFailure::Kind::NoTitle, 0, {}}; }
inline wrenfold::ChannelInfoFailure status(long code) { return {wrenfold::ChannelInfoFailure::Kind::Status, code, {}}; }
inline wrenfold::ChannelInfoFailure offline() {
  return {wrenfold::ChannelInfoFailure::Kind::ConnectionFailed, 0, "Couldn't connect to server"};
}

// A main queue with a manual clock, the packaged resources, an empty details cache and no
// hand-offs; a directory model over an in-memory database holding `tree`.
class DirectoryScreenTest : public testsupport::MainQueueTest {
 protected:
  void SetUp() override {
    MainQueueTest::SetUp();
    apptest::usePackagedResources();
    clearDetailsCache();
    platform::ui::Application::shared().clearHandOffs();
  }
  void TearDown() override {
    clearDetailsCache();
    MainQueueTest::TearDown();
  }

  // The details cache as a launch without a kept file finds it: empty, in memory only.
  static void clearDetailsCache() {
    wrenfold::StoreCache& cache = wrenfold::StoreCache::shared();
    cache.keepInFile(nullptr);
    cache.cache.clear();
    cache.readAt.clear();
    cache.gone.clear();
    cache.maxAge = wrenfold::StoreCache::kDefaultMaxAge;
  }

  // A model whose database holds `tree` (JSON text).
  wrenfold::AppViewModel& modelOver(const std::string& tree) {
    services_ = std::make_unique<testsupport::MemoryServices>(tree);
    network_ = std::make_unique<wrenfold::NetworkHandler>(services_->set);
    model_ = std::make_unique<wrenfold::AppViewModel>(*network_);
    return *model_;
  }
  testsupport::MemoryServices& services() { return *services_; }

  // Puts `root` at the bottom of a navigation stack in a window, as the Home tab has it.
  std::shared_ptr<platform::ui::NavigationController> show(std::shared_ptr<platform::ui::ViewController> root) {
    stack_ = platform::ui::NavigationController::make(std::move(root));
    stack_->setNavigationBarHidden(true);
    window_->setRootViewController(stack_);
    window_->layoutIfNeeded();
    return stack_;
  }
  std::shared_ptr<platform::ui::Window> window() const { return window_; }

 private:
  std::unique_ptr<testsupport::MemoryServices> services_;
  std::unique_ptr<wrenfold::NetworkHandler> network_;
  std::unique_ptr<wrenfold::AppViewModel> model_;
  std::shared_ptr<platform::ui::Window> window_ = std::make_shared<platform::ui::Window>();
  std::shared_ptr<platform::ui::NavigationController> stack_;
};

// The rows on screen of a channel table, one "title | @username | members | icon" line each.
inline std::vector<std::string> shownRows(wrenfold::ChannelRowsViewController& screen) {
  std::vector<std::string> rows;
  for (const auto& cell : screen.tableView->visibleCells()) {
    auto row = std::dynamic_pointer_cast<wrenfold::ChannelInfoCell>(cell);
    if (!row) {
      rows.push_back("(not a ChannelInfoCell)");
      continue;
    }
    rows.push_back(row->titleLabel->text() + " | " + row->usernameLabel->text() + " | " + row->membersLabel->text() +
                   " | " + row->iconImageView->image().description());
  }
  return rows;
}

inline std::vector<std::string> usernamesOf(const wrenfold::ChannelList& channels) {
  std::vector<std::string> names;
  for (const auto& c : channels) names.push_back(c.username);
  return names;
}

}  // namespace directorytest
