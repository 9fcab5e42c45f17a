#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/Window.h"

namespace shell {

// One thing the application handed to the system: an address it opened, or a share sheet
// it showed with its items.
struct HandOffRecord {
  enum class Kind { Open, Share };
  uint64_t sequence = 0;  // 1 for the first of the run, then one more each time
  Kind kind = Kind::Open;
  std::string address;              // Open
  bool handled = false;             // Open: whether some application takes the scheme
  std::vector<std::string> items;   // Share
};

// The system hand-offs of the run, oldest first, as the shell lists them. It reads the
// application's own record of opened addresses and notices each share sheet when it first
// appears in the window. Keeps the last kKept records (the count goes on). Main thread only.
class HandOffLog {
 public:
  static constexpr size_t kKept = 50;

  // Takes in what happened since the last call. Returns whether anything was added.
  bool collect(platform::ui::Application& application, platform::ui::Window& window);

  const std::deque<HandOffRecord>& recent() const { return recent_; }
  uint64_t count() const { return count_; }

 private:
  void add(HandOffRecord record);

  size_t openedSeen_ = 0;
  std::vector<std::weak_ptr<platform::ui::ShareSheet>> sharesSeen_;
  std::deque<HandOffRecord> recent_;
  uint64_t count_ = 0;
};

}  // namespace shell
