#include "ViewControllers/Channel/ChannelRowsViewController.h"

#include <algorithm>

#include "Cells/ChannelInfoCell.h"
#include "Services/StoreCache.h"
#include "app/App/Navigation.h"
#include "platform/runtime/Fatal.h"
#include "platform/runtime/MainQueue.h"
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
  auto cell = table.dequeueReusableCell<ChannelInfoCell>(ChannelInfoCell::kReuseIdentifier, path);
  if (!cell) platform::fatalError(cellFault_);
  if (path.row >= channels.size()) return cell;
  const Channel& channel = channels[path.row];
  const auto& cache = StoreCache::shared().cache;
  const auto cached = cache.find(channel.shareLink);
  const auto failed = failedLinks_.find(channel.shareLink);
  if (cached != cache.end()) {
    cell->configure(channel, cached->second);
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
  table.deselectRow(path, true);
  if (path.row >= channels.size()) return;
  platform::ui::Application::shared().open(telegramResolveLink(channels[path.row].username));
}

void ChannelRowsViewController::scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) {
  if (!willDecelerate) requestVisibleChannelInfo();
}

void ChannelRowsViewController::scrollViewDidEndDecelerating(platform::ui::ScrollView&) { requestVisibleChannelInfo(); }

void ChannelRowsViewController::requestVisibleChannelInfo() {
  auto table = tableView.get();
  if (!table) return;
  const auto& cache = StoreCache::shared().cache;
  const std::vector<std::string> inFlight = currentRequests;
  struct Wanted {
    std::string link;
    int64_t order;
  };
  std::vector<Wanted> wanted;
  for (const platform::ui::IndexPath& path : table->indexPathsForVisibleRows()) {
    if (path.section != 0 || path.row >= channels.size()) continue;
    const Channel& channel = channels[path.row];
    if (cache.contains(channel.shareLink)) continue;
    if (std::find(inFlight.begin(), inFlight.end(), channel.shareLink) != inFlight.end()) continue;
    wanted.push_back({channel.shareLink, channel.order});
  }
  const std::weak_ptr<ChannelRowsViewController> weakSelf = weakAs<ChannelRowsViewController>();
  for (Wanted& request : wanted) {
    currentRequests.push_back(request.link);
    channelInfoFetch(request.link, request.order,
                     [weakSelf, link = request.link](std::optional<ChannelInfo> info,
                                                     std::optional<ChannelInfoFailure> failure) {
                       platform::MainQueue::shared().post(
                           [weakSelf, link, info = std::move(info), failure = std::move(failure)]() mutable {
                             if (auto self = weakSelf.lock()) {
                               self->channelInfoArrived(link, std::move(info), std::move(failure));
                             }
                           });
                     });
  }
}

void ChannelRowsViewController::channelInfoArrived(const std::string& link, std::optional<ChannelInfo> info,
                                                   std::optional<ChannelInfoFailure> failure) {
  if (!info) {
    // Every row of a link this screen could not read says so (a second row with the link
    // would otherwise keep its loading texts, since its own failed answer finds the first).
    failedLinks_.insert_or_assign(link, failure.value_or(ChannelInfoFailure{}));
    reloadRowsWithLink(link);
    return;
  }
  const std::string shareLink = info->shareLink;
  StoreCache::shared().cache.insert_or_assign(shareLink, std::move(*info));
  std::erase(currentRequests, shareLink);
  reloadFirstRowWithLink(shareLink);
}

void ChannelRowsViewController::reloadRowsWithLink(const std::string& link) {
  if (!tableView) return;
  std::vector<platform::ui::IndexPath> rows;
  for (size_t row = 0; row < channels.size(); ++row) {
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
