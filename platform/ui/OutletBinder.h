#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/runtime/BindWeak.h"
#include "platform/runtime/Fatal.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/View.h"

namespace platform::ui {

class ViewController;

// Connects the objects a layout names to the fields and methods of their owner (a screen, a
// cell or a custom view). The owner lists its outlets and actions in bindLayout():
//
//   void HomeViewController::bindLayout(OutletBinder& b) {
//     b.outlet("tableView", tableView);
//     b.action("addButtonAction", &HomeViewController::addButtonAction);
//   }
//
// An outlet or action inside a custom view goes to that view when it declares it, else to
// the owner around it. The layout loader then checks that every outlet and action the layout
// names was declared by someone, and stops the process otherwise (a packaging fault). An outlet the owner declares but the
// layout lacks stays unconnected. An outlet whose object is of another type stops the
// process. Actions hold the owner weakly and do nothing once it has gone.
class OutletBinder {
 public:
  OutletBinder(std::string ownerName, std::weak_ptr<ViewController> screen, std::weak_ptr<View> view);

  template <typename T>
  void outlet(std::string_view name, Outlet<T>& slot) {
    slot.setName(std::string(name));
    claimed_.insert(std::string(name));
    if constexpr (std::is_base_of_v<LayoutConstraint, T>) {
      if (auto found = constraints_.find(std::string(name)); found != constraints_.end()) slot.connect(found->second);
    } else {
      auto found = views_.find(std::string(name));
      if (found == views_.end()) return;
      auto typed = std::dynamic_pointer_cast<T>(found->second);
      if (!typed) fatalError("The outlet " + std::string(name) + " of " + ownerName_ + " has the wrong type");
      slot.connect(typed);
    }
  }

  template <typename T>
  void outletCollection(std::string_view name, OutletCollection<T>& slot) {
    claimed_.insert(std::string(name));
    slot.clear();
    for (const auto& view : collections_[std::string(name)]) {
      auto typed = std::dynamic_pointer_cast<T>(view);
      if (!typed) fatalError("An object of the outlet collection " + std::string(name) + " of " + ownerName_ + " has the wrong type");
      slot.append(typed);
    }
  }

  void action(std::string_view name, std::function<void()> handler);
  template <typename Owner>
  void action(std::string_view name, void (Owner::*method)()) {
    action(name, bindWeak(method, ownerAs<Owner>()));
  }

  // For the layout loader.
  void addView(const std::string& name, std::shared_ptr<View> view);
  void addToCollection(const std::string& name, std::shared_ptr<View> view);
  void addConstraint(const std::string& name, std::shared_ptr<LayoutConstraint> constraint);
  // Stops the process when the layout names an outlet the owner did not declare.
  void checkAllOutletsClaimed() const;
  // Moves the outlets the owner did not declare to `outer` (the owner around this one).
  void passUnclaimedTo(OutletBinder& outer);
  bool hasAction(const std::string& name) const { return actions_.count(name) != 0; }
  // The owner's handler for `name`; stops the process when the owner declared none.
  std::function<void()> requireAction(const std::string& name) const;
  const std::string& ownerName() const { return ownerName_; }

 private:
  template <typename Owner>
  std::weak_ptr<Owner> ownerAs() const;

  std::string ownerName_;
  std::weak_ptr<ViewController> screen_;
  std::weak_ptr<View> view_;
  std::map<std::string, std::shared_ptr<View>> views_;
  std::map<std::string, std::vector<std::shared_ptr<View>>> collections_;
  std::map<std::string, std::shared_ptr<LayoutConstraint>> constraints_;
  std::map<std::string, std::function<void()>> actions_;
  std::set<std::string> claimed_;
};

}  // namespace platform::ui

#include "platform/ui/ViewController.h"

namespace platform::ui {

template <typename Owner>
std::weak_ptr<Owner> OutletBinder::ownerAs() const {
  std::shared_ptr<Owner> owner;
  if constexpr (std::is_base_of_v<ViewController, Owner>) {
    owner = std::dynamic_pointer_cast<Owner>(screen_.lock());
  } else {
    owner = std::dynamic_pointer_cast<Owner>(view_.lock());
  }
  if (!owner) fatalError("An action of " + ownerName_ + " names a method of another class");
  return owner;
}

}  // namespace platform::ui
