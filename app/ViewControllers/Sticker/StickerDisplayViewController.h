#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// One sticker pack: its title, a grid of its stickers and the add button (presented over the
// pack list).
class StickerDisplayViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* kTypeName = "StickerDisplayViewController";

  platform::ui::Outlet<platform::ui::Label> titleLabel;
  platform::ui::Outlet<platform::ui::CollectionView> collectionView;
  platform::ui::Outlet<platform::ui::Button> addButton;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  virtual void addButtonAction() {}
};

}  // namespace wrenfold
