#include "shell/server/PageAssets.h"

#include <vector>

#include "platform/json/JsonFile.h"
#include "platform/json/JsonValue.h"
#include "platform/runtime/Fatal.h"
#include "platform/runtime/ReadFile.h"
#include "platform/ui/Color.h"

namespace shell {

namespace json = platform::json;
namespace ui = platform::ui;

namespace {

PageAsset asset(std::string mimeType, std::string bytes) {
  return {std::move(mimeType), std::make_shared<const std::string>(std::move(bytes))};
}

std::string colorTable(const std::filesystem::path& colorsFile) {
  json::Object table;
  for (const ui::Color& builtIn : {ui::Color::clear(), ui::Color::white(), ui::Color::black(), ui::Color::gray(),
                                   ui::Color::lightGray(), ui::Color::systemBlue()}) {
    table.set(builtIn.name, json::Value::string(builtIn.hex()));
  }
  const auto parsed = json::readJsonFile(colorsFile);
  if (const json::Object* names = parsed.ok() ? parsed.value().asObject() : nullptr) {
    for (const auto& [name, value] : *names) {
      if (auto color = ui::Color::named(name)) table.set(name, json::Value::string(color->hex()));
    }
  }
  return json::serialize(json::Value::object(std::move(table))).value_or("{}");
}

}  // namespace

PageAssets PageAssets::load(const std::filesystem::path& pageFolder, const std::filesystem::path& fontFolder,
                            const std::filesystem::path& colorsFile, const std::filesystem::path& iconFile) {
  static const std::vector<std::pair<std::string, std::string>> kPageFiles = {
      {"index.html", "text/html; charset=utf-8"},       {"style.css", "text/css; charset=utf-8"},
      {"app.js", "text/javascript; charset=utf-8"},     {"render.js", "text/javascript; charset=utf-8"},
      {"overlays.js", "text/javascript; charset=utf-8"}, {"connection.js", "text/javascript; charset=utf-8"},
      {"viewport.js", "text/javascript; charset=utf-8"}, {"changes.js", "text/javascript; charset=utf-8"},
  };
  PageAssets assets;
  for (const auto& [name, mimeType] : kPageFiles) {
    auto bytes = platform::readFile(pageFolder / name);
    if (!bytes.ok()) platform::fatalError("wrenfold: the shell's page file " + (pageFolder / name).string() + " is missing");
    assets.assets_[name == "index.html" ? "" : name] = asset(mimeType, std::move(bytes).value());
  }
  std::error_code failure;
  for (std::filesystem::directory_iterator it(fontFolder, failure), end; !failure && it != end; it.increment(failure)) {
    if (it->path().extension() != ".woff2" || !it->is_regular_file(failure)) continue;
    if (auto bytes = platform::readFile(it->path()); bytes.ok()) {
      assets.assets_["fonts/" + it->path().filename().string()] = asset("font/woff2", std::move(bytes).value());
    }
  }
  assets.assets_["colors"] = asset("application/json", colorTable(colorsFile));
  if (auto icon = platform::readFile(iconFile); icon.ok()) {
    assets.assets_["icon.svg"] = asset("image/svg+xml", std::move(icon).value());
  }
  return assets;
}

const PageAsset* PageAssets::find(std::string_view route) const {
  auto found = assets_.find(route);
  return found == assets_.end() ? nullptr : &found->second;
}

}  // namespace shell
