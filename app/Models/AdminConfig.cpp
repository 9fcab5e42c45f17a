/*
 * Decodes the remote admin configuration from JSON text into an AdminConfig.
 */
#include "app/Models/AdminConfig.h"

#include "platform/json/JsonValue.h"

namespace wrenfold {

std::optional<AdminConfig> decodeAdminConfig(std::string_view json) {
  auto parsed = platform::json::parse(json);
  if (!parsed.ok() || !parsed.value().asObject()) return std::nullopt;
  AdminConfig config;
  // An absent or null flag leaves the field unset. A present non-boolean rejects the whole
  // configuration instead of falling back to a default.
  if (const auto* flag = parsed.value().find("interstitialAdStatus"); flag && !flag->isNull()) {
    const auto value = flag->asBool();
    if (!value) return std::nullopt;
    config.interstitialAdStatus = *value;
  }
  return config;
}

}  // namespace wrenfold
