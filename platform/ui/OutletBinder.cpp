/*
 * Collects the views, collections and constraints a layout names, plus the owner's action
 * handlers, and records which outlet names the owner claimed. After the owner binds, the loader
 * either checks that every named outlet was claimed or passes the unclaimed ones to the enclosing
 * binder. requireAction looks up a handler by name.
 */
#include "platform/ui/OutletBinder.h"

namespace platform::ui {

OutletBinder::OutletBinder(std::string ownerName, std::weak_ptr<ViewController> screen, std::weak_ptr<View> view)
    : ownerName_(std::move(ownerName)), screen_(std::move(screen)), view_(std::move(view)) {}

void OutletBinder::action(std::string_view name, std::function<void()> handler) {
  // Declaring an action twice keeps the last handler.
  actions_[std::string(name)] = std::move(handler);
}

void OutletBinder::addView(const std::string& name, std::shared_ptr<View> view) {
  // emplace fails on an existing key, which is how a single outlet named twice in one layout is
  // caught.
  if (!views_.emplace(name, std::move(view)).second) fatalError("The layout of " + ownerName_ + " names the outlet " + name + " twice");
}

void OutletBinder::addToCollection(const std::string& name, std::shared_ptr<View> view) {
  // Collections accept repeats; each call appends in layout order.
  collections_[name].push_back(std::move(view));
}

void OutletBinder::addConstraint(const std::string& name, std::shared_ptr<LayoutConstraint> constraint) {
  if (!constraints_.emplace(name, std::move(constraint)).second) {
    fatalError("The layout of " + ownerName_ + " names the outlet " + name + " twice");
  }
}

void OutletBinder::checkAllOutletsClaimed() const {
  auto check = [this](const std::string& name) {
    // Only names the layout supplied are checked, so an outlet declared by the owner but absent
    // from the layout passes.
    if (!claimed_.count(name)) fatalError(ownerName_ + " has no outlet named " + name);
  };
  for (const auto& [name, view] : views_) check(name);
  for (const auto& [name, views] : collections_) check(name);
  for (const auto& [name, constraint] : constraints_) check(name);
}

void OutletBinder::passUnclaimedTo(OutletBinder& outer) {
  for (auto& [name, view] : views_) {
    // outer.addView stops the process if the outer binder already holds that name.
    if (!claimed_.count(name)) outer.addView(name, view);
  }
  for (auto& [name, views] : collections_) {
    // Unclaimed collections are appended to the outer binder's collection of the same name,
    // keeping their order.
    if (claimed_.count(name)) continue;
    for (auto& view : views) outer.addToCollection(name, view);
  }
  for (auto& [name, constraint] : constraints_) {
    if (!claimed_.count(name)) outer.addConstraint(name, constraint);
  }
}

std::function<void()> OutletBinder::requireAction(const std::string& name) const {
  auto found = actions_.find(name);
  // A missing action stops the process; hasAction tests the same lookup without stopping.
  if (found == actions_.end()) fatalError(ownerName_ + " has no action named " + name);
  return found->second;
}

}  // namespace platform::ui
