#include "Network/BackendSetup.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/json/JsonValue.h"
#include "platform/runtime/Paths.h"

namespace wrenfold {
const char* const kDefaultStoreFile = "store/directory.sqlite";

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

// A positive number member, else `fallback`.
double positiveNumberOr(const Value* object, const char* key, double fallback) {
  const Value* value = object ? object->find(key) : nullptr;
  const std::optional<double> number = value ? value->exactDouble() : std::nullopt;
  return number && *number > 0 ? *number : fallback;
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
  // A configuration of the earlier log store still names its log: the store is then the new
  // default file beside it, and the log is taken over by it.
  const std::filesystem::path store = paths.data / textOr(embedded, "store", kDefaultStoreFile);
  const bool namesLog = store.extension() == ".log";
  settings.storeFile = namesLog ? store.parent_path() / std::filesystem::path(kDefaultStoreFile).filename() : store;
  settings.legacyLogFile = namesLog ? store : store.parent_path() / "tree.log";
  settings.namedCollections = {"categories", "channels", "channelRequest", "stickerOrder", "stickers"};
  settings.seedFile = paths.resources / textOr(embedded, "seed", "demo-directory.json");
  settings.storageFolder = paths.data / textOr(embedded, "storage", "storage");
  settings.storageSeedFolder = paths.resources / textOr(embedded, "storageSeed", "storage");
  settings.keyStoreFile = paths.data / textOr(embedded, "keyStore", "keystore.json");
  settings.failSignIn = flagOr(embedded, "failSignIn", false);
  settings.failMessaging = flagOr(embedded, "failMessaging", false);
  const Value* details = root.find("channelDetails");
  config.channelDetails.file = paths.data / "channel-details.sqlite";
  config.channelDetails.maxAgeSeconds = positiveNumberOr(details, "maxAgeHours", 24) * 60 * 60;
  config.channelDetails.maxRecords =
      static_cast<size_t>(std::clamp(positiveNumberOr(details, "maxRecords", 10000), 1.0, 10000000.0));
  return config;
}

std::string describeStoreFault(const platform::services::StoreError& error) {
  if (!error.needsRestore()) return error.message;
  return error.message + ". The file was left as it is; restore the store from a backup with "
                         "`wrenfold restore BACKUP` (`wrenfold check` lists what is damaged)";
}

std::optional<platform::services::EmbeddedServices> configureBackend(std::string* error) {
  auto config = readServiceConfiguration(error);
  if (!config) return std::nullopt;
  platform::services::StoreError failure;
  auto services = platform::services::makeEmbeddedServices(config->embedded, &failure);
  if (!services) {
    if (error) *error = describeStoreFault(failure);
    return std::nullopt;
  }
  platform::services::configureServices(services->set);
  return services;
}

}  // namespace wrenfold
