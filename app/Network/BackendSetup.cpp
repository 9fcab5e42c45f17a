#include "Network/BackendSetup.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/json/JsonValue.h"
#include "platform/runtime/Paths.h"
#include "platform/web/Url.h"

namespace wrenfold {
const char* const kDefaultStoreFile = "store/directory.sqlite";

namespace {

using platform::json::Value;

std::string textOr(const Value* object, const char* key, std::string fallback) {
  const std::string* text = object ? object->findString(key) : nullptr;
  return text ? *text : fallback;
}

bool flagOr(const Value* object, const char* key, bool fallback) {
  const Value* value = object ? object->find(key) : nullptr;
  return value && value->asBool() ? *value->asBool() : fallback;
}

std::optional<std::string>& directoryServiceAddress() {
  static std::optional<std::string> address;
  return address;
}

bool isHttpAddress(const std::string& text) {
  const auto url = platform::web::Url::parse(text);
  return url && url->isHttp();
}

// The "hosted" object of the configuration; false with `error` set when an address is missing
// or is no http or https address.
bool readHostedSettings(const Value* hosted, platform::services::HostedSettings& settings, std::string* error) {
  const auto address = [&](const char* key, std::string& into, bool required) {
    const std::string* text = hosted ? hosted->findString(key) : nullptr;
    if (!text) {
      if (required && error) *error = std::string("the service configuration's \"hosted\" lacks \"") + key + "\"";
      return !required;
    }
    if (!isHttpAddress(*text)) {
      if (error) *error = std::string("the service configuration's \"hosted\" \"") + key + "\" is no http or https address";
      return false;
    }
    into = *text;
    return true;
  };
  std::string pushStream;
  if (!address("database", settings.databaseUrl, true) || !address("signUp", settings.signUpUrl, true) ||
      !address("tokenRefresh", settings.tokenRefreshUrl, true) ||
      !address("storageBucket", settings.storageBucketUrl, true) || !address("pushStream", pushStream, false)) {
    return false;
  }
  if (!pushStream.empty()) settings.pushStreamUrl = pushStream;
  settings.apiKey = textOr(hosted, "apiKey", "");
  if (const Value* timeout = hosted ? hosted->find("timeoutSeconds") : nullptr; timeout && timeout->exactDouble()) {
    const double seconds = *timeout->exactDouble();
    if (!(seconds > 0 && seconds <= 3600)) {
      if (error) *error = "the service configuration's \"hosted\" \"timeoutSeconds\" must lie between 0 and 3600";
      return false;
    }
    settings.requestTimeout = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    settings.connectTimeout = std::min(settings.connectTimeout, settings.requestTimeout);
  }
  return true;
}

// A positive number member, else `fallback`.
double positiveNumberOr(const Value* object, const char* key, double fallback) {
  const Value* value = object ? object->find(key) : nullptr;
  const std::optional<double> number = value ? value->exactDouble() : std::nullopt;
  return number && *number > 0 ? *number : fallback;
}

}  // namespace

bool useDirectoryService(const std::string& baseUrl, std::string* error) {
  if (!platform::services::directoryServiceSettings(baseUrl, "")) {
    if (error) *error = "--server takes the address of a directory service (http://HOST:PORT), not \"" + baseUrl + "\"";
    return false;
  }
  directoryServiceAddress() = baseUrl;
  return true;
}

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
  if (config.backend != "embedded" && config.backend != "hosted") {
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

  const Value* hosted = root.find("hosted");
  config.hostedKeyStoreFile = paths.data / textOr(hosted, "keyStore", "keystore.json");
  if (const auto& address = directoryServiceAddress()) {
    const char* key = std::getenv("WRENFOLD_API_KEY");
    config.backend = "hosted";
    config.hosted = *platform::services::directoryServiceSettings(*address, key ? key : "");
  } else if (config.backend == "hosted" && !readHostedSettings(hosted, config.hosted, error)) {
    return std::nullopt;
  }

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
  if (config->backend != "embedded") {
    if (error) *error = "the service configuration names the hosted backend; give the service's address with --server URL";
    return std::nullopt;
  }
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
