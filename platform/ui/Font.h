#pragma once

#include <string>

namespace platform::ui {

// A font by face name and size in points. Faces other than the system's come from
// resources/fonts/<name>.woff2; the shell draws with them.
struct Font {
  std::string name = "System";
  double size = 17;

  static Font system(double size) { return {"System", size}; }
  static Font boldSystem(double size) { return {"System-Bold", size}; }
  bool operator==(const Font&) const = default;
};

}  // namespace platform::ui
