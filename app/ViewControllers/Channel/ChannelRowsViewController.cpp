/*
 * Implements the table shared by the Channel list and Search screens. cellForRow draws each row
 * from StoreCache and this screen's failures. Scroll stops call requestVisibleChannelInfo, which
 * waits for StoreCache to load, then starts fetches and records them in currentRequests. Each
 * answer returns on the main queue to channelInfoArrived, which updates StoreCache or failedLinks_
 * and reloads the affected rows, so cellForRow redraws them from the new state.
 */
#include "app/ViewControllers/Channel/ChannelRowsViewController.h"

#include <algorithm>

#include "app/Cells/ChannelInfoCell.h"
#include "app/Services/StoreCache.h"
#include "app/App/Navigation.h"
#include "platform/runtime/BindWeak.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/PostTaskAndReply.h"
#include "platform/ui/Application.h"
#include "platform/ui/OutletBinder.h"
#include "platform/web/Url.h"

namespace wrenfold {

std::string telegramResolveLink(std::string_view username) {
  return "tg://resolve?domain=" + platform::web::percentEncode(username);
}

void ChannelRowsViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("tableView", tableView);
  binder.action("backAction", &ChannelRowsViewController::backAction);
}

void ChannelRowsViewController::backAction() { popScreen(*this); }

void ChannelRowsViewController::registerChannelInfoCell() {
  tableView->registerClass<ChannelInfoCell>(ChannelInfoCell::kReuseIdentifier);
}

size_t ChannelRowsViewController::numberOfRows(platform::ui::TableView&, size_t) { return channels.size(); }

std::shared_ptr<platform::ui::TableViewCell> ChannelRowsViewController::cellForRow(platform::ui::TableView& table,
                                                                                   platform::ui::IndexPath path) {
  auto cell = table.dequeueReusableCell<ChannelInfoCell>(ChannelInfoCell::kReuseIdentifier, path, cellFaultSource_);
  // A row past the end of `channels` gets the cell unconfigured.
  if (path.row >= channels.size()) return cell;
  const Channel& channel = channels[path.row];
  const StoreCache& store = *storeCache;
  const auto cached = store.cache.find(channel.shareLink);
  const auto failed = failedLinks_.find(channel.shareLink);
  // The order of checks sets precedence: kept details beat a gone mark, and both beat this
  // screen's own failure, so a row whose read failed still shows a record kept earlier.
  if (cached != store.cache.end()) {
    cell->configure(channel, cached->second);
  } else if (store.gone.contains(channel.shareLink)) {
    // A channel kept as gone is shown as a NoTitle failure, with zero and an empty value in its
    // other fields.
    cell->configure(channel, ChannelInfoFailure{ChannelInfoFailure::Kind::NoTitle, 0, {}});
  } else if (failed != failedLinks_.end()) {
    cell->configure(channel, failed->second);
  } else {
    cell->configure(channel, std::nullopt);
  }
  return cell;
}

std::optional<std::string> ChannelRowsViewController::itemIdentifier(platform::ui::TableView&,
                                                                     platform::ui::IndexPath path) {
  if (path.section != 0 || path.row >= channels.size()) return std::nullopt;
  return channels[path.row].id;
}

void ChannelRowsViewController::didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
  // Deselection comes before the range check, so a stale row still loses its highlight.
  table.deselectRow(path, true);
  if (path.row >= channels.size()) return;
  platform::ui::Application::shared().open(telegramResolveLink(channels[path.row].username));
}

void ChannelRowsViewController::scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) {
  // While the table is still decelerating, scrollViewDidEndDecelerating makes the request instead,
  // so each scroll stop requests once.
  if (!willDecelerate) requestVisibleChannelInfo();
}

void ChannelRowsViewController::scrollViewDidEndDecelerating(platform::ui::ScrollView&) { requestVisibleChannelInfo(); }

void ChannelRowsViewController::requestVisibleChannelInfo() {
  auto table = tableView.get();
  // With no table there are no visible rows to read, so nothing is requested.
  if (!table) return;
  StoreCache& store = *storeCache;
  if (!store.isLoaded()) {
    // The kept details come first: rows that have them need no read.
    if (waitingForKeptDetails_) return;
    // The flag stops repeated calls during loading from registering more than one whenLoaded
    // callback.
    waitingForKeptDetails_ = true;
    store.whenLoaded(platform::bindWeak(
        [](ChannelRowsViewController& self) {
          self.waitingForKeptDetails_ = false;
          // reloadData lets rows with kept details show them at once; the call below then takes
          // the loaded path.
          if (self.tableView) self.tableView->reloadData();
          self.requestVisibleChannelInfo();
        },
        this));
    return;
  }
  const platform::TimeStamp now = platform::MainQueue::shared().now();
  // This is a snapshot, and links appended below are not checked against it. That is why two
  // visible rows sharing link L both push L and start two fetches.
  const std::vector<std::string> inFlight = currentRequests;
  struct Wanted {
    std::string link;
    int64_t order;
  };
  std::vector<Wanted> wanted;
  for (const platform::ui::IndexPath& path : table->indexPathsForVisibleRows()) {
    if (path.section != 0 || path.row >= channels.size()) continue;
    const Channel& channel = channels[path.row];
    if (store.hasFreshRecord(channel.shareLink, now)) continue;
    if (std::find(inFlight.begin(), inFlight.end(), channel.shareLink) != inFlight.end()) continue;
    wanted.push_back({channel.shareLink, channel.order});
  }
  for (Wanted& request : wanted) {
    currentRequests.push_back(request.link);
    channelInfoFetch(request.link, request.order,
                     platform::replyOnMain(platform::bindWeak(&ChannelRowsViewController::channelInfoArrived, this,
                                                              request.link)));
  }
}

void ChannelRowsViewController::channelInfoArrived(const std::string& link, std::optional<ChannelInfo> info,
                                                   std::optional<ChannelInfoFailure> failure) {
  StoreCache& store = *storeCache;
  const platform::TimeStamp now = platform::MainQueue::shared().now();
  if (!info) {
    // A completion that carries neither info nor a failure is handled as a default
    // ChannelInfoFailure.
    const ChannelInfoFailure why = failure.value_or(ChannelInfoFailure{});
    // A page that names no channel any more is kept as gone; any other failure says nothing of
    // the channel, so its kept record (if any) stays and the rows keep showing it.
    if (why.channelIsGone()) store.keepGone(link, now);
    // Every row of a link this screen could not read says so (a second row with the link
    // would otherwise keep its loading texts, since its own failed answer finds the first).
    failedLinks_.insert_or_assign(link, why);
    reloadRowsWithLink(link);
    return;
  }
  // The link is copied before *info is moved into the store. The record's own link, not the
  // requested one, keys the erase and the reload.
  const std::string shareLink = info->shareLink;
  failedLinks_.erase(shareLink);
  store.keepDetails(std::move(*info), now);
  // std::erase removes every copy, so one answer clears L even when the two rows above pushed it
  // twice.
  std::erase(currentRequests, shareLink);
  reloadFirstRowWithLink(shareLink);
}

void ChannelRowsViewController::reloadRowsWithLink(const std::string& link) {
  if (!tableView) return;
  std::vector<platform::ui::IndexPath> rows;
  for (size_t row = 0; row < channels.size(); ++row) {
    // Only section 0 exists, so each match becomes {0, row}.
    if (channels[row].shareLink == link) rows.push_back({0, row});
  }
  if (!rows.empty()) tableView->reloadRows(rows, platform::ui::RowAnimation::Automatic);
}

void ChannelRowsViewController::reloadFirstRowWithLink(const std::string& link) {
  const auto found =
      std::find_if(channels.begin(), channels.end(), [&](const Channel& channel) { return channel.shareLink == link; });
  if (found == channels.end() || !tableView) return;
  tableView->reloadRows({{0, found.index()}}, platform::ui::RowAnimation::Automatic);
}

}  // namespace wrenfold
