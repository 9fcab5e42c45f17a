/*
 * Wraps one parsed layout file and makes screens from its entries. layout() finds an object under
 * "screens". instantiate() creates the registered screen class and applies title and presentation
 * style. It then defers building the view to a loader closure that holds this resource.
 */
#include "platform/ui/LayoutResource.h"

#include "platform/runtime/Fatal.h"
#include "platform/ui/LayoutBuilder.h"
#include "platform/ui/LayoutClassRegistry.h"
#include "platform/ui/LayoutProperties.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

LayoutResource::LayoutResource(std::string name, json::Value content, const LayoutClassRegistry& registry)
    : name_(std::move(name)), content_(std::move(content)), registry_(registry) {}

const json::Value* LayoutResource::layout(const std::string& identifier) const {
  const json::Value* screens = content_.find("screens");
  const json::Value* found = screens ? screens->find(identifier) : nullptr;
  // An entry that exists but is not an object counts as missing, so hasLayout and instantiate
  // agree.
  return found && found->asObject() ? found : nullptr;
}

bool LayoutResource::hasLayout(const std::string& identifier) const { return layout(identifier) != nullptr; }

std::shared_ptr<ViewController> LayoutResource::instantiate(const std::string& identifier) const {
  const json::Value* entry = layout(identifier);
  if (!entry) return nullptr;
  const std::string* classValue = entry->findString("class");
  // Without a "class" key, the identifier itself is used as the class name.
  const std::string className = classValue ? *classValue : identifier;
  auto screen = registry_.makeScreen(className);
  if (!screen) return nullptr;
  if (const std::string* title = entry->findString("title")) screen->setTitle(*title);
  if (const std::string* style = entry->findString("modalPresentationStyle")) {
    // Any other style string leaves the screen's style unchanged.
    if (*style == "fullScreen") screen->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    if (*style == "overFullScreen") screen->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
  }
  const json::Value* view = entry->find("view");
  // The view is checked only after the screen is made, so a registered class whose layout has no
  // view stops the process rather than returning null.
  if (!view) fatalError("Layout " + name_ + ": the layout " + identifier + " has no view");
  // shared_from_this needs the resource to be owned by a shared_ptr, as LayoutResources::open
  // makes it. The captured self keeps name_ and registry_ usable for as long as the loader lives.
  screen->setViewLoader([self = shared_from_this(), node = *view, className](ViewController& owner) {
    return LayoutBuilder(self->name_, self->registry_).buildScreenView(node, owner, className);
  });
  return screen;
}

}  // namespace platform::ui
