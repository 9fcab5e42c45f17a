#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class LayoutClassRegistry;
class LayoutResource;

// Opens layout files by name, each at most once: later requests share the opened file for
// the rest of the object's life. Main thread only.
class LayoutResources {
 public:
  // The text of the layout file `name`, or none when it cannot be read.
  using Reader = std::function<std::optional<std::string>(const std::string& name)>;

  LayoutResources(Reader reader, const LayoutClassRegistry& registry);

  // Reads <resources>/layouts/<name>.json with the shared class registry; the resources
  // folder is appPaths().resources at the time of each read.
  static LayoutResources& shared();
  // A reader of <folder>/<name>.json that refuses names with path separators.
  static Reader fileReader(std::function<std::filesystem::path()> folder);

  // The opened file. A file that is missing or not valid JSON opens as a resource without
  // layouts (and a debug line says why), so creating any screen from it fails.
  std::shared_ptr<const LayoutResource> open(const std::string& name);

 private:
  Reader reader_;
  const LayoutClassRegistry& registry_;
  std::map<std::string, std::shared_ptr<const LayoutResource>> opened_;
};

}  // namespace platform::ui
