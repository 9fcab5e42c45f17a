/*
 * Checks decodeDataUrl against a table of addresses it must decode, comparing the media type and
 * bytes each yields, and a list of addresses it must refuse. SCOPED_TRACE names the address behind
 * any failing check.
 */
#include "platform/web/DataUrl.h"

#include <gtest/gtest.h>

namespace platform::web {
namespace {

// The cases show that the scheme and the base64 marker match in any case and that missing padding
// is accepted. Percent escapes are undone before base64 decoding, which is how %2B becomes a
// base64 symbol. Parameters after the media type, such as charset, are left out of mediaType, and
// an empty payload gives empty bytes rather than a refusal.
TEST(DataUrlTest, DecodesWhatTheAddressCarries) {
  struct Case {
    const char* address;
    const char* mediaType;
    const char* bytes;
  };
  const Case cases[] = {
      {"data:image/svg+xml;base64,PHN2Zz4=", "image/svg+xml", "<svg>"},
      {"data:image/svg+xml;base64,PHN2Zz4", "image/svg+xml", "<svg>"},            // padding left out
      {"data:image/svg+xml;base64,PHN2Zz4%2BPC9zdmc%2B", "image/svg+xml", "<svg>></svg>"},  // escaped "+"
      {"DATA:text/plain;charset=utf-8;BASE64,aGk=", "text/plain", "hi"},
      {"data:,a%20b", "", "a b"},
      {"data:image/svg+xml;utf8,%3Csvg%3E", "image/svg+xml", "<svg>"},
      {"data:text/plain;base64,", "text/plain", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const std::optional<DataUrlContent> content = decodeDataUrl(c.address);
    // ASSERT returns from the whole test, so the first address that fails to decode skips the
    // remaining cases.
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->mediaType, c.mediaType);
    EXPECT_EQ(content->bytes, c.bytes);
  }
}

// A non-data scheme is refused as well as broken data addresses, including more than two padding
// signs.
TEST(DataUrlTest, RefusesMalformedAddresses) {
  const char* rejected[] = {
      "https://t.me/durov",
      "data:image/png;base64",         // no comma
      "data:;base64,PHN2Zz4%",         // broken escape
      "data:;base64,P",                // one symbol too many
      "data:;base64,PH*2Zz4=",         // outside the alphabet
      "data:;base64,PHN2Zz4===",
  };
  for (const char* address : rejected) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(decodeDataUrl(address).has_value());
  }
}

}  // namespace
}  // namespace platform::web
