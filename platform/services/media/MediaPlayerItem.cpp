#include "platform/services/media/MediaPlayerItem.h"

#include <atomic>

namespace platform::services {
namespace {

uint64_t nextItemId() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

}  // namespace

MediaPlayerItem::MediaPlayerItem(std::filesystem::path file) : file_(std::move(file)), id_(nextItemId()) {}

std::shared_ptr<ui::NotificationCenter::Token> MediaPlayerItem::observeDidPlayToEnd(std::function<void()> handler) const {
  return ui::NotificationCenter::shared().addObserver(
      kDidPlayToEndTimeNotification, [id = id_, handler = std::move(handler)](const ui::Notification& notification) {
        const json::Value* item = notification.userInfo.find("item");
        const auto posted = item ? item->exactInt64() : std::nullopt;
        if (posted && static_cast<uint64_t>(*posted) == id) handler();
      });
}

}  // namespace platform::services
