#include "platform/ui/LayoutResources.h"

#include <fstream>
#include <sstream>

#include "platform/json/JsonValue.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/Paths.h"
#include "platform/ui/LayoutClassRegistry.h"
#include "platform/ui/LayoutResource.h"

namespace platform::ui {

LayoutResources::LayoutResources(Reader reader, const LayoutClassRegistry& registry)
    : reader_(std::move(reader)), registry_(registry) {}

LayoutResources& LayoutResources::shared() {
  static auto* resources = new LayoutResources(fileReader([] { return appPaths().resources / "layouts"; }),
                                               LayoutClassRegistry::shared());
  return *resources;
}

LayoutResources::Reader LayoutResources::fileReader(std::function<std::filesystem::path()> folder) {
  return [folder = std::move(folder)](const std::string& name) -> std::optional<std::string> {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name[0] == '.') {
      return std::nullopt;
    }
    std::ifstream file(folder() / (name + ".json"), std::ios::binary);
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
}

std::shared_ptr<const LayoutResource> LayoutResources::open(const std::string& name) {
  if (auto found = opened_.find(name); found != opened_.end()) return found->second;
  json::Value content;
  if (auto text = reader_(name)) {
    auto parsed = json::parse(*text);
    if (parsed.ok()) {
      content = parsed.value();
    } else {
      DebugLog::write("Layout resource", name, "is not valid JSON:", parsed.error());
    }
  } else {
    DebugLog::write("Layout resource", name, "could not be read");
  }
  auto resource = std::make_shared<const LayoutResource>(name, std::move(content), registry_);
  opened_.emplace(name, resource);
  return resource;
}

}  // namespace platform::ui
