/*
 * Reads the More menu's addresses. decode checks the JSON shape and pulls out the three texts.
 * packaged loads the bundled file once and keeps the result for the rest of the process.
 */
#include "app/ViewControllers/More/MoreAddresses.h"

#include "platform/json/JsonValue.h"
#include "platform/runtime/Fatal.h"
#include "platform/runtime/Paths.h"
#include "platform/runtime/ReadFile.h"

namespace wrenfold {
namespace {

constexpr const char* kFileName = "more-config.json";

}  // namespace

std::optional<MoreAddresses> MoreAddresses::decode(std::string_view json) {
  const auto parsed = platform::json::parse(json);
  // A parse failure, or a top value that is not an object, gives none.
  if (!parsed.ok() || !parsed.value().asObject()) return std::nullopt;
  const std::string* appStore = parsed.value().findString("appStoreAddress");
  const std::string* invoiceAppStore = parsed.value().findString("invoiceAppStoreAddress");
  const std::string* contact = parsed.value().findString("contactEmail");
  // A missing member, or one that is not text, rejects the whole file; there is never a partial
  // result.
  if (!appStore || !invoiceAppStore || !contact) return std::nullopt;
  return MoreAddresses{*appStore, *invoiceAppStore, *contact};
}

const MoreAddresses& MoreAddresses::packaged() {
  // A function-local static, so the lambda runs only on the first call; the object it allocates is
  // never deleted, so the returned reference stays valid.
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
