#pragma once

#include <optional>
#include <string>

#include "app/Models/StickerPack.h"
#include "app/Services/ImageLoading.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// One sticker pack, presented over the pack list: its title, a grid of its stickers three to a
// row, the add button that hands the pack to Telegram, and a close button. Main thread only.
class StickerDisplayViewController : public platform::ui::ViewController,
                                     public platform::ui::CollectionViewDataSource,
                                     public platform::ui::CollectionViewDelegate {
 public:
  static constexpr const char* kTypeName = "StickerDisplayViewController";
  static constexpr const char* kAddStickersLink = "tg://addstickers?set=";

  platform::ui::Outlet<platform::ui::Label> titleLabel;
  platform::ui::Outlet<platform::ui::CollectionView> collectionView;
  platform::ui::Outlet<platform::ui::Button> addButton;
  platform::ui::Outlet<platform::ui::Button> closeButton;

  // Set by the opener before the view loads; without a pack the screen shows nothing.
  std::optional<StickerPack> stickerPack;
  // How the grid's cells fetch their images (the shared image loader by default).
  ImageFetch imageFetch = sharedImageFetch();

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Shows the title; rounds the add button (radius 20, clipped) and titles it "Add Sticker".
  void viewDidLoad() override;

  size_t numberOfItems(platform::ui::CollectionView&, size_t section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& collection,
                                                                platform::ui::IndexPath indexPath) override;
  std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView& collection,
                                                const platform::ui::CollectionViewFlowLayout&,
                                                platform::ui::IndexPath) override;

  // Opens the pack's add link when some application can open it; otherwise nothing.
  void addButtonAction();
  // Dismisses this screen, animated.
  void closeButtonAction();

  // The side of a grid item in a collection `width` points wide: three to a row, 20 points of
  // the row left for the spacing.
  static double itemSide(double width);
  // kAddStickersLink followed by `username`. Letters, digits and "-._~" stay as they are (so
  // every real set name is unchanged); any other byte is percent-encoded, so a name can never
  // add a parameter or a fragment to the link.
  static std::string addStickersAddress(const std::string& username);
};

}  // namespace wrenfold
