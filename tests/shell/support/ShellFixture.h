#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>

#include "platform/json/JsonValue.h"
#include "platform/runtime/Paths.h"
#include "platform/ui/Application.h"
#include "shell/server/ServedFiles.h"
#include "shell/server/TreeChannel.h"
#include "shell/window/WindowSession.h"
#include "tests/shell/support/FixtureWindow.h"
#include "tests/support/MainLoop.h"

namespace shelltest {

namespace json = platform::json;

// The first node of the tree (depth first) for which `match` holds, or null.
inline const json::Value* findNode(const json::Value& node, const std::function<bool(const json::Value&)>& match) {
  if (match(node)) return &node;
  const json::Value* subviews = node.find("subviews");
  if (!subviews || !subviews->asArray()) return nullptr;
  for (const auto& child : *subviews->asArray()) {
    if (const json::Value* found = findNode(child, match)) return found;
  }
  return nullptr;
}


// The node with that outlet name in the document's tree, or null.
inline const json::Value* outlet(const json::Value& document, std::string_view identifier) {
  return findNode(*document.find("tree"), [&](const json::Value& node) {
    const std::string* id = node.findString("identifier");
    return id && *id == identifier;
  });
}

inline int64_t idOf(const json::Value& document, std::string_view identifier) {
  const json::Value* node = outlet(document, identifier);
  return node ? node->find("id")->exactInt64().value_or(0) : 0;
}

// The text a labelled outlet shows, or "<missing>".
inline std::string shownText(const json::Value& document, std::string_view identifier) {
  const json::Value* node = outlet(document, identifier);
  const std::string* text = node ? node->findString("text") : nullptr;
  return text ? *text : "<missing>";
}

inline std::string toJson(const json::Value& value) { return json::serialize(value).value_or(""); }

// The fixture window served by a WindowSession, on a main queue with a manual clock.
class FixtureSessionTest : public testsupport::MainQueueTest {
 public:
  void SetUp() override {
    MainQueueTest::SetUp();
    data_ = std::filesystem::path(::testing::TempDir()) / ("shell-fixture-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_);
    platform::setAppPaths({WRENFOLD_SOURCE_DIR "/resources", data_});
    sharedFile_ = data_ / "shared-note.txt";
    std::ofstream(sharedFile_) << "shared words\n";
    auto& application = platform::ui::Application::shared();
    application.clearHandOffs();
    application.becomeActive();
    fixture_ = std::make_unique<FixtureWindow>(sharedFile_);
    application.setKeyWindow(fixture_->window);
    files_ = std::make_unique<shell::ServedFiles>([](const std::string&) { return nullptr; });
    uploads_ = {{"0", data_ / "clip.mp4"}, {"1", data_ / "other.mp4"}};
    session_ = std::make_shared<shell::WindowSession>(
        fixture_->window, application, *files_, channel_, [this](std::string_view number) -> std::optional<std::filesystem::path> {
          auto found = uploads_.find(std::string(number));
          if (found == uploads_.end()) return std::nullopt;
          return found->second;
        });
    session_->publish();
  }
  void TearDown() override {
    session_.reset();
    platform::ui::Application::shared().setKeyWindow(nullptr);
    platform::ui::Application::shared().clearHandOffs();
    MainQueueTest::TearDown();
  }

  // The document as last published.
  json::Value document() {
    testsupport::drainMain();
    session_->publish();
    return json::parse(*session_->latestJson()).value();
  }

  // Sends one event (as its JSON text) and lets what it posted run.
  shell::EventOutcome send(const std::string& event) {
    shell::EventOutcome outcome = session_->handleEvent(event);
    testsupport::drainMain();
    return outcome;
  }
  shell::EventOutcome tap(std::string_view identifier) {
    return send(R"({"type":"tap","view":)" + std::to_string(idOf(document(), identifier)) + "}");
  }

  std::filesystem::path data_, sharedFile_;
  // The uploads the session knows: "0" clip.mp4 and "1" other.mp4 in the data folder.
  std::map<std::string, std::filesystem::path> uploads_;
  std::unique_ptr<FixtureWindow> fixture_;
  std::unique_ptr<shell::ServedFiles> files_;
  shell::TreeChannel channel_;
  std::shared_ptr<shell::WindowSession> session_;
};

}  // namespace shelltest
