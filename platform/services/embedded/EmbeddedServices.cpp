/*
 * Builds the embedded service set. It first opens the tree store, read-only or for writing, and
 * for writing it supplies seed data for TreeStore::open to use when it builds a new store. When
 * writing, it then copies seed files into the storage folder. Last it creates the database,
 * authentication, messaging, file storage and key store objects, and puts them into both the named
 * handles and the ServiceSet. If the store cannot be opened, nothing else is created or touched.
 */
#include "platform/services/embedded/EmbeddedServices.h"

#include "platform/json/JsonFile.h"
#include "platform/runtime/Paths.h"

namespace platform::services {
namespace {

// Returns false only when the storage folder cannot be created. A missing or non-folder seed still
// counts as success.
bool seedStorage(const std::filesystem::path& seed, const std::filesystem::path& folder) {
  std::error_code ec;
  if (!createPrivateFolder(folder)) return false;
  if (seed.empty() || !std::filesystem::is_directory(seed, ec)) return true;
  for (auto it = std::filesystem::recursive_directory_iterator(seed, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const auto target = folder / std::filesystem::relative(it->path(), seed);
    // A file already in storage is never overwritten, so changes there survive later runs.
    if (std::filesystem::exists(target)) continue;
    createPrivateFolder(target.parent_path());
    std::filesystem::copy_file(it->path(), target, ec);
  }
  return true;
}

// Why a seed file gives no tree: the parser's reason when it is no JSON.
std::string seedProblem(const Error& error) {
  // Only an Invalid error carries the parser's own reason; the other listed kinds give a fixed
  // text.
  switch (error.kind) {
    case ErrorKind::Invalid: return error.message;
    case ErrorKind::NotFound:
    case ErrorKind::Refused:
    case ErrorKind::Unavailable: return "cannot read it";
  }
  unknownErrorKind(error.kind);
}

// The store, built from the seed when it does not exist yet.
std::unique_ptr<TreeStore> openForWriting(const EmbeddedSettings& settings, StoreError* error) {
  // The store's folder is the owner's alone; TreeStore::open names the cause when it cannot
  // be made.
  createPrivateFolder(settings.storeFile.parent_path());
  TreeStoreSeed seed;
  seed.legacyLog = settings.legacyLogFile;
  seed.namedCollections = settings.namedCollections;
  if (!settings.seedFile.empty()) {
    // The callback captures `settings` by reference and is handed straight to TreeStore::open, so
    // the file is read only if open calls it.
    seed.initialTree = [&](StoreError* failure) -> std::optional<json::Value> {
      auto parsed = json::readJsonFile(settings.seedFile);
      if (!parsed.ok()) {
        *failure = {StoreError::Kind::badInput,
                    "cannot read the seed " + settings.seedFile.string() + ": " + seedProblem(parsed.failure())};
        return std::nullopt;
      }
      return std::move(parsed).value();
    };
  }
  return TreeStore::open(settings.storeFile, seed, error);
}

}  // namespace

std::optional<EmbeddedServices> makeEmbeddedServices(const EmbeddedSettings& settings, StoreError* error) {
  const bool readOnly = settings.access == StoreAccess::readOnly;
  std::shared_ptr<TreeStore> store =
      readOnly ? TreeStore::openForReading(settings.storeFile, error) : openForWriting(settings, error);
  if (!store) return std::nullopt;
  // Storage is seeded only when the store was opened for writing, so read-only runs leave the
  // storage folder unchanged.
  if (!readOnly) seedStorage(settings.storageSeedFolder, settings.storageFolder);

  EmbeddedServices services;
  services.store = store;
  // The database shares ownership of the same store that `services.store` holds.
  services.database = std::make_shared<EmbeddedDatabase>(store);
  services.auth = std::make_shared<LocalAuthentication>(settings.failSignIn);
  services.messaging = std::make_shared<LocalMessaging>();
  services.messaging->setFailing(settings.failMessaging);
  // The set's entries are the same objects as the named handles, so changes made through either
  // one are seen by both.
  services.set.database = services.database;
  services.set.storage = std::make_shared<LocalFileStorage>(settings.storageFolder.string());
  services.set.auth = services.auth;
  services.set.messaging = services.messaging;
  services.set.keyStore = std::make_shared<FileKeyStore>(settings.keyStoreFile);
  return services;
}

}  // namespace platform::services
