// The operator's command: list the custom sticker orders, on the embedded store or on a
// directory service with --server URL.
#include <cstdio>
#include <string>

#include "app/Network/StickerOrders.h"
#include "platform/runtime/DebugLog.h"
#include "shell/Bootstrap.h"
#include "shell/Command.h"
#include "shell/CommandLine.h"
#include "shell/OperatorAccess.h"

namespace {

void printOrders(const std::vector<wrenfold::StoredStickerOrder>& orders) {
  if (orders.empty()) std::printf("No sticker orders.\n");
  // What users typed is printed quoted, so no text of theirs can steer the terminal.
  for (const auto& [key, order] : orders) {
    std::printf("%s  %-9s %-8s %s for %s  photos %s  device %s\n", key.c_str(), platform::quoted(order.status).c_str(),
                std::string(wrenfold::packageText(order.package)).c_str(), platform::quoted(order.stickerName).c_str(),
                platform::quoted(order.telegramUsername).c_str(), order.photoUpload ? "yes" : "no",
                platform::quoted(order.device).c_str());
    if (!order.description.empty()) std::printf("    %s\n", platform::quoted(order.description).c_str());
  }
}

int listOrders(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  const auto server = shell::takeOption(args, "--server");
  if (!args.empty()) {
    std::fprintf(stderr, "usage: wrenfold orders [--server URL]\n");
    return 2;
  }
  if (server) {
    const auto orders = shell::readAsOperator(*server, "/stickerOrder.json", "the orders");
    if (!orders) return 1;
    printOrders(wrenfold::stickerOrdersIn(*orders));
    return 0;
  }
  auto services = shell::bootstrapServices();
  if (!services) return 1;
  platform::services::StoreError error;
  const auto orders = wrenfold::storedStickerOrders(*services->store, &error);
  if (!orders) return shell::reportStoreFault(error);
  printOrders(*orders);
  return 0;
}

const shell::CommandRegistration kOrders({"orders", "orders [--server URL]", "list custom sticker orders, newest first", listOrders});

}  // namespace
