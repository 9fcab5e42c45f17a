/*
 * Tries each route of kContactRoutes in order and opens the first usable one.
 */
#include "app/ViewControllers/More/ContactRoutes.h"

#include "platform/ui/Application.h"
#include "platform/web/Url.h"

namespace wrenfold {

std::optional<std::string> openContactRoute(const std::string& email) {
  auto& application = platform::ui::Application::shared();
  for (const auto& route : kContactRoutes) {
    const std::string address = route + email;
    // A route whose address fails to parse, or that no installed application handles, is skipped
    // without any message.
    if (!platform::web::Url::parse(address) || !application.canOpen(address)) continue;
    application.open(address);
    return address;
  }
  return std::nullopt;
}

}  // namespace wrenfold
