/*
 * Registers every screen and view class the layouts can name with the shared layout registry.
 * Screens go in under their own kTypeName through the screen helper; views go in under literal
 * names. A static flag makes every call after the first return without doing anything.
 */
#include "app/App/LandingViewController.h"
#include "app/App/ScreenFactory.h"
#include "app/Cells/CategoryCell.h"
#include "app/Cells/ChannelRequestCell.h"
#include "app/Cells/MoreCell.h"
#include "app/Cells/StickerDisplayCell.h"
#include "app/Cells/StickerPackCell.h"
#include "app/ViewControllers/Channel/AddChannelViewController.h"
#include "app/ViewControllers/Channel/CategorySelectionViewController.h"
#include "app/ViewControllers/Channel/ChannelListViewController.h"
#include "app/ViewControllers/Channel/ChannelRequestStatusViewController.h"
#include "app/ViewControllers/Channel/HeaderView.h"
#include "app/ViewControllers/Channel/HomeViewController.h"
#include "app/ViewControllers/Channel/SearchViewController.h"
#include "app/ViewControllers/More/MoreViewController.h"
#include "app/ViewControllers/Sticker/CustomStickersPackageView.h"
#include "app/ViewControllers/Sticker/CustomStickersPackageViewController.h"
#include "app/ViewControllers/Sticker/StickerConfirmationViewController.h"
#include "app/ViewControllers/Sticker/StickerDisplayViewController.h"
#include "app/ViewControllers/Sticker/StickerFormViewController.h"
#include "app/ViewControllers/Sticker/StickerViewController.h"
#include "app/ViewControllers/Video/VideoChooseViewController.h"
#include "platform/ui/LayoutClassRegistry.h"

namespace wrenfold {
namespace {

template <typename Screen>
void screen(platform::ui::LayoutClassRegistry& registry) {
  // Registering under the class's own constant keeps the name and the class from drifting apart.
  registry.registerScreen<Screen>(Screen::kTypeName);
}

}  // namespace

void registerLayoutClasses() {
  static bool registered = false;
  if (registered) return;
  // Set before registering, so a later call returns at once even if registering is still under
  // way.
  registered = true;
  auto& registry = platform::ui::LayoutClassRegistry::shared();
  screen<LandingViewController>(registry);
  screen<HomeViewController>(registry);
  screen<VideoChooseViewController>(registry);
  screen<StickerViewController>(registry);
  screen<MoreViewController>(registry);
  screen<AddChannelViewController>(registry);
  screen<SearchViewController>(registry);
  screen<ChannelListViewController>(registry);
  screen<ChannelRequestStatusViewController>(registry);
  screen<CategorySelectionViewController>(registry);
  screen<StickerDisplayViewController>(registry);
  screen<CustomStickersPackageViewController>(registry);
  screen<StickerFormViewController>(registry);
  screen<StickerConfirmationViewController>(registry);
  // Views have no type-name constant, so these literals must match the names used in the layouts
  // exactly.
  registry.registerView<HeaderView>("HeaderView");
  registry.registerView<CustomStickersPackageView>("CustomStickersPackageView");
  registry.registerView<CategoryCell>("CategoryCell");
  registry.registerView<ChannelRequestCell>("ChannelRequestCell");
  registry.registerView<MoreCell>("MoreCell");
  registry.registerView<StickerPackCell>("StickerPackCell");
  registry.registerView<StickerDisplayCell>("StickerDisplayCell");
}

}  // namespace wrenfold
