#pragma once

#include <string>

#include "platform/ui/ViewController.h"

namespace platform::ui {

// The full-screen player screen for a local video file, with the platform's own controls
// (the shell draws a video element). play() and pause() set what it shows; the user closes
// it by dismissing it.
class PlayerViewController : public ViewController {
 public:
  explicit PlayerViewController(std::string file);
  std::string_view kind() const override { return "player"; }

  const std::string& file() const { return file_; }
  bool isPlaying() const { return playing_; }
  void play() { playing_ = true; }
  void pause() { playing_ = false; }

  // User event: the close control.
  void userClosed();

  void loadView() override;

 private:
  std::string file_;
  bool playing_ = false;
};

}  // namespace platform::ui
