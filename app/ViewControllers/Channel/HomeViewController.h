#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/Models/AppViewModel.h"
#include "app/Models/Category.h"
#include "app/Search/ChannelSearchIndex.h"
#include "platform/services/ads/BannerAdView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Root screen of the Home tab: loads the directory once, lists the categories with their
// channel counts, and leads to the Channel list (a row), Search (the search field) and Add
// channel (the add button) screens; the banner slot sits at the bottom. Main thread only.
class HomeViewController : public platform::ui::ViewController,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate,
                           public platform::ui::TextFieldDelegate,
                           public platform::services::BannerViewDelegate {
 public:
  static constexpr const char* kTypeName = "HomeViewController";
  static constexpr double kRowHeight = 70;

  platform::ui::Outlet<platform::ui::TableView> tableView;
  platform::ui::Outlet<platform::ui::TextField> searchField;
  platform::ui::Outlet<platform::ui::View> bannerContainer;
  platform::ui::Outlet<platform::ui::ActivityIndicatorView> indicatorView;
  platform::ui::Outlet<platform::ui::LayoutConstraint> bannerContainerHeightConstraint;  // never changed
  platform::ui::Outlet<platform::ui::LayoutConstraint> tableViewBottonConstraint;

  // Made on the first appearance, then kept as long as the screen.
  std::shared_ptr<platform::services::BannerAdView> bannerView;
  // The directory this screen loads and reads; the shared one unless replaced before the view
  // loads. Not owned.
  AppViewModel* viewModel = &AppViewModel::shared();
  // The categories listed; empty until the directory has loaded.
  std::vector<Category> categories;
  // The channels' terms prepared for Search when the directory has loaded; none before.
  std::shared_ptr<const ChannelSearchIndex> searchIndex;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Serves the table and the search field, decorates the field with a magnifying glass, shows
  // the indicator instead of the list and starts loading the directory. On its completion (if
  // the screen still exists) the categories are listed, the channels' terms prepared for
  // Search, and the list replaces the indicator. A load that never completes leaves the
  // indicator up.
  void viewDidLoad() override;
  // Shows the banner slot; the first time, makes the banner (320 × 50, pinned to the slot's
  // top and centred) and requests its ad.
  void viewDidAppear(bool animated) override;
  // Pushes a new Add channel screen.
  virtual void addButtonAction();

  size_t numberOfRows(platform::ui::TableView&, size_t section) override;
  // A CategoryCell with the row's category and its channel count, counted afresh from the
  // view model; stops the process (a packaging fault) when the prototype is another class.
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                          platform::ui::IndexPath path) override;
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return kRowHeight; }
  // Deselects the row and pushes a Channel list screen for its category.
  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
  // Pushes a Search screen and refuses the editing: Home never shows a keyboard.
  bool textFieldShouldBeginEditing(platform::ui::TextField& field) override;

  // Banner events: each writes its debug line; an ad lifts the list's end 50 points above the
  // bottom, a failure puts it back to 0, each followed by a layout pass.
  void bannerViewDidReceiveAd(platform::services::BannerAdView&) override;
  void bannerViewDidFailToReceiveAd(platform::services::BannerAdView&, const platform::services::AdError& error) override;
  void bannerViewWillPresentScreen(platform::services::BannerAdView&) override;
  void bannerViewWillDismissScreen(platform::services::BannerAdView&) override;
  void bannerViewDidDismissScreen(platform::services::BannerAdView&) override;

 private:
  void directoryLoaded(const std::vector<Category>& loaded);
  void decorateSearchField();
  void setListBottomInset(double inset);
};

}  // namespace wrenfold
