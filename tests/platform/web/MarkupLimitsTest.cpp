#include "platform/web/MarkupLimits.h"

#include <gtest/gtest.h>

#include "tests/platform/web/Repeat.h"

namespace platform::web {
namespace {

using testsupport::repeat;

// With a depth limit of 8, which markup nests too deeply. Ten repeats of a nesting tag break
// it; markup that only looks deep must not.
TEST(MarkupLimitsTest, EstimatesNestingFromTheTagStream) {
  MarkupLimits limits;
  limits.maxDepth = 8;
  struct Case {
    std::string markup;
    bool tooDeep;
  };
  const Case cases[] = {
      {repeat("<div>", 8), false},
      {repeat("<div>", 9), true},
      {repeat("<x-card>", 9), true},
      {repeat("<DIV>", 9), true},
      {repeat("<div></div>", 50), false},
      {repeat("<div><span></div>", 50), false},
      {repeat("<p>", 50) + repeat("<li>", 50) + repeat("<td>", 50) + repeat("<br><img src=x>", 50), false},
      {repeat("<a href=x>", 50), false},
      {repeat("<b>", 9), true},
      {repeat("<b></b>", 50), false},
      {repeat("<div>", 4) + repeat("<b id=x>", 5), true},
      {"<script>" + repeat("<div>", 50) + "</script>", false},
      {"<style>" + repeat("<div>", 50) + "</STYLE>", false},
      {"<textarea>" + repeat("<div>", 50), false},
      {"<!-- " + repeat("<div>", 50) + " -->", false},
      {repeat("<div title='<div>'></div>", 50), false},
      {"<svg>" + repeat("<path d='M0 0'/>", 50) + "</svg>", false},
      {"<svg>" + repeat("<g>", 9), true},
      {"<svg><foreignObject>" + repeat("<div/>", 9), true},
      {"<svg>" + repeat("<div/>", 9), true},
      {"<svg><style>" + repeat("<g>", 9), true},
      {"<noscript>" + repeat("<div>", 9), true},
      {repeat("<div/>", 9), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup.substr(0, 60));
    const std::optional<MarkupBreach> breach = findMarkupLimitBreach(c.markup, limits);
    EXPECT_EQ(breach.has_value(), c.tooDeep) << (breach ? breach->message : "");
    if (breach) {
      EXPECT_EQ(breach->kind, MarkupBreach::Kind::TooDeep);
    }
  }
}

TEST(MarkupLimitsTest, CountsAttributesOfEachTag) {
  MarkupLimits limits;
  limits.maxAttributesPerTag = 3;
  EXPECT_FALSE(findMarkupLimitBreach("<div a=1 b='x y > z' c=\"w\">", limits));
  EXPECT_FALSE(findMarkupLimitBreach(repeat("<div a b c></div>", 20), limits));
  EXPECT_TRUE(findMarkupLimitBreach("<div a b c d>", limits));
  EXPECT_TRUE(findMarkupLimitBreach("<img a=1 b=2 c=3 d=4/>", limits));
}

// With a budget of 20 nodes, which markup the estimate refuses. Each case sits at the budget
// or one step past it.
TEST(MarkupLimitsTest, EstimatesTheNodesOfTheTreeFromAbove) {
  MarkupLimits limits;
  limits.maxNodes = 20;
  struct Case {
    std::string markup;
    bool tooMany;
  };
  const Case cases[] = {
      {repeat("<p>", 20), false},
      {repeat("<p>", 21), true},
      {repeat("<br>x", 10), false},  // a run of text is a node
      {repeat("<br>x", 11), true},
      {repeat("<p a b c>", 5), false},  // so is each attribute
      {repeat("<p a b c>", 6), true},
      {repeat("<!---->", 21), true},
      {repeat("</x>", 21), true},
      {"<script>" + repeat("<p>", 30) + "</script>", false},
      // Four different formatting elements left open, then closed by their parent: the text
      // after it may get all four again.
      {"<div><b id=1><b id=2><b id=3><b id=4></div>x", true},
      // Of formatting elements alike, the parser re-opens three at most.
      {"<div><b><b><b><b></div>x", false},
      {"<b id=1><b id=2><b id=3><b id=4></b></b></b></b>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup.substr(0, 60));
    const std::optional<MarkupBreach> breach = findMarkupLimitBreach(c.markup, limits);
    EXPECT_EQ(breach.has_value(), c.tooMany) << (breach ? breach->message : "");
    if (breach) {
      EXPECT_EQ(breach->kind, MarkupBreach::Kind::TooManyNodes);
    }
  }
}

// The parser makes every NUL byte and every byte outside UTF-8 a U+FFFD of three bytes.
TEST(MarkupLimitsTest, CountsBytesAsTheParserWillHoldThem) {
  MarkupLimits limits;
  limits.maxBytes = 30;
  struct Case {
    std::string markup;
    bool tooLarge;
  };
  const Case cases[] = {
      {std::string(30, 'x'), false},
      {std::string(31, 'x'), true},
      {std::string(10, '\0'), false},
      {std::string(11, '\0'), true},
      {std::string(11, '\xFF'), true},
      {repeat("\xC3\xA9", 15), false},
      {"<p title=\"" + std::string(7, '\0') + "\">", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup.size());
    const std::optional<MarkupBreach> breach = findMarkupLimitBreach(c.markup, limits);
    EXPECT_EQ(breach.has_value(), c.tooLarge);
    if (breach) {
      EXPECT_EQ(breach->kind, MarkupBreach::Kind::TooLarge);
    }
  }
}

}  // namespace
}  // namespace platform::web
