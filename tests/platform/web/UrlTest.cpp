#include "platform/web/Url.h"

#include <gtest/gtest.h>

namespace platform::web {
namespace {

// Renders the parts compactly so one comparison shows every difference.
std::string describe(const Url& url) {
  std::string out = url.scheme + "|" + (url.hasAuthority ? "//" : "") + "|" + url.userInfo + "|" + url.host + "|" +
                    (url.port ? std::to_string(*url.port) : "-") + "|" + url.path + "|" +
                    (url.query ? "?" + *url.query : "-") + "|" + (url.fragment ? "#" + *url.fragment : "-");
  return out;
}

TEST(UrlTest, SplitsAddressesIntoTheirParts) {
  struct Case {
    const char* text;
    const char* parts;
    const char* lastPathComponent;
  };
  const Case cases[] = {
      {"https://t.me/durov", "https|//||t.me|-|/durov|-|-", "durov"},
      {"https://t.me/durov/", "https|//||t.me|-|/durov/|-|-", "durov"},
      {"https://t.me/s/durov//", "https|//||t.me|-|/s/durov//|-|-", "durov"},
      {"HTTPS://T.me/Durov?x=1#top", "https|//||T.me|-|/Durov|?x=1|#top", "Durov"},
      {"https://t.me", "https|//||t.me|-||-|-", ""},
      {"https://t.me/", "https|//||t.me|-|/|-|-", ""},
      {"http://127.0.0.1:8080/a%20b", "http|//||127.0.0.1|8080|/a%20b|-|-", "a%20b"},
      {"http://user:pw@host:/p", "http|//|user:pw|host|-|/p|-|-", "p"},
      {"http://[::1]:65535/x", "http|//||[::1]|65535|/x|-|-", "x"},
      {"tg://resolve?domain=durov", "tg|//||resolve|-||?domain=durov|-", ""},
      {"mailto:someone@example.com", "mailto||||-|someone@example.com|-|-", "someone@example.com"},
      {"data:image/svg+xml;base64,PHN2Zz4%2B", "data||||-|image/svg+xml;base64,PHN2Zz4%2B|-|-", "svg+xml;base64,PHN2Zz4%2B"},
      {"t.me:443", "t.me||||-|443|-|-", "443"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Url> url = Url::parse(c.text);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(describe(*url), c.parts);
    EXPECT_EQ(url->lastPathComponent(), c.lastPathComponent);
  }
}

TEST(UrlTest, RefusesTextThatIsNotAnAbsoluteAddress) {
  const char* rejected[] = {
      "",
      "t.me/durov",               // no scheme
      "/durov",
      "1http://t.me",             // scheme must start with a letter
      "ht tp://t.me",
      " https://t.me/durov",      // nothing is trimmed
      "https://t.me/durov\n",
      "https://t.me/du rov",
      "https://t.me/дуров",       // raw non-ASCII
      "https://t.me/%zz",
      "https://t.me/%4",
      "https://t.me:65536/",
      "https://t.me:8o/",
      "https://[::1/",
      "https://[zz]/",
      "https://a@b@c/",
      "https://t.me/<script>",
      "https://t.me/a\"b",
      "https://t.me/#a#b",
  };
  for (const char* text : rejected) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Url::parse(text).has_value());
  }
  EXPECT_FALSE(Url::parse(std::string_view("https://t.me/a\0b", 16)).has_value());
}

TEST(UrlTest, KnowsWhichAddressesCanBeRead) {
  EXPECT_TRUE(Url::parse("https://t.me/durov")->isHttp());
  EXPECT_TRUE(Url::parse("http://127.0.0.1:1/")->isHttp());
  EXPECT_FALSE(Url::parse("https:durov")->isHttp());
  EXPECT_FALSE(Url::parse("file:///etc/passwd")->isHttp());
  EXPECT_FALSE(Url::parse("ftp://example.com/")->isHttp());
}

TEST(UrlTest, PercentDecodes) {
  EXPECT_EQ(percentDecode("a%20b%2B%2b"), "a b++");
  EXPECT_EQ(percentDecode("plain"), "plain");
  EXPECT_EQ(percentDecode("%00"), std::string(1, '\0'));
  EXPECT_FALSE(percentDecode("%").has_value());
  EXPECT_FALSE(percentDecode("%2").has_value());
  EXPECT_FALSE(percentDecode("%g0").has_value());
}

TEST(UrlTest, PercentEncodesAllButUnreservedBytes) {
  EXPECT_EQ(percentEncode("Ab9-._~"), "Ab9-._~");
  EXPECT_EQ(percentEncode("a&b=c#d e/?%"), "a%26b%3Dc%23d%20e%2F%3F%25");
  EXPECT_EQ(percentEncode("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(percentDecode(percentEncode(std::string("\0\xFF+", 3))), std::string("\0\xFF+", 3));
}

}  // namespace
}  // namespace platform::web
