#pragma once

#include "app/Models/ChannelRequest.h"
#include "platform/ui/TableViewCell.h"

namespace wrenfold {

// A row of the request status list (layout prototype "ChannelRequestCell"): the proposed
// channel's share link as the main text, the request's status text ("pending", "approved",
// "rejected") as the detail line. Rows do not show a selection.
class ChannelRequestCell : public platform::ui::TableViewCell {
 public:
  ChannelRequestCell();

  void configure(const ChannelRequest& request);
};

}  // namespace wrenfold
