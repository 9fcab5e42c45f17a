#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::ui {

enum class TableViewCellStyle { Default, Subtitle };

// One row of a table view. Content goes into contentView(); the built-in textLabel() and
// detailTextLabel() are made on first use (detail under the text in the Subtitle style).
// Subclasses may build their subviews in their constructor. A tap on a cell selects its row.
class TableViewCell : public View {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default);
  std::string_view kind() const override { return "tableCell"; }

  const std::shared_ptr<View>& contentView() const { return contentView_; }
  std::shared_ptr<Label> textLabel();
  std::shared_ptr<Label> detailTextLabel();
  TableViewCellStyle style() const { return style_; }

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
  // Where the cell is shown now (set by its table).
  IndexPath indexPath() const { return indexPath_; }
  void setIndexPath(IndexPath indexPath) { indexPath_ = indexPath; }

  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { selected_ = selected; }
  // Whether a selected cell is drawn highlighted.
  bool showsSelection() const { return showsSelection_; }
  void setShowsSelection(bool shows) { showsSelection_ = shows; }

  // Called before the table hands the cell out again; clear per-row state here.
  virtual void prepareForReuse() { selected_ = false; }

  bool handleTap() override;
  void layoutSubviews() override;
  void describe(json::Object& out) const override;

 private:
  TableViewCellStyle style_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_, detailTextLabel_;
  std::string reuseIdentifier_;
  IndexPath indexPath_;
  bool selected_ = false;
  bool showsSelection_ = true;
};

}  // namespace platform::ui
