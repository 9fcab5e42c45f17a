#pragma once

#include <algorithm>
#include <cstddef>

namespace platform::ui {

// Points, as on a phone: the window is 390 × 844 points.
struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;

  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }
  Size size() const { return {width, height}; }
  Point origin() const { return {x, y}; }
  bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

// A row (or item) in a section of a table or collection view.
struct IndexPath {
  size_t section = 0;
  size_t row = 0;
  size_t item() const { return row; }
  bool operator==(const IndexPath&) const = default;
  auto operator<=>(const IndexPath&) const = default;
};

// The size of the application's window.
inline constexpr Size kWindowSize{390, 844};

}  // namespace platform::ui
