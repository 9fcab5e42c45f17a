#include "platform/web/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::web {
namespace {

TEST(Utf8Test, AcceptsWellFormedText) {
  const std::string valid[] = {
      "",
      "plain ASCII that is longer than one block of eight",
      "Pavel Durov \xE2\x9C\x94",                   // ✔
      "\xF0\x9F\x92\x98 emoji",                     // U+1F498
      "\xD9\x82\xD8\xB2\xD9\x88\xD9\x85\xD9\x87",   // Arabic
      "\xEF\xBB\xBF<html>",                         // byte-order mark
      "\xF4\x8F\xBF\xBF",                           // U+10FFFF
      "\xED\x9F\xBF",                               // U+D7FF, just below the surrogates
      std::string("nul \0 inside", 12),
  };
  for (const std::string& text : valid) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(isValidUtf8(text));
    EXPECT_EQ(countInvalidUtf8Bytes(text), 0u);
  }
}

TEST(Utf8Test, RefusesMalformedText) {
  const std::string invalid[] = {
      "\xFF",
      "abcdefgh\x80",          // stray continuation byte after a full ASCII block
      "\xC3",                  // truncated
      "\xE2\x9C",              // truncated
      "\xC0\xAF",              // overlong "/"
      "\xE0\x80\xAF",          // overlong
      "\xF0\x80\x80\xAF",      // overlong
      "\xED\xA0\x80",          // surrogate U+D800
      "\xF4\x90\x80\x80",      // above U+10FFFF
      "\xF5\x80\x80\x80",
      "\xE2\x28\xA1",          // bad continuation
      "windows-1251 \xCF\xF0\xE8\xE2\xE5\xF2",
  };
  for (const std::string& text : invalid) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(isValidUtf8(text));
    EXPECT_GT(countInvalidUtf8Bytes(text), 0u);
  }
}

TEST(Utf8Test, CountsTheBytesOutsideWellFormedSequences) {
  struct Case {
    std::string text;
    size_t invalid;
  };
  const Case cases[] = {
      {"\xFF\xFF\xFF", 3},
      {"caf\xC3\xA9 \xFF end \xC3", 2},
      {"windows-1251 \xCF\xF0\xE8\xE2\xE5\xF2", 6},
      {"\xE2\x9C\xE2\x9C\x94", 2},  // a truncated sequence before a whole one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(countInvalidUtf8Bytes(c.text), c.invalid);
  }
}

}  // namespace
}  // namespace platform::web
