#pragma once

#include <memory>
#include <string_view>

#include "platform/runtime/Result.h"

namespace re2 {
class RE2;
}

namespace service::rules {

// The longest pattern a rule may hold, and the memory RE2 may give one compiled pattern.
inline constexpr size_t kMaxPatternLength = 1024;
inline constexpr int64_t kMaxPatternMemory = 1 << 20;

// A regular expression literal of the rule language, /`pattern`/`flags`, compiled with RE2,
// whose matching takes time linear in the text. The language's part of regular expressions:
// literal characters, `\` before a punctuation character (that character), \s \w \d \S \W \D,
// `.`, `*` `+` `?` and {n,m} repetition, ( ) groups, `|`, character classes [a-z] and [^…],
// `^` only as the first character of the pattern and `$` only as the last, and the one flag
// `i` (ignore case). Anything else (a `\` before a letter or digit other than those six,
// `(?…)`, an empty class, another flag) fails as Invalid, saying why, as does a pattern over
// kMaxPatternLength bytes or one RE2 cannot compile within kMaxPatternMemory. Any thread.
platform::Result<std::shared_ptr<const re2::RE2>> compileRulePattern(std::string_view pattern, std::string_view flags);

// Whether `re` matches somewhere in `text` (anchors, when the pattern has them, pin it to the
// ends). Any thread.
bool patternMatches(const re2::RE2& re, std::string_view text);

}  // namespace service::rules
