#pragma once

#include <atomic>
#include <cstddef>

namespace platform {

// Counts the work under way off the main thread that may still post to the main queue: the
// background pool's tasks (queued or running, serial queues' among them) and transfers
// waiting for an answer. Work is counted from the moment it is handed over until after it
// has run, so that whatever it posted is in the main queue by the time the count drops: a
// main queue with no task and a count of zero is quiet for good. Thread-safe.
class InFlightWork {
 public:
  static InFlightWork& shared();

  // Holds one count while it lives (movable, not copyable).
  class Token {
   public:
    Token() = default;
    explicit Token(InFlightWork& work) : work_(&work) { work.count_.fetch_add(1); }
    Token(Token&& other) noexcept : work_(other.work_) { other.work_ = nullptr; }
    Token& operator=(Token&& other) noexcept {
      if (this != &other) {
        release();
        work_ = other.work_;
        other.work_ = nullptr;
      }
      return *this;
    }
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() { release(); }
    void release() {
      if (work_) work_->count_.fetch_sub(1);
      work_ = nullptr;
    }

   private:
    InFlightWork* work_ = nullptr;
  };

  Token begin() { return Token(*this); }
  size_t count() const { return count_.load(); }

 private:
  std::atomic<size_t> count_{0};
};

}  // namespace platform
