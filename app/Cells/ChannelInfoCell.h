#pragma once

#include <memory>
#include <optional>

#include "app/Models/Channel.h"
#include "app/Services/ChannelInfo.h"
#include "app/Services/ChannelInfoFailure.h"
#include "app/Services/ImageLoading.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace wrenfold {

// A channel row of the Channel list and Search screens, built in code only (registered with
// the tables for "ChannelInfoCell"; no layout file makes it). Its views sit in the content
// view: the avatar, the title, the member line and the username, and a link symbol on the
// right. Main thread only.
class ChannelInfoCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "ChannelInfoCell";
  static constexpr const char* kLoadingText = "Loading...";
  static constexpr const char* kUnavailableText = "Channel details not available, \nit may be removed";
  static constexpr const char* kNotLoadedText = "Channel details can't be loaded right now";
  static constexpr const char* kPlaceholderSymbol = "cube.box.fill";

  ChannelInfoCell();

  // Owned by the content view; the fields are the cell's handles to them.
  std::shared_ptr<platform::ui::ImageView> iconImageView;
  std::shared_ptr<platform::ui::Label> titleLabel;
  std::shared_ptr<platform::ui::Label> membersLabel;
  std::shared_ptr<platform::ui::Label> usernameLabel;
  std::shared_ptr<platform::ui::ImageView> linkIcon;

  // Without `info`: "Loading..." as title and member line, "@" + the channel's username, and
  // the "cube.box.fill" symbol. With it: the record's title and member line (empty when
  // absent), "@" + the record's username, and the avatar at the record's imageUrl through the
  // image loading step over `fetch`, the symbol standing in until it arrives (and staying for
  // an absent, empty or invalid address).
  void configure(const Channel& channel, const std::optional<ChannelInfo>& info,
                 const ImageFetch& fetch = sharedImageFetch());

  // The configuration for a channel whose details could not be read: the channel's username
  // as title, "@" + the username, the "cube.box.fill" symbol, and a member line that says why:
  // kUnavailableText when the channel is gone (failure.channelIsGone()), else kNotLoadedText.
  void configure(const Channel& channel, const ChannelInfoFailure& failure);
};

}  // namespace wrenfold
