#pragma once

#include <optional>

#include "app/Models/Category.h"
#include "app/ViewControllers/Channel/ChannelRowsViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"

namespace wrenfold {

// The channels of one category, in ascending order (pushed on the Home stack), each row with
// its live details; a tap opens the channel in Telegram. The layout makes it its table's data
// source and delegate. Inputs, set before the view loads: `viewModel` and `category`.
class ChannelListViewController : public ChannelRowsViewController {
 public:
  static constexpr const char* kTypeName = "ChannelListViewController";

  ChannelListViewController();

  platform::ui::Outlet<platform::ui::Label> titleLabel;
  std::optional<Category> category;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Titles the screen with the category's title ("List" without one) and registers the cell;
  // with a category, lists its channels from the view model and requests the visible rows'
  // details. A category without a view model is a program fault and stops the process.
  void viewDidLoad() override;
};

}  // namespace wrenfold
