#include "platform/runtime/QuotedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  std::string text;
  std::string shown;  // without the surrounding quotes
};

// Text that would steer a terminal (or hide what surrounds it) comes out as visible escapes;
// everything else comes out unchanged.
TEST(QuotedTextTest, EscapesEverythingThatSteersATerminalAndKeepsTheRest) {
  const std::vector<Case> cases = {
      {"plain", "durov", "durov"},
      {"quotes and backslashes", "say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/"},
      {"named escapes", std::string("a\nb\rc\td\0e", 9), "a\\nb\\rc\\td\\0e"},
      {"CSI clear screen", "\x1b[2J\x1b[H", "\\u{1B}[2J\\u{1B}[H"},
      {"OSC window title", "\x1b]0;owned\x07", "\\u{1B}]0;owned\\u{7}"},
      {"bell and DEL", "\x07\x7f", "\\u{7}\\u{7F}"},
      {"C1 CSI as UTF-8",
       "\xc2\x9b"
       "31m",
       "\\u{9B}31m"},
      {"C1 NEL", "\xc2\x85", "\\u{85}"},
      {"C1 CSI as a raw byte",
       "\x9b"
       "31m",
       "\\x{9B}31m"},
      {"right-to-left override",
       "abc\xe2\x80\xae"
       "cba",
       "abc\\u{202E}cba"},
      {"every bidirectional control",
       "\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x81\xa6\xe2\x81\xa7"
       "\xe2\x81\xa8\xe2\x81\xa9",
       "\\u{61C}\\u{200E}\\u{200F}\\u{202A}\\u{202B}\\u{202C}\\u{202D}\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
      {"line and paragraph separators",
       "a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "a\\u{2028}b\\u{2029}"},
      {"invalid bytes",
       "\xff\xfe"
       "a\xc0",
       "\\x{FF}\\x{FE}a\\x{C0}"},
      {"overlong slash", "\xc0\xaf", "\\x{C0}\\x{AF}"},
      {"overlong ESC", "\xe0\x80\x9b", "\\x{E0}\\x{80}\\x{9B}"},
      {"encoded surrogate", "\xed\xa0\x80", "\\x{ED}\\x{A0}\\x{80}"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\x{F4}\\x{90}\\x{80}\\x{80}"},
      {"truncated at the end", "ok\xe2\x80", "ok\\x{E2}\\x{80}"},
      {"well-formed UTF-8", "Ünïcode ✓ 🦆 Привет", "Ünïcode ✓ 🦆 Привет"},
      {"zero width joiner in an emoji", "👨\xe2\x80\x8d👩", "👨\xe2\x80\x8d👩"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::escaped(c.text), c.shown) << c.name;
    EXPECT_EQ(platform::quoted(c.text), "\"" + c.shown + "\"") << c.name;
    EXPECT_EQ(platform::unquoted(platform::quoted(c.text)), c.text) << c.name << ": the quoted form reads back";
  }
}

TEST(QuotedTextTest, UnquotedReadsEscapesAndRefusesWhatIsNoQuotedForm) {
  EXPECT_EQ(platform::unquoted(R"("R\u{9B}1 \u{1f986} \x{ff}\"")"),
            "R\xc2\x9b"
            "1 \xf0\x9f\xa6\x86 \xff\"");
  EXPECT_EQ(platform::unquoted(R"("")"), "");
  for (const char* refused : {"plain", "\"", "\"open", "\"a\"b\"", R"("\q")", R"("\")", R"("\u{D800}")", R"("\u{110000}")",
                              R"("\u{}")", R"("\u{1234567}")", R"("\u{12")", R"("\u12")", R"("\x{100}")", R"("\x{g}")"}) {
    EXPECT_FALSE(platform::unquoted(refused)) << refused;
  }
}

TEST(QuotedTextTest, EveryLoneByteComesOutAsPrintableAscii) {
  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  // No two bytes of this text form a well-formed sequence, so all of it comes out as ASCII.
  const std::string shown = platform::quoted(everyByte);
  for (char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 && byte < 0x7f) << "byte " << int(byte) << " in " << shown;
  }
}

}  // namespace
