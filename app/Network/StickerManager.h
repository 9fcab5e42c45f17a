#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/Models/StickerPack.h"
#include "platform/json/JsonValue.h"
#include "platform/services/database/Database.h"

namespace wrenfold {

// The sticker catalogue: the packs of the `stickers` node in display order. Used on the main
// thread only. The shared catalogue lives for the process; one made elsewhere (a test's) must
// outlive the read it has started.
class StickerManager {
 public:
  // Over the configured database, created on first use.
  static StickerManager& shared();
  explicit StickerManager(platform::services::DatabaseReference root) : ref(std::move(root)) {}

  const platform::services::DatabaseReference ref;
  std::vector<StickerPack> packages;

  // Reads the packs once. On arrival: when the node is absent or not an object of objects,
  // completes with LocalError::general and keeps `packages`; otherwise replaces `packages` with
  // the well-formed packs sorted by ascending order (malformed packs skipped) and completes
  // with none. The completion runs exactly once, on the main queue.
  void fetchPackages(std::function<void(std::optional<LocalError>)> completion);

  // The packs of a `stickers` value, or none when its shape is wrong (exposed for tools).
  static std::optional<std::vector<StickerPack>> packsFromValue(const std::optional<platform::json::Value>& value);
};

}  // namespace wrenfold
