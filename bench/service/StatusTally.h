#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string>

namespace bench {

// Answers counted by HTTP status, from any thread. Status 0 stands for "no answer": the
// connection failed, closed or timed out first.
class StatusTally {
 public:
  void count(long status);
  size_t total() const;
  size_t of(long status) const;
  // "200×12 429×3 none×1", statuses in order; "-" when nothing was counted.
  std::string describe() const;

 private:
  std::array<std::atomic<size_t>, 600> counts_{};
};

}  // namespace bench
