/*
 * Builds the process's service configuration from a JSON file and opens the embedded store from
 * it. readServiceConfiguration picks the file and reads the embedded settings with defaults. It
 * then takes the hosted settings either from the address that useDirectoryService kept in a
 * function-local static, which overrides the file's backend, or from the file's "hosted" object.
 * configureBackend reads that configuration, refuses the hosted backend, and opens and installs
 * the embedded store. describeStoreFault turns the store's open failures into operator messages.
 */
#include "app/Network/BackendSetup.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/json/JsonFile.h"
#include "platform/json/JsonValue.h"
#include "platform/runtime/Paths.h"
#include "platform/web/Url.h"

namespace wrenfold {
const char* const kDefaultStoreFile = "store/directory.sqlite";

namespace {

using platform::json::Value;

// A null object, or a missing or non-text member, gives the fallback; an empty text is kept as it
// is.
std::string textOr(const Value* object, const char* key, std::string fallback) {
  const std::string* text = object ? object->findString(key) : nullptr;
  return text ? *text : fallback;
}

bool flagOr(const Value* object, const char* key, bool fallback) {
  const Value* value = object ? object->find(key) : nullptr;
  // A member that asBool does not read as a boolean (for example the text "true") falls back as
  // well.
  return value && value->asBool() ? *value->asBool() : fallback;
}

// Empty until useDirectoryService sets it; readServiceConfiguration reads it on every call.
std::optional<std::string>& directoryServiceAddress() {
  static std::optional<std::string> address;
  return address;
}

// True only for text that Url::parse accepts and whose URL reports isHttp.
bool isHttpAddress(const std::string& text) {
  const auto url = platform::web::Url::parse(text);
  return url && url->isHttp();
}

// The "hosted" object of the configuration; fails as Invalid when an address is missing or is
// no http or https address.
platform::Result<void> readHostedSettings(const Value* hosted, platform::services::HostedSettings& settings) {
  std::string error;
  // Records the first failing reason in `error`. An absent optional key returns true and leaves
  // `into` unchanged.
  const auto address = [&](const char* key, std::string& into, bool required) {
    const std::string* text = hosted ? hosted->findString(key) : nullptr;
    if (!text) {
      if (required) error = std::string("the service configuration's \"hosted\" lacks \"") + key + "\"";
      return !required;
    }
    if (!isHttpAddress(*text)) {
      error = std::string("the service configuration's \"hosted\" \"") + key + "\" is no http or https address";
      return false;
    }
    into = *text;
    return true;
  };
  std::string pushStream;
  // Short-circuit evaluation stops at the first failure, so `error` names that key. Keys are
  // checked in the order database, signUp, tokenRefresh, storageBucket, then pushStream.
  if (!address("database", settings.databaseUrl, true) || !address("signUp", settings.signUpUrl, true) ||
      !address("tokenRefresh", settings.tokenRefreshUrl, true) ||
      !address("storageBucket", settings.storageBucketUrl, true) || !address("pushStream", pushStream, false)) {
    return platform::invalid(std::move(error));
  }
  // Only a present, valid pushStream replaces the existing value of pushStreamUrl.
  if (!pushStream.empty()) settings.pushStreamUrl = pushStream;
  // The API key is not checked; a missing key gives the empty text.
  settings.apiKey = textOr(hosted, "apiKey", "");
  // The timeout applies only when the member is a number; a member of another kind is ignored
  // without error.
  if (const Value* timeout = hosted ? hosted->find("timeoutSeconds") : nullptr; timeout && timeout->exactDouble()) {
    const double seconds = *timeout->exactDouble();
    // The accepted range is greater than 0 up to 3600 inclusive: 0 is refused, 3600 is accepted.
    if (!(seconds > 0 && seconds <= 3600)) {
      return platform::invalid("the service configuration's \"hosted\" \"timeoutSeconds\" must lie between 0 and 3600");
    }
    // For example, 2.5 seconds becomes 2500 ms; any fraction of a millisecond is dropped by the
    // cast.
    settings.requestTimeout = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    // Keeps the connect timeout no longer than the request timeout: a longer default connect
    // timeout drops to 2500 ms when the request timeout is 2500 ms.
    settings.connectTimeout = std::min(settings.connectTimeout, settings.requestTimeout);
  }
  return {};
}

// A positive number member, else `fallback`.
double positiveNumberOr(const Value* object, const char* key, double fallback) {
  const Value* value = object ? object->find(key) : nullptr;
  const std::optional<double> number = value ? value->exactDouble() : std::nullopt;
  // Zero, a negative number, or a non-number member gives the fallback.
  return number && *number > 0 ? *number : fallback;
}

}  // namespace

platform::Result<void> useDirectoryService(const std::string& baseUrl) {
  // Only whether directoryServiceSettings accepts the address matters here, so an empty key is
  // passed.
  if (!platform::services::directoryServiceSettings(baseUrl, "")) {
    return platform::invalid("--server takes the address of a directory service (http://HOST:PORT), not \"" + baseUrl +
                             "\"");
  }
  // Kept for readServiceConfiguration, which switches the backend to hosted once this is set.
  directoryServiceAddress() = baseUrl;
  return {};
}

platform::Result<ServiceConfiguration> readServiceConfiguration() {
  const auto& paths = platform::appPaths();
  const char* override = std::getenv("WRENFOLD_SERVICE_CONFIG");
  // A non-empty $WRENFOLD_SERVICE_CONFIG wins; an empty one counts as unset.
  const std::filesystem::path file =
      override && *override ? std::filesystem::path(override) : paths.resources / "service-config.json";
  const auto parsed = platform::json::readJsonFile(file);
  // A file that cannot be read or parsed, and one whose root is not an object, both fail here.
  if (!parsed.ok() || !parsed.value().asObject()) {
    return platform::invalid("the service configuration " + file.string() + " is missing or not a JSON object");
  }
  const Value& root = parsed.value();
  ServiceConfiguration config;
  config.backend = textOr(&root, "backend", "embedded");
  if (config.backend != "embedded" && config.backend != "hosted") {
    return platform::invalid("the service configuration names an unknown backend: " + config.backend);
  }
  const Value* embedded = root.find("embedded");
  auto& settings = config.embedded;
  // A configuration of the earlier log store still names its log: the store is then the new
  // default file beside it, and the log is taken over by it.
  const std::filesystem::path store = paths.data / textOr(embedded, "store", kDefaultStoreFile);
  // For example, a store of "old/tree.log" gives the store file data/old/directory.sqlite and the
  // legacy log data/old/tree.log. Otherwise the legacy log is tree.log beside the store.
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
  // A directory service address overrides whatever backend the file names. Its key comes from
  // $WRENFOLD_API_KEY, or is empty when that is unset.
  if (const auto& address = directoryServiceAddress()) {
    const char* key = std::getenv("WRENFOLD_API_KEY");
    config.backend = "hosted";
    config.hosted = *platform::services::directoryServiceSettings(*address, key ? key : "");
  } else if (config.backend == "hosted") {
    // The file's hosted object is read only when no address was given and the file itself asks for
    // hosted.
    if (auto read = readHostedSettings(hosted, config.hosted); !read.ok()) return read.failure();
  }

  const Value* details = root.find("channelDetails");
  config.channelDetails.file = paths.data / "channel-details.sqlite";
  // Hours become seconds, so the default of 24 gives 86400.
  config.channelDetails.maxAgeSeconds = positiveNumberOr(details, "maxAgeHours", 24) * 60 * 60;
  // For example, 0.5 clamps to 1 and 2e7 to 10,000,000; the cast then truncates, so 1500.7 becomes
  // 1500.
  config.channelDetails.maxRecords =
      static_cast<size_t>(std::clamp(positiveNumberOr(details, "maxRecords", 10000), 1.0, 10000000.0));
  return config;
}

std::string describeStoreFault(const platform::services::StoreError& error) {
  if (error.kind == platform::services::StoreError::Kind::unfinishedWrite) {
    return error.message +
           ". `wrenfold recover` rolls the journal back, keeping a copy of both files first (so "
           "does any command that writes); if the journal came from another store, move it away "
           "instead";
  }
  // Faults that neither leave a journal nor need a backup are reported with their own message
  // only.
  if (!error.needsRestore()) return error.message;
  return error.message +
         ". The file was left as it is; restore the store from a backup with "
         "`wrenfold restore BACKUP` (`wrenfold check` lists what is damaged)";
}

platform::Result<platform::services::EmbeddedServices> configureBackend(platform::services::StoreAccess access) {
  auto config = readServiceConfiguration();
  if (!config.ok()) return config.failure();
  // Refuses the hosted backend whether the file or useDirectoryService chose it.
  if (config.value().backend != "embedded") {
    return platform::refused(
        "the service configuration names the hosted backend; give the service's address with --server URL");
  }
  platform::services::EmbeddedSettings settings = config.value().embedded;
  // The caller's access mode replaces the configured one.
  settings.access = access;
  platform::services::StoreError failure;
  auto services = platform::services::makeEmbeddedServices(settings, &failure);
  // `failure` holds what makeEmbeddedServices reported, worded for the operator.
  if (!services) return platform::unavailable(describeStoreFault(failure));
  // The services are installed before their handles are returned to the caller.
  platform::services::configureServices(services->set);
  return std::move(*services);
}

}  // namespace wrenfold
