#include "app/ViewControllers/More/MoreAddresses.h"

#include "platform/json/JsonValue.h"
#include "platform/runtime/Fatal.h"
#include "platform/runtime/Paths.h"
#include "platform/runtime/ReadFile.h"

namespace wrenfold {
namespace {

constexpr const char* kFileName = "more-config.json";

std::optional<std::string> textMember(const platform::json::Value& object, std::string_view key) {
  const platform::json::Value* member = object.find(key);
  const std::string* text = member ? member->asString() : nullptr;
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

std::optional<MoreAddresses> MoreAddresses::decode(std::string_view json) {
  const auto parsed = platform::json::parse(json);
  if (!parsed.ok() || !parsed.value().asObject()) return std::nullopt;
  auto appStore = textMember(parsed.value(), "appStoreAddress");
  auto invoiceAppStore = textMember(parsed.value(), "invoiceAppStoreAddress");
  auto contact = textMember(parsed.value(), "contactEmail");
  if (!appStore || !invoiceAppStore || !contact) return std::nullopt;
  return MoreAddresses{std::move(*appStore), std::move(*invoiceAppStore), std::move(*contact)};
}

const MoreAddresses& MoreAddresses::packaged() {
  static const MoreAddresses* addresses = [] {
    const auto file = platform::appPaths().resources / kFileName;
    const auto text = platform::readFile(file);
    auto decoded = text.ok() ? decode(text.value()) : std::nullopt;
    if (!decoded) platform::fatalError("The packaged " + file.string() + " is missing or malformed");
    return new MoreAddresses(std::move(*decoded));
  }();
  return *addresses;
}

}  // namespace wrenfold
