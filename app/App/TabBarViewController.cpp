/*
 * Builds the four tabs lazily and passes tab selection on to the ad manager. Each accessor makes
 * its navigation stack on first call, through makeTab, from a screen taken from a layout resource,
 * and returns that same stack on later calls. viewDidLoad calls all four in the order Home, Video,
 * Stickers, More, which sets the tab order. On a tap, shouldSelect updates ad eligibility first,
 * then didSelect presents an ad if eligible.
 */
#include "app/App/TabBarViewController.h"

#include "app/App/ScreenFactory.h"
#include "app/ViewControllers/Channel/HomeViewController.h"
#include "app/ViewControllers/More/MoreViewController.h"
#include "app/ViewControllers/Sticker/StickerViewController.h"
#include "app/ViewControllers/Video/VideoChooseViewController.h"
#include "platform/ui/Color.h"

namespace wrenfold {

namespace ui = platform::ui;

std::shared_ptr<ui::NavigationController> TabBarViewController::makeTab(std::shared_ptr<ui::ViewController> root,
                                                                        const char* title, ui::Image icon) {
  auto& item = *root->tabBarItem();
  item.title = title;
  item.image = std::move(icon);
  // Every tab gets tag 0, so tabs cannot be told apart by tag.
  item.tag = 0;
  auto navigation = ui::NavigationController::make(std::move(root));
  navigation->setNavigationBarHidden(true);
  return navigation;
}

std::shared_ptr<ui::NavigationController> TabBarViewController::homeVC() {
  // The screen is made only while home_ is empty, so each tab bar instantiates the Home screen
  // once and always returns the same stack.
  if (!home_) home_ = makeTab(instantiateScreen<HomeViewController>(kMainLayout), kHomeTitle, ui::Image::asset("home-icon"));
  return home_;
}

std::shared_ptr<ui::NavigationController> TabBarViewController::videoVC() {
  if (!video_) {
    video_ = makeTab(instantiateScreen<VideoChooseViewController>(kMainLayout), kVideoTitle,
                     ui::Image::asset("video-tab-icon"));
  }
  return video_;
}

std::shared_ptr<ui::NavigationController> TabBarViewController::stickerVC() {
  if (!sticker_) {
    // Unlike the other tabs, this screen comes from the Sticker layout resource and its icon is a
    // system symbol rather than a packaged asset.
    sticker_ = makeTab(instantiateScreen<StickerViewController>(kStickerLayout), kStickersTitle,
                       ui::Image::systemSymbol("smiley.fill"));
  }
  return sticker_;
}

std::shared_ptr<ui::NavigationController> TabBarViewController::moreVC() {
  if (!more_) more_ = makeTab(instantiateScreen<MoreViewController>(kMainLayout), kMoreTitle, ui::Image::asset("more-icon"));
  return more_;
}

void TabBarViewController::viewDidLoad() {
  ui::TabBar::setAppearanceBackgroundColor(ui::Color::named("tabbarBg"));
  setDelegate(weakAs<ui::TabBarControllerDelegate>());
  setViewControllers({homeVC(), videoVC(), stickerVC(), moreVC()});
  // This runs after setViewControllers, so the tab bar already holds the four items whose icon
  // insets it changes.
  for (const auto& item : tabBar()->items()) item->imageInsets = {0, 0, 2, 0};
}

bool TabBarViewController::shouldSelect(ui::TabBarController& tabs, ui::ViewController& selected) {
  // Eligibility is updated before the switch takes place, and didSelect acts on it afterwards;
  // returning true means no tap is ever refused.
  adsDisplayManager.updateAdEligibility(tabs, selected);
  return true;
}

void TabBarViewController::didSelect(ui::TabBarController& tabs, ui::ViewController& selected) {
  adsDisplayManager.presentAdIfEligible(tabs, selected);
}

}  // namespace wrenfold
