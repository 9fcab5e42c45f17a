/*
 * Shows one channel request in the subtitle cell style, with the share link above the status text
 * and selection highlighting turned off.
 */
#include "app/Cells/ChannelRequestCell.h"

namespace wrenfold {

ChannelRequestCell::ChannelRequestCell() : TableViewCell(platform::ui::TableViewCellStyle::Subtitle) {
  setShowsSelection(false);
}

void ChannelRequestCell::configure(const ChannelRequest& request) {
  textLabel()->setText(request.channel.shareLink);
  detailTextLabel()->setText(std::string(statusText(request.status)));
}

}  // namespace wrenfold
