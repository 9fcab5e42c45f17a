/*
 * Checks that imageTypeOf names an image type from the content's leading bytes and gives nothing
 * for text, truncated headers, other formats and empty input.
 */
#include "platform/web/ImageType.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::web {
namespace {

// The SVG cases show that a byte order mark, an XML declaration, a comment and a DOCTYPE with an
// internal subset are skipped before the root, and that a namespace prefix is accepted. The root
// must be a complete svg tag and must come first, not after text or only inside a comment.
TEST(ImageTypeTest, RecognisesImagesByTheirContent) {
  struct Case {
    std::string bytes;
    const char* type;  // null: not an image
  };
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "image/png"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF", "image/jpeg"},
      {"GIF87a....", "image/gif"},
      {"GIF89a....", "image/gif"},
      {std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n"
       "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" [ <!ENTITY x \"<y>\"> ]>\n<svg>",
       "image/svg+xml"},
      {"<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\">", "image/svg+xml"},
      {"", nullptr},
      {"\x89PNG", nullptr},                             // cut short
      {"RIFF\x24\0\0\0WAVE", nullptr},                  // a RIFF that is not WebP
      {"<!DOCTYPE html><html><body>Not found</body></html>", nullptr},
      {"<svgx>", nullptr},
      {"<svg", nullptr},
      {"<!-- <svg> inside a comment only", nullptr},
      {"hello <svg>", nullptr},
      {"{\"error\": \"not found\"}", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::optional<std::string> type = imageTypeOf(c.bytes);
    if (c.type) {
      EXPECT_EQ(type, c.type);
    } else {
      // *type is printed only when the check fails, that is, only when a value is present.
      EXPECT_FALSE(type.has_value()) << *type;
    }
  }
}

}  // namespace
}  // namespace platform::web
