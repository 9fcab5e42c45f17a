#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

// The system's share sheet over a list of items (addresses, file addresses or texts). The
// shell hands the items to the browser; when the user is done it reports userFinished, which
// dismisses the sheet and runs the completion with whether something was shared.
class ShareSheet : public ViewController {
 public:
  explicit ShareSheet(std::vector<std::string> items);
  std::string_view kind() const override { return "shareSheet"; }

  const std::vector<std::string>& items() const { return items_; }
  void setCompletion(std::function<void(bool completed)> completion) { completion_ = std::move(completion); }

  // User event.
  void userFinished(bool completed);

  void loadView() override;

 private:
  std::vector<std::string> items_;
  std::function<void(bool)> completion_;
};

}  // namespace platform::ui
