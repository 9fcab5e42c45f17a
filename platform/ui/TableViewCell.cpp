#include "platform/ui/TableViewCell.h"

#include "platform/ui/TableView.h"

namespace platform::ui {

TableViewCell::TableViewCell(TableViewCellStyle style) : style_(style), contentView_(std::make_shared<View>()) {
  contentView_->setIdentifier("contentView");
  addSubview(contentView_);
}

std::shared_ptr<Label> TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setIdentifier("textLabel");
    contentView_->addSubview(textLabel_);
  }
  return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    detailTextLabel_->setIdentifier("detailTextLabel");
    detailTextLabel_->setFont(Font::system(12));
    detailTextLabel_->setTextColor(Color::gray());
    contentView_->addSubview(detailTextLabel_);
  }
  return detailTextLabel_;
}

bool TableViewCell::handleTap() {
  if (auto* table = dynamic_cast<TableView*>(superview())) {
    table->userSelectedRow(indexPath_);
    return true;
  }
  return false;
}

void TableViewCell::layoutSubviews() {
  const Rect bounds = this->bounds();
  contentView_->setFrame({0, 0, bounds.width, bounds.height});
  const double width = std::max(0.0, bounds.width - 32);
  if (style_ == TableViewCellStyle::Subtitle && detailTextLabel_) {
    if (textLabel_) textLabel_->setFrame({16, bounds.height / 2 - 20, width, 20});
    detailTextLabel_->setFrame({16, bounds.height / 2 + 2, width, 16});
  } else if (textLabel_) {
    textLabel_->setFrame({16, 0, width, bounds.height});
  }
}

void TableViewCell::describe(json::Object& out) const {
  View::describe(out);
  if (!reuseIdentifier_.empty()) out.set("reuseIdentifier", json::Value::string(reuseIdentifier_));
  out.set("indexPath", json::Value::array({json::Value::integer(static_cast<int64_t>(indexPath_.section)),
                                           json::Value::integer(static_cast<int64_t>(indexPath_.row))}));
  if (selected_ && showsSelection_) out.set("selected", json::Value::boolean(true));
}

}  // namespace platform::ui
