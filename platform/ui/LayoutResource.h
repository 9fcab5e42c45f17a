#pragma once

#include <memory>
#include <string>

#include "platform/json/JsonValue.h"

namespace platform::ui {

class LayoutClassRegistry;
class ViewController;

// One opened layout file: a set of screen layouts keyed by identifier,
//   {"screens": {"<identifier>": {"class": "<screen class>", "view": {<view node>}}}}
// (the node format: resources/layouts/README.md). Immutable once opened; shared by every
// screen made from it. Main thread only.
class LayoutResource : public std::enable_shared_from_this<LayoutResource> {
 public:
  LayoutResource(std::string name, json::Value content, const LayoutClassRegistry& registry);

  const std::string& name() const { return name_; }
  bool hasLayout(const std::string& identifier) const;
  // A new screen from the layout `identifier`, of the class the layout names; its view is
  // built from the layout when first accessed. Null when the file has no such layout or the
  // class is not registered.
  std::shared_ptr<ViewController> instantiate(const std::string& identifier) const;

 private:
  const json::Value* layout(const std::string& identifier) const;

  std::string name_;
  json::Value content_;
  const LayoutClassRegistry& registry_;
};

}  // namespace platform::ui
