#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform::ui {

class View;
class ViewController;

// The classes a layout file may name, by name: the toolkit's own views (View, Label, Button,
// ImageView, TextField, TextView, Switch, ActivityIndicatorView, ScrollView, TableView,
// CollectionView, TableViewCell, CollectionViewCell) and whatever the application registers
// (its screens, cells and custom views). Register before the first layout is opened.
// Main thread only.
class LayoutClassRegistry {
 public:
  using ViewFactory = std::function<std::shared_ptr<View>()>;
  using ScreenFactory = std::function<std::shared_ptr<ViewController>()>;

  static LayoutClassRegistry& shared();
  LayoutClassRegistry();

  template <typename T>
  void registerView(const std::string& name) {
    registerViewFactory(name, [] { return std::make_shared<T>(); });
  }
  template <typename T>
  void registerScreen(const std::string& name) {
    registerScreenFactory(name, [] { return std::make_shared<T>(); });
  }
  void registerViewFactory(const std::string& name, ViewFactory factory) { views_[name] = std::move(factory); }
  void registerScreenFactory(const std::string& name, ScreenFactory factory) { screens_[name] = std::move(factory); }

  // A new object of the named class; null when the name is unknown.
  std::shared_ptr<View> makeView(const std::string& name) const;
  std::shared_ptr<ViewController> makeScreen(const std::string& name) const;
  // Whether the name is one of the toolkit's own view classes.
  static bool isBuiltInView(const std::string& name);

 private:
  std::map<std::string, ViewFactory> views_;
  std::map<std::string, ScreenFactory> screens_;
};

}  // namespace platform::ui
