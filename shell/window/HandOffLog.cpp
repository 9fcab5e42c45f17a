#include "shell/window/HandOffLog.h"

#include <algorithm>

namespace shell {

namespace ui = platform::ui;

void HandOffLog::add(HandOffRecord record) {
  record.sequence = ++count_;
  recent_.push_back(std::move(record));
  if (recent_.size() > kKept) recent_.pop_front();
}

bool HandOffLog::collect(ui::Application& application, ui::Window& window) {
  const uint64_t before = count_;
  const auto& opened = application.handOffs();
  // The application's record was cleared: everything in it now is new.
  if (opened.size() < openedSeen_) openedSeen_ = 0;
  for (; openedSeen_ < opened.size(); ++openedSeen_) {
    HandOffRecord record;
    record.kind = HandOffRecord::Kind::Open;
    record.address = opened[openedSeen_].address;
    record.handled = opened[openedSeen_].handled;
    add(std::move(record));
  }

  std::erase_if(sharesSeen_, [](const auto& seen) { return seen.expired(); });
  for (const auto& screen : window.screenStack()) {
    auto sheet = std::dynamic_pointer_cast<ui::ShareSheet>(screen);
    if (!sheet) continue;
    const bool seen = std::any_of(sharesSeen_.begin(), sharesSeen_.end(),
                                  [&](const auto& known) { return known.lock() == sheet; });
    if (seen) continue;
    sharesSeen_.push_back(sheet);
    HandOffRecord record;
    record.kind = HandOffRecord::Kind::Share;
    record.items = sheet->items();
    add(std::move(record));
  }
  return count_ != before;
}

}  // namespace shell
