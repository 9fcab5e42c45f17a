/*
 * Builds the shared base of list cells: a content view that is stretched to the whole cell on
 * every layout, and a property table that only describes cell state and reads nothing from layout
 * nodes. applyLayoutProperties and describe run View's handling first, then this table.
 */
#include "platform/ui/ReusableCell.h"

namespace platform::ui {

ReusableCell::ReusableCell() : contentView_(std::make_shared<View>()) {
  contentView_->setIdentifier("contentView");
  addSubview(contentView_);
}

void ReusableCell::layoutSubviews() { contentView_->setFrame({0, 0, frame().width, frame().height}); }

std::span<const ViewProperty<ReusableCell>> ReusableCell::properties() {
  using Value = json::Value;
  static const ViewProperty<ReusableCell> table[] = {
      {"reuseIdentifier", nullptr,
       [](const ReusableCell& c) -> std::optional<Value> {
         // An empty reuse identifier is left out of the description instead of being written as an
         // empty string.
         if (c.reuseIdentifier_.empty()) return std::nullopt;
         return Value::string(c.reuseIdentifier_);
       }},
      {"indexPath", nullptr,
       [](const ReusableCell& c) -> std::optional<Value> {
         return Value::array({Value::integer(static_cast<int64_t>(c.indexPath_.section)),
                              Value::integer(static_cast<int64_t>(c.indexPath_.row))});
       }},
      {"selected", nullptr,
       [](const ReusableCell& c) -> std::optional<Value> {
         // The key appears only for a selected cell whose class draws selection; it is never
         // written as false.
         if (!c.selected_ || !c.showsSelection()) return std::nullopt;
         return Value::boolean(true);
       }},
  };
  return table;
}

void ReusableCell::applyLayoutProperties(const json::Object& node) {
  View::applyLayoutProperties(node);
  readProperties(*this, properties(), node);
}

void ReusableCell::describe(json::Object& out) const {
  View::describe(out);
  describeProperties(*this, properties(), out);
}

}  // namespace platform::ui
