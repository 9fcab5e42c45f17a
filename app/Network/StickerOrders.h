#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Models/StickerOrder.h"
#include "platform/json/JsonValue.h"
#include "platform/services/database/Database.h"
#include "platform/services/database/TreeStore.h"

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

// Every well-formed order of the store, newest first (malformed entries are left out), read
// one entry at a time. None with `error` set when the store fails.
std::optional<std::vector<StoredStickerOrder>> storedStickerOrders(platform::services::TreeStore& store,
                                                                   platform::services::StoreError* error);

// Every well-formed order of `orders` (an object of order entries, as under the node
// `stickerOrder`), newest first; none when it is not an object.
std::vector<StoredStickerOrder> stickerOrdersIn(const platform::json::Value& orders);

}  // namespace wrenfold
