#include "bench/service/StatusTally.h"

#include <string_view>

namespace bench {

void StatusTally::count(long status) {
  const size_t index = status > 0 && status < static_cast<long>(counts_.size()) ? static_cast<size_t>(status) : 0;
  counts_[index].fetch_add(1, std::memory_order_relaxed);
}

size_t StatusTally::total() const {
  size_t sum = 0;
  for (const auto& count : counts_) sum += count.load(std::memory_order_relaxed);
  return sum;
}

size_t StatusTally::of(long status) const {
  return status >= 0 && status < static_cast<long>(counts_.size()) ? counts_[static_cast<size_t>(status)].load() : 0;
}

std::string StatusTally::describe() const {
  // Built by appending: GCC 12's optimiser warns falsely of overlapping copies otherwise.
  std::string text;
  auto add = [&text](std::string_view what, size_t count) {
    if (!text.empty()) text += ' ';
    text += what;
    text += "×";
    text += std::to_string(count);
  };
  for (size_t status = 1; status < counts_.size(); ++status) {
    if (const size_t count = counts_[status].load()) add(std::to_string(status), count);
  }
  if (const size_t none = counts_[0].load()) add("none", none);
  return text.empty() ? "-" : text;
}

}  // namespace bench
