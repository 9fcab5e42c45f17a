/*
 * Shows a category's channels in ChannelRowsViewController's table and adds a title label to the
 * outlets it shares.
 */
#include "app/ViewControllers/Channel/ChannelListViewController.h"

#include "platform/runtime/Fatal.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

ChannelListViewController::ChannelListViewController()
    : ChannelRowsViewController("Wrenfold/ChannelListViewController:69") {}

void ChannelListViewController::bindLayout(platform::ui::OutletBinder& binder) {
  ChannelRowsViewController::bindLayout(binder);
  binder.outlet("titleLabel", titleLabel);
}

void ChannelListViewController::viewDidLoad() {
  // Without a category the title reads "List" and the table stays empty.
  titleLabel->setText(category ? category->title : "List");
  registerChannelInfoCell();
  if (!category) return;
  // A category given without a viewModel is a fatal error, not an empty list.
  if (!viewModel) platform::fatalError("ChannelListViewController: a category was given without a viewModel");
  channels = channelsInCategory(viewModel->channels, *category);
  tableView->reloadData();
  requestVisibleChannelInfo();
}

}  // namespace wrenfold
