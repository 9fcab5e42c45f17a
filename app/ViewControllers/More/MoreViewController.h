#pragma once

#include <array>
#include <string>

#include "app/ViewControllers/More/MoreAddresses.h"
#include "app/ViewControllers/More/MoreItem.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Root screen of the More tab: four 70-point rows (Share, Rate Us, Invoice App, Contact), each
// handing over to the system. Every failure is silent: an address that does not parse, or one
// that no application can open, leaves the screen as it was. Main thread only.
class MoreViewController : public platform::ui::ViewController,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kTypeName = "MoreViewController";
  static constexpr double kRowHeight = 70;
  static constexpr const char* kReviewQuery = "?action=write-review";

  platform::ui::Outlet<platform::ui::TableView> tableView;
  const std::array<MoreItem, 4> items = kMoreItems;
  // The store pages and mailbox; the packaged ones unless replaced before use.
  MoreAddresses addresses = MoreAddresses::packaged();

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Serves the table and gives it an empty footer (no separators under the last row).
  void viewDidLoad() override;

  size_t numberOfRows(platform::ui::TableView&, size_t section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                          platform::ui::IndexPath indexPath) override;
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
  // Deselects the row, animated, then runs its entry.
  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

  // Share: the share sheet with the store address. Rate Us: the rating alert, whose
  // "Rate Now" opens the store page's review address when some application can. Invoice App:
  // opens the other application's store page without asking first. Contact: the first mail
  // route that can be opened.
  void perform(MoreItem item);

 private:
  void presentRatingAlert();
};

}  // namespace wrenfold
