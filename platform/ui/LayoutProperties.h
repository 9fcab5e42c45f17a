#pragma once

#include <optional>
#include <string>

#include "platform/json/JsonValue.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace platform::ui {

// Reading the values of layout nodes (the view classes' property tables use them). Each
// answers none for a value of the wrong form.
namespace layoutvalue {
// "appBlue" (a named colour), "#RRGGBB[AA]", or white, black, clear, gray, lightGray, systemBlue.
std::optional<Color> color(const json::Value& value);
// ["Montserrat-Bold", 15]
std::optional<Font> font(const json::Value& value);
// "symbol:magnifyingglass" or "asset:home-icon"; a missing drawing gives Image().
std::optional<Image> image(const json::Value& value);
// [x, y, width, height]
std::optional<Rect> rect(const json::Value& value);
// [top, left, bottom, right]
std::optional<EdgeInsets> insets(const json::Value& value);
std::optional<Size> size(const json::Value& value);
// ["topLeft", "bottomRight"] as View::Corner bits (names it does not know are left out); all
// four corners for a value that is not a list.
unsigned corners(const json::Value& value);
}  // namespace layoutvalue

}  // namespace platform::ui
