#include "Network/BackendSetup.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/json/JsonValue.h"
#include "platform/runtime/Paths.h"

namespace wrenfold {
namespace {

using platform::json::Value;

std::string textOr(const Value* object, const char* key, std::string fallback) {
  const Value* value = object ? object->find(key) : nullptr;
  return value && value->asString() ? *value->asString() : fallback;
}

bool flagOr(const Value* object, const char* key, bool fallback) {
  const Value* value = object ? object->find(key) : nullptr;
  return value && value->asBool() ? *value->asBool() : fallback;
}

}  // namespace

std::optional<ServiceConfiguration> readServiceConfiguration(std::string* error) {
  const auto& paths = platform::appPaths();
  const char* override = std::getenv("WRENFOLD_SERVICE_CONFIG");
  const std::filesystem::path file = override && *override ? std::filesystem::path(override)
                                                            : paths.resources / "service-config.json";
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = platform::json::parse(text.str());
  if (!in || !parsed.ok() || !parsed.value().asObject()) {
    if (error) *error = "the service configuration " + file.string() + " is missing or not a JSON object";
    return std::nullopt;
  }
  const Value& root = parsed.value();
  ServiceConfiguration config;
  config.backend = textOr(&root, "backend", "embedded");
  if (config.backend != "embedded") {
    if (error) *error = "the service configuration names an unknown backend: " + config.backend;
    return std::nullopt;
  }
  const Value* embedded = root.find("embedded");
  auto& settings = config.embedded;
  settings.storeFile = paths.data / textOr(embedded, "store", "store/tree.log");
  settings.seedFile = paths.resources / textOr(embedded, "seed", "demo-directory.json");
  settings.storageFolder = paths.data / textOr(embedded, "storage", "storage");
  settings.storageSeedFolder = paths.resources / textOr(embedded, "storageSeed", "storage");
  settings.keyStoreFile = paths.data / textOr(embedded, "keyStore", "keystore.json");
  settings.failSignIn = flagOr(embedded, "failSignIn", false);
  settings.failMessaging = flagOr(embedded, "failMessaging", false);
  return config;
}

std::optional<platform::services::EmbeddedServices> configureBackend(std::string* error) {
  auto config = readServiceConfiguration(error);
  if (!config) return std::nullopt;
  auto services = platform::services::makeEmbeddedServices(config->embedded, error);
  if (!services) return std::nullopt;
  platform::services::configureServices(services->set);
  return services;
}

}  // namespace wrenfold
