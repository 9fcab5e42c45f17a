#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

// An sRGB colour with alpha, components in 0…1. A colour read from the named colours of the
// resources keeps its name, so the shell and tests can show "appBlue" instead of numbers.
struct Color {
  double red = 0, green = 0, blue = 0, alpha = 1;
  std::string name;  // empty for unnamed colours

  static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a, {}}; }
  // "#RRGGBB" or "#RRGGBBAA" (case-insensitive); none for any other text.
  static std::optional<Color> fromHex(std::string_view text);
  // The colour of that name in resources/colors.json ({"name": "#RRGGBB", …}); none when the
  // file or the name is missing or the value is not a colour. The file is read once per
  // process. Thread-safe.
  static std::optional<Color> named(std::string_view colorName);

  static Color clear() { return {0, 0, 0, 0, "clear"}; }
  static Color white() { return {1, 1, 1, 1, "white"}; }
  static Color black() { return {0, 0, 0, 1, "black"}; }
  static Color gray() { return {0.5, 0.5, 0.5, 1, "gray"}; }
  static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1, "lightGray"}; }
  static Color systemBlue() { return {0, 122.0 / 255, 1, 1, "systemBlue"}; }

  // "#RRGGBBAA".
  std::string hex() const;
  // The name when there is one, else hex().
  std::string description() const;

  bool operator==(const Color& other) const;
};

}  // namespace platform::ui
