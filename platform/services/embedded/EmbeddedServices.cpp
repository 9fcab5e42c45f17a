#include "platform/services/embedded/EmbeddedServices.h"

#include <fstream>
#include <sstream>

#include "platform/runtime/Paths.h"

namespace platform::services {
namespace {

bool seedStorage(const std::filesystem::path& seed, const std::filesystem::path& folder) {
  std::error_code ec;
  if (!createPrivateFolder(folder)) return false;
  if (seed.empty() || !std::filesystem::is_directory(seed, ec)) return true;
  for (auto it = std::filesystem::recursive_directory_iterator(seed, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const auto target = folder / std::filesystem::relative(it->path(), seed);
    if (std::filesystem::exists(target)) continue;
    createPrivateFolder(target.parent_path());
    std::filesystem::copy_file(it->path(), target, ec);
  }
  return true;
}

}  // namespace

std::optional<EmbeddedServices> makeEmbeddedServices(const EmbeddedSettings& settings, std::string* error) {
  createPrivateFolder(settings.storeFile.parent_path());
  std::shared_ptr<JsonTreeStore> store = JsonTreeStore::open(settings.storeFile, error);
  if (!store) return std::nullopt;
  if (!settings.seedFile.empty() && store->recordCount() == 0) {
    std::ifstream in(settings.seedFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto seed = json::parse(text.str());
    if (!in || !seed.ok()) {
      if (error) *error = "cannot read the seed " + settings.seedFile.string() + ": " + seed.error();
      return std::nullopt;
    }
    if (!store->seedIfEmpty(seed.value(), error)) return std::nullopt;
  }
  seedStorage(settings.storageSeedFolder, settings.storageFolder);

  EmbeddedServices services;
  services.store = store;
  services.database = std::make_shared<EmbeddedDatabase>(store);
  services.auth = std::make_shared<LocalAuthentication>(settings.failSignIn);
  services.messaging = std::make_shared<LocalMessaging>();
  services.messaging->setFailing(settings.failMessaging);
  services.set.database = services.database;
  services.set.storage = std::make_shared<LocalFileStorage>(settings.storageFolder.string());
  services.set.auth = services.auth;
  services.set.messaging = services.messaging;
  services.set.keyStore = std::make_shared<FileKeyStore>(settings.keyStoreFile);
  return services;
}

}  // namespace platform::services
