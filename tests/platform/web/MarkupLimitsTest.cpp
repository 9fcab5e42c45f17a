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
    if (breach) EXPECT_EQ(breach->kind, MarkupBreach::Kind::TooDeep);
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

}  // namespace
}  // namespace platform::web
