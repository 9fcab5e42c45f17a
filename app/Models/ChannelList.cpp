/*
 * Builds shared channel lists: the constructor moves the records into one immutable vector, and
 * select makes a list of positions over those same records.
 */
#include "app/Models/ChannelList.h"

#include <string>

#include "platform/runtime/Fatal.h"

namespace wrenfold {

ChannelList::ChannelList(std::vector<Channel> channels)
    : records_(std::make_shared<const std::vector<Channel>>(std::move(channels))) {}

ChannelList ChannelList::select(std::vector<size_t> positions) const {
  const size_t count = size();
  for (size_t position : positions) {
    // Every position is checked before any is mapped, so a bad position stops the process before
    // any list is made.
    if (position >= count) {
      platform::fatalError("ChannelList::select: position " + std::to_string(position) + " of a list of " +
                           std::to_string(count));
    }
  }
  // Positions in this list become positions in the records it shares.
  if (positions_) {
    // Each position is mapped through this list's own positions. For example, if this list maps
    // 0→4 and 1→7 and positions is {1}, the new list holds {7}. Every list therefore points
    // straight into the records, and lists never chain.
    for (size_t& position : positions) position = (*positions_)[position];
  }
  ChannelList selected;
  selected.records_ = records_;
  selected.positions_ = std::make_shared<const std::vector<size_t>>(std::move(positions));
  return selected;
}

}  // namespace wrenfold
