#include "app/ViewControllers/Channel/AddChannelViewController.h"
#include "platform/ui/OutletBinder.h"
#include "app/App/Navigation.h"

namespace wrenfold {

void AddChannelViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("channelTextField", channelTextField);
  binder.outlet("addButton", addButton);
  binder.outlet("showRequestsButton", showRequestsButton);
  binder.outlet("helpView", helpView);
  binder.outlet("previewView", previewView);
  binder.outlet("previewIconImageView", previewIconImageView);
  binder.outlet("verifyIcon", verifyIcon);
  binder.outlet("titleLabel", titleLabel);
  binder.outlet("usernameLabel", usernameLabel);
  binder.outlet("membersLabel", membersLabel);
  binder.outlet("selectCategoryButton", selectCategoryButton);
  binder.outlet("confirmButton", confirmButton);
  binder.outlet("cancelButton", cancelButton);
  binder.action("addButtonAction", &AddChannelViewController::addButtonAction);
  binder.action("selectCategoryButtonAction", &AddChannelViewController::selectCategoryButtonAction);
  binder.action("confirmButtonAction", &AddChannelViewController::confirmButtonAction);
  binder.action("cancelButtonAction", &AddChannelViewController::cancelButtonAction);
  binder.action("showRequestButtonAction", &AddChannelViewController::showRequestButtonAction);
  binder.action("backAction", &AddChannelViewController::backAction);
}

void AddChannelViewController::backAction() { popScreen(*this); }

}  // namespace wrenfold
