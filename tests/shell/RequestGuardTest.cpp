/*
 * Tests the gate every request passes before the shell serves it, and the secret token that gate
 * compares against. A table of paths, Host headers and Origin headers runs through
 * RequestGuard::check. Each row names the expected status and, for rows that pass, the route left
 * after the "/token/" prefix. A second test generates tokens and checks their form and uniqueness,
 * then checks that matching accepts only the exact text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "shell/server/RequestGuard.h"
#include "shell/server/ShellToken.h"

namespace {

// 64 lowercase hex characters, the same form ShellToken::generate produces, so the guard sees a
// token of the real length.
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(RequestGuardTest, LetsThroughOnlyItsOwnHostOriginAndToken) {
  const shell::RequestGuard guard(shell::ShellToken(kToken), 8123);
  const std::string own = "127.0.0.1:8123";
  const std::string page = "/" + kToken + "/";
  struct Case {
    std::string path;
    std::optional<std::string> host, origin;
    int status;
    std::string route;
  };
  // Rows read as path, Host, Origin, status, route. A missing Host gives 400, while an empty or
  // foreign one gives 403. A wrong, shortened, lengthened or misplaced token gives 404, and the
  // token without its trailing slash gives 308. Host names compare without regard to case, and an
  // Origin may be absent or name either loopback name on the same port over http.
  const std::vector<Case> cases = {
      {page, own, std::nullopt, 200, ""},
      {page + "tree", own, std::nullopt, 200, "tree"},
      {page + "files/3", "localhost:8123", "http://localhost:8123", 200, "files/3"},
      {page + "event", "LOCALHOST:8123", "http://127.0.0.1:8123", 200, "event"},
      {"/" + kToken, own, std::nullopt, 308, ""},
      {"/", own, std::nullopt, 404, ""},
      {"", own, std::nullopt, 404, ""},
      {"/tree", own, std::nullopt, 404, ""},
      {"/" + kToken.substr(1) + "/tree", own, std::nullopt, 404, ""},
      {"/" + kToken + "0/tree", own, std::nullopt, 404, ""},
      {"/x" + kToken + "/tree", own, std::nullopt, 404, ""},
      {"//" + kToken + "/tree", own, std::nullopt, 404, ""},
      {page, std::nullopt, std::nullopt, 400, ""},
      {page, "", std::nullopt, 403, ""},
      {page, "127.0.0.1", std::nullopt, 403, ""},
      {page, "127.0.0.1:8124", std::nullopt, 403, ""},
      {page, "attacker.example:8123", std::nullopt, 403, ""},
      {page, "127.0.0.1:8123.attacker.example", std::nullopt, 403, ""},
      {page, "[::1]:8123", std::nullopt, 403, ""},
      {page, own, "http://attacker.example", 403, ""},
      {page, own, "null", 403, ""},
      {page, own, "https://127.0.0.1:8123", 403, ""},
      {page, own, "http://127.0.0.1:9999", 403, ""},
      {page, own, "", 403, ""},
      {"/" + std::string(64, '0') + "/tree", own, std::nullopt, 404, ""},
  };
  for (const Case& c : cases) {
    // Turns each owned optional string into an optional view of it; the views point into the row,
    // which lives for the whole call.
    const auto verdict = guard.check(c.path, c.host ? std::optional<std::string_view>(*c.host) : std::nullopt,
                                     c.origin ? std::optional<std::string_view>(*c.origin) : std::nullopt);
    EXPECT_EQ(verdict.status, c.status) << c.path << " host " << c.host.value_or("-") << " origin " << c.origin.value_or("-");
    if (verdict.passed()) {
      EXPECT_EQ(verdict.route, c.route) << c.path;
    } else {
      EXPECT_FALSE(verdict.message.empty());
    }
    // For "/" + kToken, the redirect adds the missing slash, which makes it the page's own
    // address.
    if (verdict.status == 308) {
      EXPECT_EQ(verdict.redirect, page);
    }
  }
  EXPECT_EQ(guard.pageAddress(), "http://127.0.0.1:8123" + page);
}

TEST(ShellTokenTest, IsLongRandomHexAndMatchesOnlyItself) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const shell::ShellToken token = shell::ShellToken::generate();
    EXPECT_EQ(token.text().size(), 64u);
    EXPECT_EQ(token.text().find_first_not_of("0123456789abcdef"), std::string::npos) << token.text();
    seen.insert(token.text());
  }
  EXPECT_EQ(seen.size(), 20u);

  const shell::ShellToken token(kToken);
  EXPECT_TRUE(token.matches(kToken));
  // Near misses: empty, one character short, one character extra, all zeros at the right length,
  // and the last character replaced by an uppercase letter.
  for (const std::string& other : {std::string(), kToken.substr(0, 63), kToken + "0", std::string(64, '0'),
                                   kToken.substr(0, 63) + "E"}) {
    EXPECT_FALSE(token.matches(other)) << other;
  }
  // An empty token matches nothing, not even the empty string.
  EXPECT_FALSE(shell::ShellToken("").matches(""));
}

}  // namespace
