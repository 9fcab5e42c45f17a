/*
 * Keeps name-to-factory maps for views and screens. Construction fills the view map with the
 * toolkit's classes, the application adds its own, and layout building asks for new objects by
 * class name.
 */
#include "platform/ui/LayoutClassRegistry.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
namespace {

// Kept apart from the factory map, so a name the application re-registers with its own factory
// still counts as built-in.
const char* const kBuiltIn[] = {"View",      "Label",      "Button",         "ImageView",     "TextField",
                                "TextView",  "Switch",     "ActivityIndicatorView", "ScrollView", "TableView",
                                "CollectionView", "TableViewCell", "CollectionViewCell"};

}  // namespace

LayoutClassRegistry& LayoutClassRegistry::shared() {
  // Allocated once and never deleted, so the returned reference stays valid even during static
  // destruction.
  static auto* registry = new LayoutClassRegistry();
  return *registry;
}

LayoutClassRegistry::LayoutClassRegistry() {
  registerView<View>("View");
  registerView<Label>("Label");
  registerView<Button>("Button");
  registerView<ImageView>("ImageView");
  registerView<TextField>("TextField");
  registerView<TextView>("TextView");
  registerView<Switch>("Switch");
  registerView<ActivityIndicatorView>("ActivityIndicatorView");
  registerView<ScrollView>("ScrollView");
  registerView<TableView>("TableView");
  registerView<CollectionView>("CollectionView");
  registerView<TableViewCell>("TableViewCell");
  registerView<CollectionViewCell>("CollectionViewCell");
}

std::shared_ptr<View> LayoutClassRegistry::makeView(const std::string& name) const {
  auto found = views_.find(name);
  // Each call runs the factory, so every lookup yields a new object.
  return found == views_.end() ? nullptr : found->second();
}

std::shared_ptr<ViewController> LayoutClassRegistry::makeScreen(const std::string& name) const {
  auto found = screens_.find(name);
  return found == screens_.end() ? nullptr : found->second();
}

bool LayoutClassRegistry::isBuiltInView(const std::string& name) {
  // A linear scan of the fixed list with exact, case-sensitive comparison.
  for (const char* builtIn : kBuiltIn) {
    if (name == builtIn) return true;
  }
  return false;
}

}  // namespace platform::ui
