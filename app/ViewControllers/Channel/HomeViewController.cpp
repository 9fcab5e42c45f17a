/*
 * Runs the Home tab's root screen. viewDidLoad makes this screen the delegate of the table and the
 * search field, hides the list behind a spinner and starts the directory load. directoryLoaded
 * then copies the categories, builds the search index and swaps the spinner for the list. A row
 * tap, the search field and the add button each push a newly made screen. viewDidAppear builds the
 * banner once, and the banner's callbacks set the list's bottom inset.
 */
#include "app/ViewControllers/Channel/HomeViewController.h"

#include "app/Cells/CategoryCell.h"
#include "app/App/ScreenFactory.h"
#include "app/ViewControllers/Channel/AddChannelViewController.h"
#include "app/ViewControllers/Channel/ChannelListViewController.h"
#include "app/ViewControllers/Channel/SearchViewController.h"
#include "platform/runtime/BindWeak.h"
#include "platform/runtime/DebugLog.h"
#include "platform/services/ads/AdService.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

namespace ui = platform::ui;

void HomeViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("tableView", tableView);
  binder.outlet("searchField", searchField);
  binder.outlet("bannerContainer", bannerContainer);
  binder.outlet("indicatorView", indicatorView);
  binder.outlet("bannerContainerHeightConstraint", bannerContainerHeightConstraint);
  binder.outlet("tableViewBottonConstraint", tableViewBottonConstraint);
  binder.action("addButtonAction", &HomeViewController::addButtonAction);
}

void HomeViewController::viewDidLoad() {
  tableView->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView->setDelegate(weakAs<ui::TableViewDelegate>());
  searchField->setDelegate(weakAs<ui::TextFieldDelegate>());
  tableView->setRowHeight(ui::TableView::kAutomaticDimension);
  tableView->setTableFooterView(std::make_shared<ui::View>());
  decorateSearchField();

  indicatorView->setHidden(false);
  indicatorView->startAnimating();
  // The table stays hidden until directoryLoaded, so rows never show from an empty categories
  // vector.
  tableView->setHidden(true);

  // bindWeak drops the completion if the screen has gone before the directory loads.
  viewModel->loadDirectory(platform::bindWeak(&HomeViewController::directoryLoaded, this));

  // The constraint outlet may be unbound, hence the check; the list starts flush with the bottom
  // until a banner ad arrives.
  if (tableViewBottonConstraint) tableViewBottonConstraint->setConstant(0);
  if (auto decoration = searchField->leftView()) decoration->layoutIfNeeded();
  bannerContainer->setBackgroundColor(ui::Color::clear());
}

void HomeViewController::decorateSearchField() {
  using ui::LayoutAttribute;
  // A 40 × 40 container centres a 20 × 20 icon, leaving padding around the glyph in the field's
  // left slot.
  auto container = std::make_shared<ui::View>();
  container->setIdentifier("searchIconContainer");
  auto icon = std::make_shared<ui::ImageView>();
  icon->setIdentifier("searchIcon");
  icon->setImage(ui::Image::systemSymbol("magnifyingglass").withTint(ui::Color::named("appBlue")));
  icon->setTintColor(ui::Color::named("appBlue"));
  container->addSubview(icon);
  ui::constrainSize(container, LayoutAttribute::Width, 40);
  ui::constrainSize(container, LayoutAttribute::Height, 40);
  ui::constrain(icon, LayoutAttribute::CenterX, container);
  ui::constrain(icon, LayoutAttribute::CenterY, container);
  ui::constrainSize(icon, LayoutAttribute::Width, 20);
  ui::constrainSize(icon, LayoutAttribute::Height, 20);
  searchField->setLeftView(container);
  // Always shows the icon, whatever the field's text or focus.
  searchField->setLeftViewMode(ui::TextFieldViewMode::Always);
}

void HomeViewController::directoryLoaded(const std::vector<Category>& loaded) {
  // The categories are copied, and the search index is built from the channels as they stand now;
  // later changes to the view model reach neither.
  categories = loaded;
  searchIndex = std::make_shared<const ChannelSearchIndex>(viewModel->channels);
  tableView->reloadData();
  indicatorView->stopAnimating();
  indicatorView->setHidden(true);
  tableView->setHidden(false);
}

size_t HomeViewController::numberOfRows(ui::TableView&, size_t) { return categories.size(); }

std::shared_ptr<ui::TableViewCell> HomeViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell =
      table.dequeueReusableCell<CategoryCell>(CategoryCell::kReuseIdentifier, path, "Wrenfold/HomeViewController:155");
  // A row past the end of `categories` gets the cell unconfigured.
  if (path.row < categories.size()) {
    const Category& category = categories[path.row];
    // The count is recomputed on each cell request and is not cached with the categories.
    cell->configure(category, channelsInCategory(viewModel->channels, category).size());
  }
  return cell;
}

void HomeViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  table.deselectRow(path, true);
  if (path.row >= categories.size()) return;
  // Each tap makes a new screen and copies the category into it. Without a navigation controller
  // the screen is simply dropped.
  auto list = instantiateScreen<ChannelListViewController>(kMainLayout);
  list->viewModel = viewModel;
  list->category = categories[path.row];
  if (auto navigation = navigationController()) navigation->pushViewController(list, true);
}

bool HomeViewController::textFieldShouldBeginEditing(ui::TextField&) {
  auto search = instantiateScreen<SearchViewController>(kMainLayout);
  search->viewModel = viewModel;
  // Before the directory loads, searchIndex is null, and Search receives it as null.
  search->searchIndex = searchIndex;
  if (auto navigation = navigationController()) navigation->pushViewController(search, true);
  return false;
}

void HomeViewController::addButtonAction() {
  auto add = instantiateScreen<AddChannelViewController>(kMainLayout);
  if (auto navigation = navigationController()) navigation->pushViewController(add, true);
}

void HomeViewController::viewDidAppear(bool) {
  // The slot is unhidden on every appearance, while the guard below makes the banner only once.
  bannerContainer->setHidden(false);
  if (bannerView) return;
  using platform::ui::LayoutAttribute;
  bannerView = std::make_shared<platform::services::BannerAdView>();
  bannerView->setIdentifier("bannerView");
  bannerContainer->addSubview(bannerView);
  auto container = bannerContainer.get();
  platform::ui::constrain(bannerView, LayoutAttribute::Top, container);
  platform::ui::constrain(bannerView, LayoutAttribute::CenterX, container);
  platform::ui::constrainSize(bannerView, LayoutAttribute::Width, platform::services::BannerAdView::kSize.width);
  platform::ui::constrainSize(bannerView, LayoutAttribute::Height, platform::services::BannerAdView::kSize.height);
  bannerView->setAdUnitId(platform::services::AdService::shared().config().bannerUnitId);
  // The banner holds this screen only weakly as its root.
  bannerView->setRootViewController(weak_from_this());
  bannerView->setDelegate(weakAs<platform::services::BannerViewDelegate>());
  bannerView->load();
}

void HomeViewController::setListBottomInset(double inset) {
  if (tableViewBottonConstraint) tableViewBottonConstraint->setConstant(inset);
  // Lays out at once, so the list's new bottom takes effect in the same pass.
  view()->layoutIfNeeded();
}

void HomeViewController::bannerViewDidReceiveAd(platform::services::BannerAdView&) {
  platform::DebugLog::write("adViewDidReceiveAd");
  // 50 points matches the banner's 50-point height, so the list ends above it.
  setListBottomInset(50);
}

void HomeViewController::bannerViewDidFailToReceiveAd(platform::services::BannerAdView&,
                                                      const platform::services::AdError& error) {
  platform::DebugLog::write("adView:didFailToReceiveAdWithError: " + error.localizedDescription);
  setListBottomInset(0);
}

void HomeViewController::bannerViewWillPresentScreen(platform::services::BannerAdView&) {
  platform::DebugLog::write("adViewWillPresentScreen");
}

void HomeViewController::bannerViewWillDismissScreen(platform::services::BannerAdView&) {
  platform::DebugLog::write("adViewWillDismissScreen");
}

void HomeViewController::bannerViewDidDismissScreen(platform::services::BannerAdView&) {
  platform::DebugLog::write("adViewDidDismissScreen");
}

}  // namespace wrenfold
