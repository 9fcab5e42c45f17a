#include "platform/ui/ReusableCell.h"

namespace platform::ui {

ReusableCell::ReusableCell() : contentView_(std::make_shared<View>()) {
  contentView_->setIdentifier("contentView");
  addSubview(contentView_);
}

void ReusableCell::layoutSubviews() { contentView_->setFrame({0, 0, frame().width, frame().height}); }

void ReusableCell::describeCell(json::Object& out, bool showSelected) const {
  View::describe(out);
  if (!reuseIdentifier_.empty()) out.set("reuseIdentifier", json::Value::string(reuseIdentifier_));
  out.set("indexPath", json::Value::array({json::Value::integer(static_cast<int64_t>(indexPath_.section)),
                                           json::Value::integer(static_cast<int64_t>(indexPath_.row))}));
  if (selected_ && showSelected) out.set("selected", json::Value::boolean(true));
}

}  // namespace platform::ui
