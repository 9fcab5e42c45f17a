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
                                               [this](std::string_view number) { return uploads_.find(number); })) {
  auto assets = std::make_shared<const PageAssets>(
      PageAssets::load(options_.pageFolder, options_.fontFolder, options_.colorsFile, options_.iconFile));
  server_ = std::make_unique<ShellServer>(options_.token.value_or(ShellToken::generate()), std::move(assets), files_,
                                          uploads_, channel_, [this](const std::string& body) { return relayEvent(body); },
                                          options_.server);
}

ShellHost::~ShellHost() { stop(); }

bool ShellHost::start(std::string* error) {
  if (options_.watchInterval.count() > 0) {
    session_->watch(options_.watchInterval);
  } else {
    session_->publish();
  }
  return server_->start(options_.port, error);
}

void ShellHost::stop() {
  channel_.close();
  bridge_.close();
  server_->stop();
}

std::optional<EventReply> ShellHost::relayEvent(const std::string& body) {
  std::weak_ptr<WindowSession> weak = session_;
  auto outcome = bridge_.call<EventOutcome>(
      [weak, body] {
        auto session = weak.lock();
        return session ? session->handleEvent(body) : EventOutcome{503, "the application is stopping"};
      },
      options_.eventTimeout);
  if (!outcome) return std::nullopt;
  // A second trip through the queue lets the work the event posted run first (an alert's
  // completion, the answer to an opened address), so the version answered includes it.
  auto version = bridge_.call<uint64_t>(
      [weak] {
        auto session = weak.lock();
        return session ? session->publish() : uint64_t(0);
      },
      options_.eventTimeout);
  if (!version) return std::nullopt;
  return EventReply{outcome->status, outcome->message, *version};
}

}  // namespace shell
