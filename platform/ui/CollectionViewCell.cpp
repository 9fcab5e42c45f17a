#include "platform/ui/CollectionViewCell.h"

#include "platform/ui/CollectionView.h"

namespace platform::ui {

CollectionViewCell::CollectionViewCell() : contentView_(std::make_shared<View>()) {
  contentView_->setIdentifier("contentView");
  addSubview(contentView_);
}

bool CollectionViewCell::handleTap() {
  if (auto* collection = dynamic_cast<CollectionView*>(superview())) {
    collection->userSelectedItem(indexPath_);
    return true;
  }
  return false;
}

void CollectionViewCell::layoutSubviews() { contentView_->setFrame({0, 0, frame().width, frame().height}); }

void CollectionViewCell::describe(json::Object& out) const {
  View::describe(out);
  if (!reuseIdentifier_.empty()) out.set("reuseIdentifier", json::Value::string(reuseIdentifier_));
  out.set("indexPath", json::Value::array({json::Value::integer(static_cast<int64_t>(indexPath_.section)),
                                           json::Value::integer(static_cast<int64_t>(indexPath_.row))}));
  if (selected_) out.set("selected", json::Value::boolean(true));
}

}  // namespace platform::ui
