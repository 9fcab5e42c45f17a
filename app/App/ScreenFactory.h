#pragma once

#include <memory>
#include <string>

#include "platform/runtime/Fatal.h"
#include "platform/ui/LayoutResource.h"
#include "platform/ui/LayoutResources.h"

namespace wrenfold {

// The two layout resources of the application.
inline constexpr const char* kMainLayout = "Main";
inline constexpr const char* kStickerLayout = "Sticker";

// Registers every screen, cell and custom view class that the layout resources name with
// the shared class registry. Idempotent; instantiateScreen calls it.
void registerLayoutClasses();

// A new screen of type `Screen` from the layout whose identifier is Screen::kTypeName in the
// layout resource `resource` ("Main" or "Sticker"). The resource is opened on first use and
// shared by every later request for the rest of the process. When the resource has no such
// layout, or the layout makes a screen of another type, the process stops with
// "Could not instantiate view controller " followed by the type name: a packaging fault.
// Main thread only.
template <typename Screen>
std::shared_ptr<Screen> instantiateScreen(platform::ui::LayoutResources& resources, const std::string& resource) {
  registerLayoutClasses();
  auto screen = std::dynamic_pointer_cast<Screen>(resources.open(resource)->instantiate(Screen::kTypeName));
  if (!screen) platform::fatalError(std::string("Could not instantiate view controller ") + Screen::kTypeName);
  return screen;
}

template <typename Screen>
std::shared_ptr<Screen> instantiateScreen(const std::string& resource) {
  return instantiateScreen<Screen>(platform::ui::LayoutResources::shared(), resource);
}

}  // namespace wrenfold
