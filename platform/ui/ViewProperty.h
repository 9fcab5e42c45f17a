#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/json/JsonValue.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

// One property of a view class, declared once in the class's table: how a layout node sets
// it and how describe() reports it. A class's table holds only its own properties; its
// applyLayoutProperties() and describe() walk its base class's table first, then its own, so
// members appear in the description in table order, base first.
template <typename V>
struct ViewProperty {
  // The member's name, in the layout node and in the description.
  std::string_view name;
  // Sets the property from the node's member `value` (`node` is the whole node, for a property
  // that reads a companion member); ignores a value of the wrong form. Null when a layout does
  // not set it.
  void (*read)(V& view, const json::Value& value, const json::Object& node);
  // The property's value in the description, or none to leave it out; null when the
  // description never shows it.
  std::optional<json::Value> (*describe)(const V& view);
};

template <typename V>
void readProperties(V& view, std::span<const ViewProperty<V>> properties, const json::Object& node) {
  for (const ViewProperty<V>& property : properties) {
    if (!property.read) continue;
    if (const json::Value* value = node.find(property.name)) property.read(view, *value, node);
  }
}

template <typename V>
void describeProperties(const V& view, std::span<const ViewProperty<V>> properties, json::Object& out) {
  for (const ViewProperty<V>& property : properties) {
    if (!property.describe) continue;
    if (auto value = property.describe(view)) out.set(std::string(property.name), std::move(*value));
  }
}

// The forms values take in descriptions.
namespace describedvalue {
inline json::Value color(const Color& color) { return json::Value::string(color.description()); }
// The colour's description, or null for none.
inline json::Value color(const std::optional<Color>& color) { return color ? describedvalue::color(*color) : json::Value(); }
// ["Montserrat-Bold", 15]
inline json::Value font(const Font& font) {
  return json::Value::array({json::Value::string(font.name), json::Value::number(font.size)});
}
// [top, left, bottom, right]
inline json::Value insets(const EdgeInsets& insets) {
  return json::Value::array({json::Value::number(insets.top), json::Value::number(insets.left),
                             json::Value::number(insets.bottom), json::Value::number(insets.right)});
}
}  // namespace describedvalue

}  // namespace platform::ui
