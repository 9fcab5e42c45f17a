/*
 * Parses and formats sRGB colours as hex text and serves the named colours from
 * resources/colors.json. fromHex reads two hex digits per component into 0…1. named loads the file
 * on first use into a process-wide map whose colours carry their names. hex writes the components
 * back, clamped and rounded, and description and equality build on hex and name.
 */
#include "platform/ui/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/json/JsonFile.h"
#include "platform/json/JsonValue.h"
#include "platform/runtime/Paths.h"

namespace platform::ui {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::map<std::string, Color, std::less<>> loadNamedColors() {
  std::map<std::string, Color, std::less<>> colors;
  const auto parsed = json::readJsonFile(appPaths().resources / "colors.json");
  // A missing or unreadable file, or a root that is not an object, leaves the map empty, so named
  // then answers none for every name.
  const json::Object* object = parsed.ok() ? parsed.value().asObject() : nullptr;
  if (!object) return colors;
  for (const auto& [name, value] : *object) {
    const std::string* hex = value.asString();
    // Entries whose value is not a string or not valid hex are skipped without notice.
    if (!hex) continue;
    if (auto color = Color::fromHex(*hex)) {
      color->name = name;
      colors.emplace(name, *color);
    }
  }
  return colors;
}

}  // namespace

std::optional<Color> Color::fromHex(std::string_view text) {
  if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9)) return std::nullopt;
  // Alpha starts at 1, so "#RRGGBB" is opaque; with nine characters the fourth pair overwrites it.
  double parts[4] = {0, 0, 0, 1};
  for (size_t i = 1, part = 0; i < text.size(); i += 2, ++part) {
    const int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Example: "#007AFF" gives 0, 122/255 and 1.
    parts[part] = (high * 16 + low) / 255.0;
  }
  return rgba(parts[0], parts[1], parts[2], parts[3]);
}

std::optional<Color> Color::named(std::string_view colorName) {
  static std::once_flag once;
  static std::map<std::string, Color, std::less<>>* colors = nullptr;
  // The map is allocated once and never freed, and call_once makes concurrent first callers wait
  // for a single load.
  std::call_once(once, [] { colors = new std::map<std::string, Color, std::less<>>(loadNamedColors()); });
  const auto found = colors->find(colorName);
  if (found == colors->end()) return std::nullopt;
  return found->second;
}

std::string Color::hex() const {
  auto byte = [](double component) {
    // Example: 0.5 × 255 = 127.5 rounds to 128 and is written as 80.
    return static_cast<unsigned>(std::lround(std::clamp(component, 0.0, 1.0) * 255));
  };
  char buffer[10];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", byte(red), byte(green), byte(blue), byte(alpha));
  return buffer;
}

std::string Color::description() const { return name.empty() ? hex() : name; }

// Equality compares the rounded bytes, so components closer than half a step are equal, but a
// named colour differs from an unnamed one with the same value.
bool Color::operator==(const Color& other) const { return hex() == other.hex() && name == other.name; }

}  // namespace platform::ui
