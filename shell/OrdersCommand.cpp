// The operator's command: list the custom sticker orders, on the embedded store or on a
// directory service with --server URL. What users typed is printed quoted, and entries that
// are not readable orders are named.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/Network/StickerOrders.h"
#include "platform/runtime/QuotedText.h"
#include "shell/Bootstrap.h"
#include "shell/Command.h"
#include "shell/EntryListing.h"
#include "shell/EntryProblems.h"
#include "shell/OperatorAccess.h"

namespace {

using platform::json::Value;

constexpr const char* kNode = "stickerOrder";

struct OrderListing {
  std::vector<wrenfold::StoredStickerOrder> orders;
  shell::DamagedFindings damaged;

  void take(const std::string& key, const Value& entry) {
    if (auto order = wrenfold::stickerOrderFromEntry(entry)) {
      orders.push_back({key, std::move(*order)});
    } else {
      damaged.entries.push_back({std::string(kNode) + "/" + key, *shell::stickerOrderProblem(entry)});
    }
  }
};

void printOrders(OrderListing& listing) {
  std::stable_sort(listing.orders.begin(), listing.orders.end(),
                   [](const auto& a, const auto& b) { return a.order.timestamp > b.order.timestamp; });
  if (listing.orders.empty()) std::printf("No sticker orders.\n");
  for (const auto& [key, order] : listing.orders) {
    std::printf("%s  %-9s %-8s %s for %s  photos %s  device %s\n", platform::quoted(key).c_str(),
                platform::quoted(order.status).c_str(), std::string(wrenfold::packageText(order.package)).c_str(),
                platform::quoted(order.stickerName).c_str(), platform::quoted(order.telegramUsername).c_str(),
                order.photoUpload ? "yes" : "no", platform::quoted(order.device).c_str());
    if (!order.description.empty()) std::printf("    %s\n", platform::quoted(order.description).c_str());
  }
  shell::printDamaged(listing.damaged, "sticker orders");
}

int listOrders(const shell::ParsedArguments& args) {
  const auto server = args.last("--server");
  if (!args.operands.empty()) {
    std::fprintf(stderr, "usage: wrenfold orders [--server URL]\n");
    return 2;
  }
  OrderListing listing;
  const auto take = [&](const std::string& key, const Value& entry) { listing.take(key, entry); };
  if (server) {
    const auto read = shell::readAsOperator(*server, std::string("/") + kNode + ".json", "the orders");
    if (!read) return 1;
    if (!shell::forEachEntry(read->node, take)) listing.damaged.entries.push_back({kNode, "not an object of entries"});
    shell::addLeftOutByService(listing.damaged, read->leftOut);
    printOrders(listing);
    return 0;
  }
  auto services = shell::bootstrapServices(platform::services::StoreAccess::readOnly);
  if (!services) return 1;
  platform::services::StoreError error;
  const std::string node[] = {kNode};
  if (!services->store->forEachChild(node, take, &error)) return shell::reportStoreFault(error);
  printOrders(listing);
  return 0;
}

const shell::CommandRegistration kOrders({"orders",
                                          "orders [--server URL]",
                                          "list custom sticker orders, newest first, and the damaged ones",
                                          listOrders,
                                          {.options = {{"--server", "URL",
                                                        "work on the directory service at URL as its operator"}}}});

}  // namespace
