/*
 * Makes the per-run secret from kernel randomness, and checks a candidate against it with a loop
 * whose length depends only on the token's own length, never on where the texts differ.
 */
#include "shell/server/ShellToken.h"

#include <sys/random.h>

#include <array>
#include <cerrno>

#include "platform/runtime/Fatal.h"

namespace shell {

ShellToken ShellToken::generate() {
  std::array<unsigned char, 32> bytes{};
  size_t filled = 0;
  // getrandom may fill fewer bytes than asked, so the loop carries on from `filled` until all 32
  // are set. A call interrupted by a signal (EINTR) is retried.
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) platform::fatalError("wrenfold: the kernel gave no random bytes for the shell's token");
    filled += static_cast<size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return ShellToken(std::move(text));
}

bool ShellToken::matches(std::string_view candidate) const {
  // An empty token matches nothing, not even an empty candidate. A shorter candidate is read as
  // padded with zero bytes, and a length difference has already set `difference` to 1, so "abc"
  // never matches "abcd".
  if (text_.empty()) return false;
  // Compare every byte of the token even after a difference, so timing tells nothing.
  unsigned char difference = candidate.size() == text_.size() ? 0 : 1;
  for (size_t i = 0; i < text_.size(); ++i) {
    const unsigned char other = i < candidate.size() ? static_cast<unsigned char>(candidate[i]) : 0;
    difference |= static_cast<unsigned char>(text_[i]) ^ other;
  }
  return difference == 0;
}

}  // namespace shell
