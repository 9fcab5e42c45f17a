#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "shell/server/MainQueueBridge.h"
#include "shell/server/PickedUploads.h"
#include "shell/server/ServedFiles.h"
#include "shell/server/ShellServer.h"
#include "shell/server/TreeChannel.h"
#include "shell/window/WindowSession.h"

namespace shell {

// Serves one window in the browser: the session that reads the window and applies events on
// the main queue, and the HTTP server whose thread hands it each event through the main
// queue, one at a time, and answers when the application has. Make, start and stop it on
// the main thread; the main queue must run for it to answer any event.
class ShellHost {
 public:
  struct Options {
    uint16_t port = 0;  // 0: a free port
    // How often the window is checked for changes that no event caused; 0: only after events.
    std::chrono::milliseconds watchInterval{50};
    // Where the page's files, the font faces, the named colours and the application's icon
    // (SVG) are read from.
    std::filesystem::path pageFolder, fontFolder, colorsFile, iconFile;
    // None: a random token.
    std::optional<ShellToken> token;
    // The photo library's folder; none: the user's videos folder.
    std::optional<std::filesystem::path> videosFolder;
    // The server's limits; its eventTimeout is how long an event waits for the main queue
    // before it is answered 503.
    ShellServer::Options server;
  };

  ShellHost(std::shared_ptr<platform::ui::Window> window, platform::ui::Application& application, Options options);
  ~ShellHost();
  ShellHost(const ShellHost&) = delete;
  ShellHost& operator=(const ShellHost&) = delete;

  // Reads the page's files, publishes the first tree and starts serving. Once. Fails as
  // Unavailable when the port cannot be bound. Until then the host only holds the session (as
  // `--print` uses it).
  platform::Result<void> start();
  // Ends the streams, refuses waiting events and stops the server. Idempotent.
  void stop();

  // The address to open, with the token; empty before start().
  std::string pageAddress() const { return server_ ? server_->pageAddress() : std::string(); }
  uint16_t port() const { return server_ ? server_->port() : 0; }
  WindowSession& session() { return *session_; }

 private:
  // Applies an event on the main queue and replies there (none when stopping).
  void relayEvent(std::string body, std::function<void(std::optional<EventReply>)> reply);

  Options options_;
  ServedFiles files_;
  PickedUploads uploads_;
  TreeChannel channel_;
  MainQueueBridge bridge_;
  std::shared_ptr<WindowSession> session_;
  std::unique_ptr<ShellServer> server_;
};

}  // namespace shell
