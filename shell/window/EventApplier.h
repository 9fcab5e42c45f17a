#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/JsonValue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "shell/server/ShellEvents.h"

namespace shell {

class CellPlacements;

// What became of one event: 200 when it was applied, else the HTTP status that tells why it
// was refused (400 malformed, 404 no such view, 409 not possible in the window's current
// state, 413 too large, 422 the view cannot take this kind of event) and a message for a
// person. A refused event changed nothing.
struct EventOutcome {
  int status = 200;
  std::string message;

  bool applied() const { return status == 200; }
};

// Applies the user's events from the browser (or a test) to the window, after checking each
// against the window as it stands: the view must exist, be shown, lie in the topmost screen
// (nothing under an alert or a presented screen takes a touch), take interaction and be of
// the kind the event needs. The kinds and their members are listed in docs/shell-protocol.md.
// Main thread only; the window and the application must outlive the applier.
class EventApplier {
 public:
  // The copy of a file the user chose for a picker, by its upload number; none when unknown.
  using UploadLookup = std::function<std::optional<std::filesystem::path>(std::string_view number)>;

  // Without `uploads`, every pick names an unknown upload. With `placements` (which must
  // outlive the applier), a tap aimed at a table cell that a reload has redrawn is found
  // again in its row (see CellPlacements); without, taps go by view id alone.
  EventApplier(platform::ui::Window& window, platform::ui::Application& application, UploadLookup uploads = {},
               const CellPlacements* placements = nullptr)
      : window_(window), application_(application), uploads_(std::move(uploads)), placements_(placements) {}

  // Parses one event (a JSON object) and applies it.
  EventOutcome apply(std::string_view body);
  EventOutcome apply(const platform::json::Value& event);

 private:
  platform::ui::Window& window_;
  platform::ui::Application& application_;
  UploadLookup uploads_;
  const CellPlacements* placements_;
};

}  // namespace shell
