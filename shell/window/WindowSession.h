#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "shell/server/ServedFiles.h"
#include "shell/server/TreeChannel.h"
#include "shell/window/CellPlacements.h"
#include "shell/window/EventApplier.h"
#include "shell/window/HandOffLog.h"
#include "shell/window/TreeChanges.h"
#include "shell/window/TreeDocumentBuilder.h"

namespace shell {

// The shell's side of the running window: applies events to it and publishes its tree
// document, numbered, to the server's threads whenever it changed. The window and the
// application are the toolkit's; the session only reads and pokes them through the toolkit.
// Main thread only (the channel is the thread-safe way out). Hold it in a shared_ptr.
class WindowSession : public std::enable_shared_from_this<WindowSession> {
 public:
  // `files` and `channel` must outlive the session.
  // `uploads` finds the files chosen for pickers (see EventApplier).
  WindowSession(std::shared_ptr<platform::ui::Window> window, platform::ui::Application& application, ServedFiles& files,
                TreeChannel& channel, EventApplier::UploadLookup uploads = {});

  // Applies one event (see EventApplier), then publishes.
  EventOutcome handleEvent(std::string_view body);

  // Builds the tree document; when it differs from the last one, gives it the next version
  // and publishes it with the changes from the last one. Returns the version now in force (1 after the first call). Where the
  // table cells stand in it is kept for taps aimed at it (CellPlacements).
  uint64_t publish();
  // The document last published, as JSON text (after at least one publish).
  std::shared_ptr<const std::string> latestJson() const { return latestJson_; }

  // Publishes now and then every `interval` of the main queue's clock, so changes that no
  // event caused (a loaded image, an answer from the store) reach the page. The repeating
  // task holds the session weakly and stops when it has gone.
  void watch(std::chrono::milliseconds interval);

  platform::ui::Window& window() { return *window_; }

 private:
  void scheduleWatch(std::chrono::milliseconds interval);

  std::shared_ptr<platform::ui::Window> window_;
  platform::ui::Application& application_;
  TreeChannel& channel_;
  TreeDocumentBuilder builder_;
  CellPlacements placements_;
  EventApplier applier_;
  HandOffLog handOffs_;
  uint64_t version_ = 0;
  std::string lastBody_;
  // The last document taken apart, for the next one's changes; none: it can only go whole.
  std::optional<FlatTree> lastFlat_;
  std::shared_ptr<const std::string> latestJson_;
};

}  // namespace shell
