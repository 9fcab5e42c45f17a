#pragma once

#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/ReusableCell.h"

namespace platform::ui {

enum class TableViewCellStyle { Default, Subtitle };

// One row of a table view. Content goes into contentView(); the built-in textLabel() and
// detailTextLabel() are made on first use (detail under the text in the Subtitle style).
// Subclasses may build their subviews in their constructor. A tap on a cell selects its row.
class TableViewCell : public ReusableCell {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default);
  std::string_view kind() const override { return "tableCell"; }

  std::shared_ptr<Label> textLabel();
  std::shared_ptr<Label> detailTextLabel();
  TableViewCellStyle style() const { return style_; }

  bool showsSelection() const override { return showsSelection_; }
  void setShowsSelection(bool shows) { showsSelection_ = shows; }

  bool handleTap() override;
  void layoutSubviews() override;
  void applyLayoutProperties(const json::Object& node) override;

 private:
  static std::span<const ViewProperty<TableViewCell>> properties();

  TableViewCellStyle style_;
  std::shared_ptr<Label> textLabel_, detailTextLabel_;
  bool showsSelection_ = true;
};

// "default", "subtitle".
std::string_view tableViewCellStyleName(TableViewCellStyle style);

}  // namespace platform::ui
