#include "app/Models/AppViewModel.h"

#include "app/Network/NetworkHandler.h"
#include "platform/json/JsonValue.h"
#include "platform/runtime/CompletionGroup.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/ThreadCheck.h"

namespace wrenfold {

AppViewModel& AppViewModel::shared() {
  static AppViewModel* model = new AppViewModel(NetworkHandler::shared());
  return *model;
}

void AppViewModel::loadDirectory(std::function<void(const std::vector<Category>&)> completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  platform::CompletionGroup group;
  // Only the categories node is read, not the whole root: the root also carries every
  // device's channel requests, which no reader of the directory may see or download.
  // The completions capture `this`: a model outlives its loads (see the class comment), and
  // each must run for the group to finish.
  group.enter();
  network_.ref().child("categories").readOnce([this, group](std::optional<platform::json::Value> value) mutable {
    platform::json::Object root;
    if (value) root.appendUnique("categories", std::move(*value));
    categories = NetworkHandler::categoriesFromRoot(platform::json::Value::object(std::move(root)));
    group.leave();
  });
  group.enter();
  network_.fetchChannels([this, group](std::vector<Channel> list) mutable {
    channels = ChannelList(std::move(list));
    group.leave();
  });
  group.notify(platform::MainQueue::shared(), [this, completion = std::move(completion)] { completion(categories); });
}

ChannelList channelsInCategory(const ChannelList& channels, const Category& category) {
  return channels.filter([&](const Channel& channel) { return channel.categoryId == category.id; });
}

}  // namespace wrenfold
