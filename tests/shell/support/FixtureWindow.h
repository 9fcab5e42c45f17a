#pragma once

#include <filesystem>
#include <memory>

#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace shelltest {

// A window made of the toolkit's own pieces, with one of everything the shell draws and
// every event it sends, so the shell's tests need no screen of the application:
//
// Tab "Controls" (a navigation stack) whose root screen "ControlsScreen" holds
//   label#titleLabel "Controls", button#pushButton "Push", button#alertButton "Alert",
//   button#sheetButton "Sheet", button#openButton "Open", button#shareButton "Share",
//   button#disabledButton "Disabled" (disabled), view#hiddenBox (hidden) with
//   button#hiddenButton, view#deafBox (takes no touches) with button#deafButton,
//   textField#nameField (placeholder "Name") echoed into label#echoLabel, label#returnLabel
//   counting returns ("Returns N"; return also drops focus), switch#toggle, image#symbolImage ("link" symbol), and
//   button#pickButton "Pick" (a photo-library picker for movies: "Picked <file name>" or
//   "Pick cancelled" in label#titleLabel), button#filesButton "Files" (a document picker:
//   "Files <names>"), button#playButton "Play" (the player on `sharedFile`, playing), and
//   table#tableView of 200 rows "Row N" (44 points high) whose selection is shown in
//   label#selectedLabel "Selected N" (and deselected again).
//   Push puts "PushedScreen" on the stack (label#pushedLabel "Pushed", button#backButton
//   "Back" popping it). Alert presents "Error" / "Something went wrong" with "Ok" (which
//   sets label#titleLabel to "Alert closed"); Sheet presents an action sheet "Choose" with
//   "First", "Second" and "Cancel" (each writes its title into label#titleLabel). Open
//   opens "tg://resolve?domain=wrenfold"; Share shows a share sheet of
//   "https://t.me/wrenfold" and the file `sharedFile` (as a file:// address).
// Tab "Other": "OtherScreen" with label#otherLabel "Other".
//
// Main thread only. Needs the application paths set to the packaged resources (for the
// symbol drawing).
struct FixtureWindow {
  explicit FixtureWindow(std::filesystem::path sharedFile);

  std::shared_ptr<platform::ui::Window> window;
  std::shared_ptr<platform::ui::TabBarController> tabs;
};

}  // namespace shelltest
