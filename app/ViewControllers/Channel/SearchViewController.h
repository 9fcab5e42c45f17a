#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/Search/ChannelSearchIndex.h"
#include "app/ViewControllers/Channel/ChannelRowsViewController.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldDelegate.h"

namespace wrenfold {

// Finds channels of the whole directory by their search terms (pushed on the Home stack).
// The search runs when return is pressed, never while typing; results show like the Channel
// list's rows. The layout makes it its table's data source and delegate. Inputs, set before
// the view loads: `viewModel`, and `searchIndex` once the directory has loaded.
class SearchViewController : public ChannelRowsViewController, public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kTypeName = "SearchViewController";

  SearchViewController();

  platform::ui::Outlet<platform::ui::TextField> searchField;
  // The prepared terms of viewModel->channels. Used only while it was built from that very
  // list (ChannelSearchIndex::isBuiltFrom); otherwise the search scans the list directly.
  std::shared_ptr<const ChannelSearchIndex> searchIndex;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Becomes the field's delegate, gives the table an empty footer and registers the cell.
  void viewDidLoad() override;
  // Gives the field the keyboard focus, every time the screen appears.
  void viewDidAppear(bool animated) override;

  // Runs search() with the field's text, then drops the field's focus; the default return
  // handling proceeds.
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

  // Nothing for an absent text. Otherwise the text without blanks and line breaks at its ends
  // is the query: `channels` becomes the channels of viewModel->channels (none without a view
  // model), in that order, having a term the query begins (termBeginsWith), each once; then
  // the table reloads and the visible rows' details are requested.
  void search(const std::optional<std::string>& text);
};

}  // namespace wrenfold
