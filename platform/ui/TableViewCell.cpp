/*
 * Implements a table row: builds the two built-in labels inside the content view on first use,
 * lays them out with 16-point side insets by style, passes a tap on the cell to the enclosing
 * table's selection, and reads the selectionStyle layout property. Because labels exist only once
 * asked for, layoutSubviews positions only labels some caller has already requested.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/TableView.h"

namespace platform::ui {

TableViewCell::TableViewCell(TableViewCellStyle style) : style_(style) {}

// Made once and added to the content view; later calls return the same label.
std::shared_ptr<Label> TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setIdentifier("textLabel");
    contentView()->addSubview(textLabel_);
  }
  return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    detailTextLabel_->setIdentifier("detailTextLabel");
    // The 12-point gray look is set only at creation, so a caller's later setFont or setTextColor
    // wins.
    detailTextLabel_->setFont(Font::system(12));
    detailTextLabel_->setTextColor(Color::gray());
    contentView()->addSubview(detailTextLabel_);
  }
  return detailTextLabel_;
}

bool TableViewCell::handleTap() {
  // Only a cell whose direct superview is a TableView selects a row; otherwise the tap is reported
  // as unhandled.
  if (auto* table = dynamic_cast<TableView*>(superview())) {
    table->userSelectedRow(indexPath());
    return true;
  }
  return false;
}

void TableViewCell::layoutSubviews() {
  const Rect bounds = this->bounds();
  ReusableCell::layoutSubviews();
  // Leaves 16 on each side, clamped at zero: a 300-wide cell gives 268, a 20-wide cell gives 0.
  const double width = std::max(0.0, bounds.width - 32);
  // With a 44-high cell the text sits at y 2 (20 high) and the detail at y 24 (16 high); a
  // Subtitle cell without a detail label falls through to the full-height text layout.
  if (style_ == TableViewCellStyle::Subtitle && detailTextLabel_) {
    if (textLabel_) textLabel_->setFrame({16, bounds.height / 2 - 20, width, 20});
    detailTextLabel_->setFrame({16, bounds.height / 2 + 2, width, 16});
  } else if (textLabel_) {
    textLabel_->setFrame({16, 0, width, bounds.height});
  }
}

std::span<const ViewProperty<TableViewCell>> TableViewCell::properties() {
  static const ViewProperty<TableViewCell> table[] = {
      // "none" turns the highlight off; any other style keeps it.
      {"selectionStyle",
       [](TableViewCell& c, const json::Value& value, const json::Object&) {
         // Non-string values are ignored.
         if (const std::string* style = value.asString()) c.setShowsSelection(*style != "none");
       },
       nullptr},
  };
  return table;
}

void TableViewCell::applyLayoutProperties(const json::Object& node) {
  ReusableCell::applyLayoutProperties(node);
  readProperties(*this, properties(), node);
}

std::string_view tableViewCellStyleName(TableViewCellStyle style) {
  switch (style) {
    case TableViewCellStyle::Default: return "default";
    case TableViewCellStyle::Subtitle: return "subtitle";
  }
  // Reached only for a value outside the enum; yields an empty name.
  return {};
}

}  // namespace platform::ui
