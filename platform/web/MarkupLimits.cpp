#include "platform/web/MarkupLimits.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "platform/web/Ascii.h"
#include "platform/web/Utf8.h"

namespace platform::web {
namespace {

using ascii::isBlank;

// How far below the innermost open element an end tag looks for its element.
constexpr size_t kEndTagReach = 64;

// The parser keeps no more than three formatting elements alike (same name and attributes)
// for re-opening.
constexpr int kMostReopenedAlike = 3;

template <size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold their like: void elements and those the parser closes by itself.
constexpr std::array<std::string_view, 37> kNonNesting = {
    "area",  "base",  "br",     "col",   "embed",   "hr",    "img",      "input", "keygen", "link",
    "meta",  "param", "source", "track", "wbr",     "basefont", "bgsound", "frame", "image", "menuitem",
    "p",     "li",    "dd",     "dt",    "option",  "optgroup", "tr",     "td",    "th",     "thead",
    "tbody", "tfoot", "caption", "colgroup", "html", "head", "body"};

// Formatting elements: the parser re-opens them after they were closed implicitly, so they
// count until their own end tag, wherever they are.
constexpr std::array<std::string_view, 14> kFormatting = {"a",     "b",      "big", "code", "em", "font", "i",
                                                          "nobr",  "s",      "small", "strike", "strong", "tt", "u"};

// HTML elements that end SVG or MathML content when they start inside it ("font" only with
// some attributes, but always counted so).
constexpr std::array<std::string_view, 45> kLeavesForeign = {
    "font", "b",  "big", "blockquote", "body", "br",   "center", "code", "dd",   "div",    "dl",     "dt",
    "em", "embed", "h1",       "h2",   "h3",   "h4",     "h5",   "h6",   "head",   "hr",     "i",
    "img", "li", "listing",    "menu", "meta", "nobr",   "ol",   "p",    "pre",    "ruby",   "s",
    "small", "span", "strong", "strike", "sub", "sup",   "table", "tt",  "u",      "ul",     "var"};

// SVG and MathML elements whose content is HTML again.
constexpr std::array<std::string_view, 9> kHtmlInsideForeign = {"foreignobject", "desc", "title", "annotation-xml",
                                                                "mi",            "mo",   "mn",    "ms",
                                                                "mtext"};

// Elements whose content is text up to their own end tag.
constexpr std::array<std::string_view, 8> kRawText = {"script", "style",  "textarea", "title",
                                                      "xmp",    "iframe", "noembed",  "noframes"};

class Scanner {
 public:
  Scanner(std::string_view markup, const MarkupLimits& limits) : text_(markup), limits_(limits) {}

  std::optional<MarkupBreach> run() {
    if (parsedBytes() > limits_.maxBytes) {
      return MarkupBreach{MarkupBreach::Kind::TooLarge,
                          "markup is larger than " + std::to_string(limits_.maxBytes) + " bytes"};
    }
    size_t i = 0;
    while (!breach_ && i < text_.size()) {
      const size_t open = text_.find('<', i);
      if (open == std::string_view::npos || open + 1 >= text_.size()) {
        if (i < text_.size()) addText();
        break;
      }
      if (open > i) addText();
      i = open + 1;
      const char c = text_[i];
      if (c == '!') {
        addNodes(1);
        i = text_.substr(i, 3) == "!--" ? skipPast(i + 3, "-->") : skipPast(i, ">");
      } else if (c == '?') {
        addNodes(1);
        i = skipPast(i, ">");
      } else if (c == '/' && i + 1 < text_.size() && ascii::isAlpha(text_[i + 1])) {
        addNodes(1);
        i = endTag(i + 1);
      } else if (ascii::isAlpha(c)) {
        i = startTag(i);
      } else {
        addText();
      }
    }
    return breach_;
  }

 private:
  // The length of the text the parser sees: NUL bytes and bytes outside UTF-8 become U+FFFD.
  size_t parsedBytes() const {
    const size_t size = text_.size();
    if (size > limits_.maxBytes || size <= limits_.maxBytes / 3) return size;
    const auto nuls = static_cast<size_t>(std::count(text_.begin(), text_.end(), '\0'));
    return size + 2 * (nuls + countInvalidUtf8Bytes(text_));
  }

  void addNodes(size_t count) {
    nodes_ += count;
    if (!breach_ && nodes_ > limits_.maxNodes) {
      breach_ = MarkupBreach{MarkupBreach::Kind::TooManyNodes,
                             "markup would make more than " + std::to_string(limits_.maxNodes) + " nodes"};
    }
  }

  // A run of text, and the formatting elements the parser may re-open before it.
  void addText() { addNodes(1 + static_cast<size_t>(reopenable_)); }
  size_t skipPast(size_t from, std::string_view terminator) const {
    const size_t at = text_.find(terminator, from);
    return at == std::string_view::npos ? text_.size() : at + terminator.size();
  }

  // Reads a tag name from `i`; returns the position after it.
  size_t readName(size_t i, std::string& name) const {
    name.clear();
    while (i < text_.size() && !isBlank(text_[i]) && text_[i] != '/' && text_[i] != '>') {
      name += ascii::toLower(text_[i]);
      ++i;
    }
    return i;
  }

  size_t endTag(size_t i) {
    std::string name;
    i = readName(i, name);
    close(name);
    return skipPast(i, ">");
  }

  size_t startTag(size_t i) {
    std::string name;
    i = readName(i, name);
    const size_t attributesStart = i;
    int attributes = 0;
    bool selfClosing = false;
    while (i < text_.size()) {
      const char c = text_[i];
      if (c == '>') {
        ++i;
        break;
      }
      if (isBlank(c) || c == '/') {
        selfClosing = c == '/';
        ++i;
        continue;
      }
      selfClosing = false;
      if (++attributes > limits_.maxAttributesPerTag) {
        breach_ = MarkupBreach{MarkupBreach::Kind::TooManyAttributes,
                               "a tag has more than " + std::to_string(limits_.maxAttributesPerTag) + " attributes"};
        return text_.size();
      }
      i = skipAttribute(i);
    }
    addNodes(1 + static_cast<size_t>(attributes) + static_cast<size_t>(reopenable_));
    // Inside SVG and MathML these names are ordinary elements whose content is markup.
    const bool foreign = inForeign();
    open(name, selfClosing, text_.substr(attributesStart, i - attributesStart));
    if (!foreign && isOneOf(name, kRawText)) {
      addNodes(1);
      return skipRawText(i, name);
    }
    if (!foreign && name == "plaintext") {
      addNodes(1);
      return text_.size();
    }
    return i;
  }

  size_t skipAttribute(size_t i) const {
    // The name: its first character may be anything that is not a blank, "/" or ">".
    ++i;
    while (i < text_.size() && !isBlank(text_[i]) && text_[i] != '/' && text_[i] != '>' && text_[i] != '=') ++i;
    size_t j = i;
    while (j < text_.size() && isBlank(text_[j])) ++j;
    if (j >= text_.size() || text_[j] != '=') return i;
    ++j;
    while (j < text_.size() && isBlank(text_[j])) ++j;
    if (j < text_.size() && (text_[j] == '"' || text_[j] == '\'')) {
      const size_t close = text_.find(text_[j], j + 1);
      return close == std::string_view::npos ? text_.size() : close + 1;
    }
    while (j < text_.size() && !isBlank(text_[j]) && text_[j] != '>') ++j;
    return j;
  }

  size_t skipRawText(size_t i, const std::string& name) const {
    while (true) {
      const size_t at = text_.find("</", i);
      if (at == std::string_view::npos) return text_.size();
      const std::string_view candidate = text_.substr(at + 2, name.size());
      if (candidate.size() == name.size() &&
          std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) { return ascii::toLower(a) == b; })) {
        return at;
      }
      i = at + 2;
    }
  }

  bool inForeign() const { return !stack_.empty() && stack_.back().childrenForeign; }

  void open(const std::string& name, bool selfClosing, std::string_view attributes) {
    if (inForeign() && isOneOf(name, kLeavesForeign)) {
      while (inForeign()) stack_.pop_back();
    }
    if (inForeign()) {
      if (selfClosing) return;
      stack_.push_back({name, !isOneOf(name, kHtmlInsideForeign)});
    } else if (name == "svg" || name == "math") {
      if (selfClosing) return;
      stack_.push_back({name, true});
    } else if (isOneOf(name, kFormatting)) {
      std::vector<std::string>& open = formatting_[name];
      // A new "a" or "nobr" closes the previous one instead of nesting in it.
      if ((name == "a" || name == "nobr") && !open.empty()) return;
      open.push_back(name + std::string(attributes));
      if (++sameFormatting_[open.back()] <= kMostReopenedAlike) ++reopenable_;
      ++formattingTotal_;
    } else {
      if (isOneOf(name, kNonNesting)) return;
      stack_.push_back({name, false});
    }
    const size_t depth = stack_.size() + static_cast<size_t>(formattingTotal_);
    if (!breach_ && depth > static_cast<size_t>(limits_.maxDepth)) {
      breach_ = MarkupBreach{MarkupBreach::Kind::TooDeep,
                             "elements nest deeper than " + std::to_string(limits_.maxDepth) + " levels"};
    }
  }

  void close(const std::string& name) {
    if (!inForeign() && isOneOf(name, kFormatting)) {
      auto found = formatting_.find(name);
      if (found != formatting_.end() && !found->second.empty()) {
        if (sameFormatting_[found->second.back()]-- <= kMostReopenedAlike) --reopenable_;
        found->second.pop_back();
        --formattingTotal_;
      }
      return;
    }
    const size_t reach = std::min(stack_.size(), kEndTagReach);
    for (size_t k = 0; k < reach; ++k) {
      const size_t index = stack_.size() - 1 - k;
      if (stack_[index].name != name) continue;
      stack_.resize(index);
      return;
    }
  }

  const std::string_view text_;
  const MarkupLimits& limits_;
  struct OpenElement {
    std::string name;
    bool childrenForeign;  // its content is SVG or MathML
  };
  std::vector<OpenElement> stack_;
  // Per formatting element name, the ones counted open, as tag name and attribute text.
  std::map<std::string, std::vector<std::string>> formatting_;
  int formattingTotal_ = 0;
  // How many formatting elements counted open have the same tag name and attribute text.
  std::map<std::string, int> sameFormatting_;
  // The formatting elements the parser could re-open at a start tag or a run of text: those
  // counted open, but no more than kMostReopenedAlike of one name and attribute text.
  int reopenable_ = 0;
  size_t nodes_ = 0;
  std::optional<MarkupBreach> breach_;
};

}  // namespace

std::optional<MarkupBreach> findMarkupLimitBreach(std::string_view markup, const MarkupLimits& limits) {
  return Scanner(markup, limits).run();
}

}  // namespace platform::web
