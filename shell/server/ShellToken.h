#pragma once

#include <string>
#include <string_view>

namespace shell {

// The secret that every request to the shell must carry in its path. One per run.
class ShellToken {
 public:
  // 32 bytes from the kernel's random source, as 64 lower-case hex digits. The process stops
  // through platform::fatalError when the kernel gives no randomness (nothing safe to serve).
  static ShellToken generate();
  // A token with the given text (tests).
  explicit ShellToken(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  // Whether `candidate` is this token; takes the same time wherever the texts differ.
  bool matches(std::string_view candidate) const;

 private:
  std::string text_;
};

}  // namespace shell
