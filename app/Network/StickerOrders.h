#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Models/StickerOrder.h"
#include "platform/json/JsonValue.h"
#include "platform/services/database/Database.h"

namespace wrenfold {

// Custom sticker orders: the application writes them under `stickerOrder`, the operator lists
// them (`wrenfold orders`).

// Writes `order` in one write under stickerOrder/<a new random UUID> below `root` (the
// database root). `completion` runs exactly once, on the main queue, with whether the write
// succeeded. Main thread only.
void submitStickerOrder(const platform::services::DatabaseReference& root, const StickerOrder& order,
                        std::function<void(bool stored)> completion);

struct StoredStickerOrder {
  std::string key;
  StickerOrder order;
};

// Every well-formed order of the tree `root`, newest first (malformed entries are left out).
std::vector<StoredStickerOrder> storedStickerOrders(const platform::json::Value& root);

}  // namespace wrenfold
