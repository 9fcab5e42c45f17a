#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Fatal.h"

namespace platform::ui {

// A screen's (or cell's) reference to a view or constraint of its layout. Held weakly: the
// view tree owns its views. `outlet->member` reaches the object and stops the process when
// the outlet is not connected (a fault of the layout, like a missing outlet on a phone);
// get() and the bool test check without stopping.
template <typename T>
class Outlet {
 public:
  Outlet() = default;
  explicit Outlet(std::string name) : name_(std::move(name)) {}

  void connect(const std::shared_ptr<T>& object) { object_ = object; }
  std::shared_ptr<T> get() const { return object_.lock(); }
  explicit operator bool() const { return !object_.expired(); }
  std::shared_ptr<T> operator->() const {
    auto object = object_.lock();
    if (!object) fatalError("Unexpectedly found an unconnected outlet " + name_);
    return object;
  }
  T& operator*() const { return *operator->(); }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

 private:
  std::weak_ptr<T> object_;
  std::string name_;
};

// An ordered set of views bound to one outlet name (layout order).
template <typename T>
class OutletCollection {
 public:
  void append(const std::shared_ptr<T>& object) { objects_.push_back(object); }
  void clear() { objects_.clear(); }
  size_t size() const { return objects_.size(); }
  // The live objects in order (views that have gone are left out).
  std::vector<std::shared_ptr<T>> objects() const {
    std::vector<std::shared_ptr<T>> live;
    for (const auto& weak : objects_) {
      if (auto object = weak.lock()) live.push_back(std::move(object));
    }
    return live;
  }

 private:
  std::vector<std::weak_ptr<T>> objects_;
};

}  // namespace platform::ui
