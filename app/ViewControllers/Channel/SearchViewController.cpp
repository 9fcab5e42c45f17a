/*
 * Runs the channel search screen. It binds the field on top of the inherited rows layout. On
 * return it turns the trimmed field text into the shown channel list, using the prepared index
 * only when it was built from the view model's current list and scanning that list otherwise.
 */
#include "app/ViewControllers/Channel/SearchViewController.h"

#include "app/Search/TermMatching.h"
#include "app/Search/UnicodeText.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

SearchViewController::SearchViewController()
    : ChannelRowsViewController("Wrenfold/SearchViewController:83") {}

void SearchViewController::bindLayout(platform::ui::OutletBinder& binder) {
  ChannelRowsViewController::bindLayout(binder);
  binder.outlet("searchField", searchField);
}

void SearchViewController::viewDidLoad() {
  searchField->setDelegate(weakAs<platform::ui::TextFieldDelegate>());
  tableView->setTableFooterView(std::make_shared<platform::ui::View>());
  registerChannelInfoCell();
}

void SearchViewController::viewDidAppear(bool) { searchField->becomeFirstResponder(); }

bool SearchViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  search(field.text());
  field.resignFirstResponder();
  return true;
}

void SearchViewController::search(const std::optional<std::string>& text) {
  if (!text) return;
  // The view points into `*text`, which outlives this call, so no copy is needed.
  const std::string_view query = trimmedOfBlanks(*text);
  if (!viewModel) {
    channels = ChannelList();
  } else if (searchIndex && searchIndex->isBuiltFrom(viewModel->channels)) {
    channels = searchIndex->channelsMatching(query);
  } else {
    channels = channelsMatchingLinearly(viewModel->channels, query);
  }
  tableView->reloadData();
  // Runs after the reload, so details are requested for the rows the new results make visible.
  requestVisibleChannelInfo();
}

}  // namespace wrenfold
