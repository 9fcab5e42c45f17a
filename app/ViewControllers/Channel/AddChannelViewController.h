#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Proposes a channel for the directory (pushed on the Home stack): the entry arrangement and
// the preview arrangement of the layout.
class AddChannelViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* kTypeName = "AddChannelViewController";

  platform::ui::Outlet<platform::ui::TextField> channelTextField;
  platform::ui::Outlet<platform::ui::Button> addButton;
  platform::ui::Outlet<platform::ui::Button> showRequestsButton;
  platform::ui::Outlet<platform::ui::View> helpView;
  platform::ui::Outlet<platform::ui::View> previewView;
  platform::ui::Outlet<platform::ui::ImageView> previewIconImageView;
  platform::ui::Outlet<platform::ui::ImageView> verifyIcon;
  platform::ui::Outlet<platform::ui::Label> titleLabel;
  platform::ui::Outlet<platform::ui::Label> usernameLabel;
  platform::ui::Outlet<platform::ui::Label> membersLabel;
  platform::ui::Outlet<platform::ui::Button> selectCategoryButton;
  platform::ui::Outlet<platform::ui::Button> confirmButton;
  platform::ui::Outlet<platform::ui::Button> cancelButton;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  virtual void addButtonAction() {}
  virtual void selectCategoryButtonAction() {}
  virtual void confirmButtonAction() {}
  virtual void cancelButtonAction() {}
  virtual void showRequestButtonAction() {}
  // Pops this screen, animated.
  void backAction();
};

}  // namespace wrenfold
