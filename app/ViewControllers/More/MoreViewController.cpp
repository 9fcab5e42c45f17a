/*
 * Serves the More tab's table from the fixed item list and turns a row tap into perform. perform
 * hands each entry to the system: a share sheet, the rating alert, the other store page or a mail
 * route. Addresses come from the `addresses` member, and each is checked for parsing right before
 * use.
 */
#include "app/ViewControllers/More/MoreViewController.h"

#include "app/Cells/MoreCell.h"
#include "app/ViewControllers/More/ContactRoutes.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/ShareSheet.h"
#include "platform/web/Url.h"

namespace wrenfold {

namespace ui = platform::ui;

namespace {

// Only a parse check; whether some application can open the address is asked separately where it
// matters.
bool isAddress(const std::string& text) { return platform::web::Url::parse(text).has_value(); }

}  // namespace

void MoreViewController::bindLayout(ui::OutletBinder& binder) { binder.outlet("tableView", tableView); }

void MoreViewController::viewDidLoad() {
  tableView->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView->setDelegate(weakAs<ui::TableViewDelegate>());
  tableView->setTableFooterView(std::make_shared<ui::View>());
}

// The section index is ignored, so any section asked about gets all four rows.
size_t MoreViewController::numberOfRows(ui::TableView&, size_t) { return items.size(); }

std::shared_ptr<ui::TableViewCell> MoreViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
  auto cell = table.dequeueReusableCell<MoreCell>("MoreCell", indexPath);
  // at() throws for a row beyond the four items instead of reading past the array.
  cell->configure(items.at(indexPath.row));
  return cell;
}

std::optional<double> MoreViewController::heightForRow(ui::TableView&, ui::IndexPath) { return kRowHeight; }

void MoreViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
  table.deselectRow(indexPath, true);
  // Unlike cellForRow, a row out of range is ignored here.
  if (indexPath.row < items.size()) perform(items[indexPath.row]);
}

void MoreViewController::perform(MoreItem item) {
  auto& application = ui::Application::shared();
  switch (item) {
    case MoreItem::share:
      // An unparsable store address presents nothing.
      if (isAddress(addresses.appStoreAddress)) {
        present(std::make_shared<ui::ShareSheet>(std::vector<std::string>{addresses.appStoreAddress}), true);
      }
      return;
    case MoreItem::rateUs:
      presentRatingAlert();
      return;
    case MoreItem::invoiceApp:
      // No canOpen check here: a parsable address is opened directly.
      if (isAddress(addresses.invoiceAppStoreAddress)) application.open(addresses.invoiceAppStoreAddress);
      return;
    case MoreItem::contact:
      // The returned address is discarded; when no route opens, nothing is shown.
      openContactRoute(addresses.contactEmail);
      return;
  }
}

void MoreViewController::presentRatingAlert() {
  auto alert = std::make_shared<ui::AlertController>(
      "Rate Wrenfold For Telegram App",
      "If you enjoy using our app, would you mind taking a moment to rate it? it won't take more than a minute. "
      "Thank you for your support",
      ui::AlertStyle::Alert);
  // Built when the alert appears, from the addresses at that moment; for example an address "X"
  // becomes "X?action=write-review".
  const std::string review = addresses.appStoreAddress + kReviewQuery;
  alert->addAction({"Rate Now", ui::AlertActionStyle::Default, [review] {
                      auto& application = ui::Application::shared();
                      // The address is captured by value, so the action needs nothing from this
                      // screen; it checks both parsing and canOpen before opening.
                      if (isAddress(review) && application.canOpen(review)) application.open(review);
                    }});
  alert->addAction({"Maybe later", ui::AlertActionStyle::Default, {}});
  alert->addAction({"Cancel", ui::AlertActionStyle::Default, {}});
  // Index 0 is the first action added, "Rate Now".
  alert->setPreferredAction(0);
  present(alert, true);
}

}  // namespace wrenfold
