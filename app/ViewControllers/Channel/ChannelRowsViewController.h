#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Models/AppViewModel.h"
#include "app/Models/Channel.h"
#include "app/Models/ChannelList.h"
#include "app/Services/ChannelInfo.h"
#include "app/Services/ChannelInfoFetcher.h"
#include "app/Services/StoreCache.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// How a screen fetches a channel's details: ChannelInfoFetcher::fetchChannelInfo's contract
// (returns at once; the completion runs once, on any thread).
using ChannelInfoFetch = std::function<void(const std::string& link, int64_t order, ChannelInfoFetcher::Completion)>;

// "tg://resolve?domain=" followed by `username`, every byte but letters, digits and "-._~"
// percent-encoded so that a stored username can only ever name the domain (a username with
// "&", "#" or "/" cannot add parameters or change the link). Telegram usernames are letters,
// digits and underscores, which pass unchanged.
std::string telegramResolveLink(std::string_view username);

// What the Channel list and Search screens share: a one-section table of `channels` in
// ChannelInfoCell rows of 100 points, each showing the cached details of its channel, details
// requested only for the rows on screen once scrolling has stopped, and a tap opening the
// channel in Telegram. Subclasses fill `channels` and call requestVisibleChannelInfo().
//
// Main thread only. Fetch completions hold the screen weakly and are dropped once it has gone.
class ChannelRowsViewController : public platform::ui::ViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 100;

  platform::ui::Outlet<platform::ui::TableView> tableView;
  // The rows, in display order; they share the directory's records.
  ChannelList channels;
  // Links whose details are being fetched for this screen. A link whose fetch failed stays
  // here for the life of the screen, so the screen never asks for it again.
  std::vector<std::string> currentRequests;
  // Set by the screen that pushes this one (the shared directory); not owned.
  AppViewModel* viewModel = nullptr;
  // Where details come from; the fetcher by default.
  ChannelInfoFetch channelInfoFetch = &ChannelInfoFetcher::fetchChannelInfo;
  // Where details are kept between reads; the shared cache unless replaced. Not owned.
  StoreCache* storeCache = &StoreCache::shared();


  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Pops this screen, animated.
  void backAction();

  // Fetches details for the rows on screen that have no fresh record yet: takes the visible
  // rows in table order, leaves out channels with a record in StoreCache younger than its
  // maxAge (details or gone) and links already in currentRequests (as it stood before this
  // call), then for each remaining channel appends its link to currentRequests and starts a
  // fetch. Two visible rows with one link are both requested. While StoreCache is still
  // loading its kept records, nothing is requested: once they are in, the table is reloaded
  // and the request made then.
  //
  // When a record arrives (moved to the main queue first) it is kept in StoreCache, read now,
  // every occurrence of the link leaves currentRequests, and the first row with that link is
  // reloaded. When a fetch fails the link stays in currentRequests (it is read again by the
  // next screen) and every row with it is reloaded: a page that names no channel any more
  // (ChannelInfoFailure::channelIsGone) is kept in StoreCache as gone and the rows say the
  // channel may be removed; after any other failure a kept record stays and is shown, and a
  // row without one says its details can't be loaded now.
  void requestVisibleChannelInfo();

  size_t numberOfRows(platform::ui::TableView&, size_t section) override;
  // A ChannelInfoCell configured from StoreCache: the kept details, else the unavailable text
  // of a channel kept as gone, else this screen's failure for the link, else the loading
  // texts. Stops the process (a packaging fault) when
  // "ChannelInfoCell" yields another class of cell.
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                          platform::ui::IndexPath path) override;
  // The row's channel, by its key: a tap aimed at a row that a reload redrew still reaches it
  // while it shows the same channel.
  std::optional<std::string> itemIdentifier(platform::ui::TableView&, platform::ui::IndexPath path) override;
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return kRowHeight; }
  // Deselects the row (animated) and hands telegramResolveLink(username) to the system, with
  // no options and without waiting: nothing happens when no application takes tg links.
  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
  void scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView&) override;

 protected:
  // `cellFaultSource` is the source location the process stops with when a dequeued cell is not
  // a ChannelInfoCell.
  explicit ChannelRowsViewController(std::string cellFaultSource) : cellFaultSource_(std::move(cellFaultSource)) {}

  // Registers ChannelInfoCell for "ChannelInfoCell" with the table (in viewDidLoad).
  void registerChannelInfoCell();

 private:
  void channelInfoArrived(const std::string& link, std::optional<ChannelInfo> info,
                          std::optional<ChannelInfoFailure> failure);
  void reloadFirstRowWithLink(const std::string& link);
  void reloadRowsWithLink(const std::string& link);

  std::string cellFaultSource_;
  // Links whose fetch failed for this screen, with the latest failure of each.
  std::map<std::string, ChannelInfoFailure> failedLinks_;
  // A request waits for StoreCache's kept records.
  bool waitingForKeptDetails_ = false;
};

}  // namespace wrenfold
