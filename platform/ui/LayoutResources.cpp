/*
 * Finds layout text by name and keeps each opened resource. A Reader supplies the text. The file
 * reader refuses names that could leave the folder, then reads <name>.json, or merges a folder of
 * .json files into one screens object. open() parses the text once per name and stores the result,
 * even an empty one, so later calls share it.
 */
#include "platform/ui/LayoutResources.h"

#include <algorithm>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/Paths.h"
#include "platform/runtime/ReadFile.h"
#include "platform/ui/LayoutClassRegistry.h"
#include "platform/ui/LayoutResource.h"

namespace platform::ui {

LayoutResources::LayoutResources(Reader reader, const LayoutClassRegistry& registry)
    : reader_(std::move(reader)), registry_(registry) {}

LayoutResources& LayoutResources::shared() {
  // The object is allocated once and never deleted, so it stays valid through static destruction.
  // The folder lambda runs on every read.
  static auto* resources = new LayoutResources(fileReader([] { return appPaths().resources / "layouts"; }),
                                               LayoutClassRegistry::shared());
  return *resources;
}

namespace {

// A resource kept as a folder holds one file per screen, each {"screens": {…}}; together they
// read as one resource. A file that does not parse is skipped with a debug line, so its
// screens are missing like any other absent layout.
std::optional<std::string> readFolder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // The error_code overload makes a missing or unreadable folder yield no files instead of
  // throwing; the result is then an empty screens object.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // Files are sorted so the order in which identifiers are set into screens is fixed by file name.
  std::sort(files.begin(), files.end());
  json::Object screens;
  for (const auto& file : files) {
    const auto text = readFile(file);
    // An unreadable file is turned into a failed parse, so it takes the same skip path below.
    const auto parsed = text.ok() ? json::parse(text.value()) : Result<json::Value>(invalid("unreadable"));
    const json::Value* part = parsed.ok() ? parsed.value().find("screens") : nullptr;
    if (!part || !part->asObject()) {
      DebugLog::write("Layout file", file.filename().string(), "is not a layout:", parsed.ok() ? "no screens" : parsed.error());
      continue;
    }
    for (const auto& [identifier, layout] : *part->asObject()) screens.set(identifier, layout);
  }
  // The merged object is serialized back to text, so a folder goes through the same parse in
  // open() as a single file.
  return json::serialize(json::Value::object(json::Object{{"screens", json::Value::object(std::move(screens))}}));
}

}  // namespace

LayoutResources::Reader LayoutResources::fileReader(std::function<std::filesystem::path()> folder) {
  return [folder = std::move(folder)](const std::string& name) -> std::optional<std::string> {
    // Empty names, names containing / or \, and names starting with a dot are refused, e.g. "../x"
    // or ".hidden". This keeps lookups inside the folder.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name[0] == '.') {
      return std::nullopt;
    }
    const std::filesystem::path base = folder();
    // A folder takes precedence over a .json file of the same name.
    if (std::filesystem::is_directory(base / name)) return readFolder(base / name);
    auto text = readFile(base / (name + ".json"));
    if (!text.ok()) return std::nullopt;
    return std::move(text).value();
  };
}

std::shared_ptr<const LayoutResource> LayoutResources::open(const std::string& name) {
  // A cached name returns without calling the reader again, so file changes after the first open
  // are not seen.
  if (auto found = opened_.find(name); found != opened_.end()) return found->second;
  // If reading or parsing fails, this stays a default value, which gives a resource with no
  // layouts.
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
  // Failed opens are stored too, so a missing file is not retried.
  opened_.emplace(name, resource);
  return resource;
}

}  // namespace platform::ui
