#pragma once

#include <functional>
#include <vector>

#include "app/Models/Category.h"
#include "app/Models/ChannelList.h"

namespace wrenfold {

class NetworkHandler;

// The one in-memory copy of the directory: every category and every channel, each in
// ascending `order`. Lives for the process; used on the main thread only. The channel list
// shares its records with every list taken from it (a category's channels, search results),
// so a screen's list stays valid, and unchanged, when a later load replaces this one. A model
// made elsewhere (a test's) must outlive the loads it has started.
class AppViewModel {
 public:
  static AppViewModel& shared();
  explicit AppViewModel(NetworkHandler& network) : network_(network) {}

  ChannelList channels;
  std::vector<Category> categories;

  // Reads the categories and all channels at the same time and replaces each list as its read
  // answers; then, once both have answered, calls `completion` on the main queue with the
  // categories. Returns at once. A read that never answers leaves the completion uncalled.
  void loadDirectory(std::function<void(const std::vector<Category>&)> completion);

 private:
  NetworkHandler& network_;
};

// The channels of `channels` whose categoryId equals the category's id, in the given order,
// sharing the records of `channels`.
ChannelList channelsInCategory(const ChannelList& channels, const Category& category);

}  // namespace wrenfold
