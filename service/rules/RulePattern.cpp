#include "service/rules/RulePattern.h"

#include <re2/re2.h>

#include <string>

namespace service::rules {

namespace {

bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The pattern in RE2's syntax, or why the rule language has no such pattern.
platform::Result<std::string> translate(std::string_view pattern) {
  static constexpr std::string_view kSpecialOutside = "\\.+*?()|[]{}^$";
  static constexpr std::string_view kSpecialInClass = "\\]^-[";
  std::string out;
  out.reserve(pattern.size() + 8);
  bool inClass = false;
  bool classStart = false;  // just after "[" or "[^"
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    const bool wasClassStart = classStart;
    classStart = false;
    if (c == '\\') {
      if (i + 1 == pattern.size()) return platform::invalid("the pattern ends with a lone \\");
      const char next = pattern[++i];
      if (isAsciiAlnum(next)) {
        if (std::string_view("sSwWdD").find(next) == std::string_view::npos) {
          return platform::invalid(std::string("\\") + next + " is not part of the rule language's patterns");
        }
        out += '\\';
        out += next;
      } else {
        const std::string_view special = inClass ? kSpecialInClass : kSpecialOutside;
        if (special.find(next) != std::string_view::npos) out += '\\';
        out += next;
      }
      continue;
    }
    if (inClass) {
      if (c == ']') {
        if (wasClassStart) return platform::invalid("an empty character class");
        inClass = false;
        out += c;
      } else if (c == '^' && wasClassStart && out.back() == '[') {
        out += c;
        classStart = true;
      } else if (c == '[') {
        out += "\\[";
      } else {
        out += c;
      }
      continue;
    }
    switch (c) {
      case '[':
        inClass = true;
        classStart = true;
        out += c;
        break;
      case '^':
        if (i != 0) return platform::invalid("^ may only begin the pattern");
        out += c;
        break;
      case '$':
        if (i + 1 != pattern.size()) return platform::invalid("$ may only end the pattern");
        out += c;
        break;
      case '(':
        if (i + 1 < pattern.size() && pattern[i + 1] == '?') {
          return platform::invalid("(? groups are not part of the rule language's patterns");
        }
        out += c;
        break;
      default: out += c;
    }
  }
  if (inClass) return platform::invalid("a character class is not closed");
  return out;
}

}  // namespace

platform::Result<std::shared_ptr<const re2::RE2>> compileRulePattern(std::string_view pattern, std::string_view flags) {
  if (pattern.size() > kMaxPatternLength) {
    return platform::invalid("the pattern is longer than " + std::to_string(kMaxPatternLength) + " bytes");
  }
  if (!flags.empty() && flags != "i") {
    return platform::invalid("the flags /" + std::string(flags) + " are not part of the rule language (only /i)");
  }
  auto translated = translate(pattern);
  if (!translated.ok()) return translated.failure();
  re2::RE2::Options options;
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_case_sensitive(flags.empty());
  options.set_log_errors(false);
  options.set_max_mem(kMaxPatternMemory);
  auto compiled = std::make_shared<const re2::RE2>(translated.value(), options);
  if (!compiled->ok()) return platform::invalid("the pattern does not compile: " + compiled->error());
  return std::shared_ptr<const re2::RE2>(std::move(compiled));
}

bool patternMatches(const re2::RE2& re, std::string_view text) { return re2::RE2::PartialMatch(text, re); }

}  // namespace service::rules
