/*
 * Stores sticker orders and reads them back. submitStickerOrder serialises an order and writes it
 * under a fresh random key. Two readers filter entries the same way: storedStickerOrders walks a
 * TreeStore entry by entry, and stickerOrdersIn reads an in-memory JSON value. Both keep only
 * entries that stickerOrderFromEntry accepts and sort them newest first.
 */
#include "app/Network/StickerOrders.h"

#include <algorithm>

#include "platform/runtime/MainQueue.h"
#include "platform/runtime/ThreadCheck.h"
#include "platform/runtime/Uuid.h"

namespace wrenfold {

using platform::json::Object;
using platform::json::Value;

namespace {
constexpr const char* kOrdersNode = "stickerOrder";
}

void submitStickerOrder(const platform::services::DatabaseReference& root, const StickerOrder& order,
                        std::function<void(bool stored)> completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  auto object = jsonObject(order);
  // An order that cannot be serialised, or an invalid root, fails without writing; the failure is
  // posted, not called directly, so the completion still runs later on the main queue.
  if (!object || !root.isValid()) {
    platform::postToMain([completion = std::move(completion)] { completion(false); });
    return;
  }
  // The new random key makes each submission a separate child of the node.
  root.child(kOrdersNode).updateChildValues(
      Object{{platform::makeUuid(), std::move(*object)}},
      [completion = std::move(completion)](std::optional<platform::services::ServiceError> error) {
        completion(!error);
      });
}

namespace {

void sortNewestFirst(std::vector<StoredStickerOrder>& orders) {
  std::stable_sort(orders.begin(), orders.end(), [](const StoredStickerOrder& a, const StoredStickerOrder& b) {
    // Descending timestamps; the stable sort keeps entries with equal timestamps in read order.
    return a.order.timestamp > b.order.timestamp;
  });
}

}  // namespace

std::optional<std::vector<StoredStickerOrder>> storedStickerOrders(platform::services::TreeStore& store,
                                                                   platform::services::StoreError* error) {
  std::vector<StoredStickerOrder> out;
  // A path of one segment: the order node directly below the store's root.
  const std::string node[] = {kOrdersNode};
  const bool read = store.forEachChild(node, [&](const std::string& key, const Value& value) {
    if (auto order = stickerOrderFromEntry(value)) out.push_back({key, std::move(*order)});
  }, error);
  // A failed read yields none, even when some orders were already collected.
  if (!read) return std::nullopt;
  sortNewestFirst(out);
  return out;
}

std::vector<StoredStickerOrder> stickerOrdersIn(const Value& ordersNode) {
  std::vector<StoredStickerOrder> out;
  if (const Object* entries = ordersNode.asObject()) {
    for (const auto& [key, value] : *entries) {
      if (auto order = stickerOrderFromEntry(value)) out.push_back({key, std::move(*order)});
    }
  }
  sortNewestFirst(out);
  return out;
}

}  // namespace wrenfold
