// `wrenfold list`: loads the directory and the sticker catalogue from the store as the
// application does at launch, and prints them.
#include <cstdio>

#include "app/Models/AppViewModel.h"
#include "app/Network/StickerManager.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/QuotedText.h"
#include "shell/Bootstrap.h"
#include "shell/Command.h"

namespace {

int runList(const shell::ParsedArguments& args) {
  if (!args.operands.empty()) {
    std::fprintf(stderr, "usage: wrenfold list\n");
    return 2;
  }
  auto services = shell::bootstrapServices(platform::services::StoreAccess::readOnly);
  if (!services) return 1;
  auto& main = platform::MainQueue::shared();
  bool directoryLoaded = false;
  bool stickersLoaded = false;
  wrenfold::AppViewModel::shared().loadDirectory([&](const std::vector<wrenfold::Category>&) { directoryLoaded = true; });
  wrenfold::StickerManager::shared().fetchPackages([&](std::optional<wrenfold::LocalError>) { stickersLoaded = true; });
  if (!main.runUntil([&] { return directoryLoaded && stickersLoaded; })) {
    std::fprintf(stderr, "wrenfold: the store did not answer\n");
    return 1;
  }
  if (const auto& fault = services->database->lastFault()) return shell::reportStoreFault(*fault);
  const auto& model = wrenfold::AppViewModel::shared();
  std::printf("Categories\n");
  for (const auto& category : model.categories) {
    std::printf("  %-20s %3zu channels  %s\n", platform::quoted(category.title).c_str(),
                wrenfold::channelsInCategory(model.channels, category).size(), platform::quoted(category.subtitle).c_str());
  }
  std::printf("Sticker packs\n");
  for (const auto& pack : wrenfold::StickerManager::shared().packages) {
    std::printf("  %-20s %3zu stickers  (%s)\n", platform::quoted(pack.title).c_str(), pack.stickers.size(),
                platform::quoted(pack.username).c_str());
  }
  return 0;
}

const shell::CommandRegistration kList(
    {"list", "list", "print the directory's categories and the sticker packs", runList, {}});

}  // namespace
