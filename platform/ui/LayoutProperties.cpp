/*
 * Turns JSON values from layout nodes into colours, fonts, images, rectangles, insets, sizes and
 * corner masks. Each function reads one value shape and returns none when the shape is wrong. The
 * geometry readers share numbers(), which demands an array of an exact length holding only
 * numbers.
 */
#include "platform/ui/LayoutProperties.h"

#include "platform/ui/View.h"

namespace platform::ui {
namespace layoutvalue {

std::optional<Color> color(const json::Value& value) {
  const std::string* text = value.asString();
  if (!text) return std::nullopt;
  // A hex string is tried before any name lookup, so text that parses as hex is always read as
  // hex.
  if (auto hex = Color::fromHex(*text)) return hex;
  // Standard colours are matched by their name field. Any other string is handed to Color::named,
  // and its result is returned as is.
  for (const Color& standard : {Color::white(), Color::black(), Color::clear(), Color::gray(), Color::lightGray(),
                                Color::systemBlue()}) {
    if (standard.name == *text) return standard;
  }
  return Color::named(*text);
}

std::optional<Font> font(const json::Value& value) {
  const json::Array* parts = value.asArray();
  // The value must have exactly two elements, a string name then a number. For example,
  // ["Montserrat-Bold", 15] gives size 15, while a size of 0 or -3 fails the check below.
  if (!parts || parts->size() != 2 || !(*parts)[0].asString()) return std::nullopt;
  auto size = (*parts)[1].exactDouble();
  if (!size || *size <= 0) return std::nullopt;
  return Font{*(*parts)[0].asString(), *size};
}

std::optional<Image> image(const json::Value& value) {
  const std::string* text = value.asString();
  if (!text) return std::nullopt;
  // rfind at position 0 tests only for the prefix, and substr drops it, so
  // "symbol:magnifyingglass" yields magnifyingglass.
  if (text->rfind("symbol:", 0) == 0) return Image::systemSymbol(text->substr(7));
  if (text->rfind("asset:", 0) == 0) return Image::asset(text->substr(6));
  // This is checked after the prefixes. Any other text, such as "home-icon" without a prefix, is
  // rejected.
  if (text->empty() || *text == "none") return Image();
  return std::nullopt;
}

namespace {
std::optional<std::vector<double>> numbers(const json::Value& value, size_t count) {
  const json::Array* parts = value.asArray();
  // One non-numeric element rejects the whole array, e.g. [0, 0, "10", 20].
  if (!parts || parts->size() != count) return std::nullopt;
  std::vector<double> result;
  for (const auto& part : *parts) {
    auto number = part.exactDouble();
    if (!number) return std::nullopt;
    result.push_back(*number);
  }
  return result;
}
}  // namespace

std::optional<Rect> rect(const json::Value& value) {
  auto n = numbers(value, 4);
  if (!n) return std::nullopt;
  return Rect{(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
}

std::optional<EdgeInsets> insets(const json::Value& value) {
  auto n = numbers(value, 4);
  if (!n) return std::nullopt;
  return EdgeInsets{(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
}

std::optional<Size> size(const json::Value& value) {
  auto n = numbers(value, 2);
  if (!n) return std::nullopt;
  return Size{(*n)[0], (*n)[1]};
}

unsigned corners(const json::Value& value) {
  const json::Array* names = value.asArray();
  // An array of only unknown names or non-strings gives 0, which means no corners, unlike a
  // non-array.
  if (!names) return View::kAllCorners;
  unsigned corners = 0;
  for (const auto& name : *names) {
    const std::string* n = name.asString();
    if (!n) continue;
    // The bits are ORed, so a name listed twice is harmless.
    if (*n == "topLeft") corners |= View::kTopLeft;
    if (*n == "topRight") corners |= View::kTopRight;
    if (*n == "bottomLeft") corners |= View::kBottomLeft;
    if (*n == "bottomRight") corners |= View::kBottomRight;
  }
  return corners;
}

}  // namespace layoutvalue

}  // namespace platform::ui
