#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/json/JsonValue.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "shell/server/ServedFiles.h"
#include "shell/window/HandOffLog.h"

namespace shell {

// Turns the window's state into the shell's tree document (see docs/shell-protocol.md):
// the toolkit's snapshot of every view, with images and files replaced by the addresses the
// shell serves them under (no local path leaves the process), each screen's class, a
// navigation stack's depth and a presented screen's style, the stack of screens, keyboard
// focus, the application's state and the recent system hand-offs. It reads only what the
// toolkit exposes, never a screen's own fields. Main thread only.
class TreeDocumentBuilder {
 public:
  // `files` must outlive the builder; files and images the tree shows are registered there.
  explicit TreeDocumentBuilder(ServedFiles& files) : files_(files) {}

  // The document without its "version" member (the session numbers the documents).
  platform::json::Value build(platform::ui::Window& window, const HandOffLog& handOffs,
                              platform::ui::Application::State state);

 private:
  platform::json::Value rewriteNode(const platform::json::Value& node);
  platform::json::Value rewriteValue(const platform::json::Value& value);
  platform::json::Object rewriteMembers(const platform::json::Object& members);
  platform::json::Value screenEntry(const platform::json::Value& screen, const platform::json::Value* viewId);
  platform::json::Value handOffEntry(const HandOffRecord& record);
  // The served address of an image by its description, or empty when there is none.
  std::string imageAddress(const std::string& description, const std::string* file);

  ServedFiles& files_;
  std::unordered_map<int64_t, platform::ui::View*> views_;
};

// The local file a text names: an absolute path, or a "file:" address (percent escapes
// decoded); none for anything else.
std::optional<std::filesystem::path> localFilePath(std::string_view text);

// The class name of a screen without its namespace ("HomeViewController").
std::string screenClassName(const platform::ui::ViewController& screen);

// An image description as the tree shows it. A picture carried inside its own address
// ("loaded:data:TYPE;base64,PAYLOAD", a tint after it kept) is named by its type, the
// payload's length and a checksum of it instead of the whole payload
// ("loaded:data:image/png;base64,…1234 #0123456789abcdef"): the picture itself is served at
// the member's Url. Every other description is shown as it is.
std::string treeImageDescription(const std::string& description);

}  // namespace shell
