/*
 * Ties one window to the server. The constructor builds the uploads, the main-queue bridge and the
 * session, which shares files_ and channel_. start() loads the page assets and makes the server
 * with relayEvent as its event handler. It then publishes once or starts watching, and binds the
 * port last. relayEvent carries each event onto the main queue and back.
 */
#include "shell/server/ShellHost.h"

#include "platform/runtime/MainQueue.h"

namespace shell {

ShellHost::ShellHost(std::shared_ptr<platform::ui::Window> window, platform::ui::Application& application,
                     Options options)
    : options_(std::move(options)),
      uploads_(std::nullopt, options_.videosFolder
                                 ? std::optional<platform::services::VideoLibrary>(std::in_place, *options_.videosFolder)
                                 : std::nullopt),
      bridge_(platform::MainQueue::shared()),
      session_(std::make_shared<WindowSession>(std::move(window), application, files_, channel_,
                                               [this](std::string_view number) { return uploads_.find(number); })) {}

ShellHost::~ShellHost() { stop(); }

platform::Result<void> ShellHost::start() {
  // The page's files and fonts are read only for a window that is served.
  auto assets = std::make_shared<const PageAssets>(
      PageAssets::load(options_.pageFolder, options_.fontFolder, options_.colorsFile, options_.iconFile));
  // Without a token in the options, a fresh one is generated here.
  server_ = std::make_unique<ShellServer>(options_.token.value_or(ShellToken::generate()), std::move(assets), files_,
                                          uploads_, channel_,
                                          [this](std::string body, std::function<void(std::optional<EventReply>)> reply) {
                                            relayEvent(std::move(body), std::move(reply));
                                          },
                                          options_.server);
  // A positive interval makes the session re-read the window by itself; otherwise the tree is
  // published once now, and later only after each event in relayEvent.
  if (options_.watchInterval.count() > 0) {
    session_->watch(options_.watchInterval);
  } else {
    session_->publish();
  }
  return server_->start(options_.port);
}

void ShellHost::stop() {
  // The bridge is closed even when start() never made a server, which is then left alone.
  bridge_.close();
  if (server_) server_->stop();
}

void ShellHost::relayEvent(std::string body, std::function<void(std::optional<EventReply>)> reply) {
  // Both trips hold the session weakly: once it is gone, the event is answered 503 "the
  // application is stopping" and the publish gives version 0.
  std::weak_ptr<WindowSession> weak = session_;
  // A copy of the bridge is captured so the second trip can be posted from inside the first's
  // callback.
  const MainQueueBridge bridge = bridge_;
  bridge.call<EventOutcome>(
      [weak, body = std::move(body)] {
        auto session = weak.lock();
        return session ? session->handleEvent(body) : EventOutcome{503, "the application is stopping"};
      },
      [weak, bridge, reply = std::move(reply)](std::optional<EventOutcome> outcome) {
        // No outcome means the bridge gave no result, so the server is handed none and answers
        // 503.
        if (!outcome) return reply(std::nullopt);
        // A second trip through the queue lets the work the event posted run first (an
        // alert's completion, the answer to an opened address), so the version answered
        // includes it.
        bridge.call<uint64_t>(
            [weak] {
              auto session = weak.lock();
              return session ? session->publish() : uint64_t(0);
            },
            [reply, outcome = *outcome](std::optional<uint64_t> version) {
              if (!version) return reply(std::nullopt);
              // Combines the first trip's status and message with the version returned by the
              // second trip's publish.
              reply(EventReply{outcome.status, outcome.message, *version});
            });
      });
}

}  // namespace shell
