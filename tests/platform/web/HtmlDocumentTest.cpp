/*
 * Exercises HtmlDocument::parse and the queries on its result: text() of a selection, attribute(),
 * tagName() and elementsByClass(). It then probes the size, nesting, attribute and node-count
 * limits under which parse refuses markup with a MarkupBreach. Finally it feeds random bytes and
 * every cut of a saved page through each query, so that none of them crashes. value() is read
 * after ok() is checked, or without a check where the markup is known to parse.
 */
#include "platform/web/HtmlDocument.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/platform/web/LoopbackServer.h"
#include "tests/platform/web/Repeat.h"

namespace platform::web {
namespace {

using testsupport::repeat;

// text() trims the ends and collapses runs of whitespace into one blank. It reads each <br> as a
// blank and decodes named and numeric references. It skips the contents of script, style and
// comments, and keeps &nbsp; as U+00A0 instead of collapsing it. It adds no blank between adjacent
// inline elements, as PavelDurov shows.
TEST(HtmlDocumentTest, CombinedTextTrimsCollapsesAndCountsLineBreaksAsBlanks) {
  struct Case {
    const char* body;
    const char* text;
  };
  const Case cases[] = {
      {"<div id=t>  a \n\t b  </div>", "a b"},
      {"<div id=t>line one<br>line two<br/><br>three<br></div>", "line one line two three"},
      {"<div id=t>a<br>b</div>", "a b"},
      {"<div id=t>Tom &amp; Jerry&#39;s &lt;Club&gt; &#x1F431;</div>", "Tom & Jerry's <Club> \xF0\x9F\x90\xB1"},
      {"<div id=t>\n  <span dir=auto>Pavel Durov</span><i class=verified-icon> \xE2\x9C\x94</i>\n</div>",
       "Pavel Durov \xE2\x9C\x94"},
      {"<div id=t><span>Pavel</span><i>Durov</i></div>", "PavelDurov"},
      {"<div id=t>a<script>var x = '<b>';</script>b<style>p { }</style></div>", "ab"},
      {"<div id=t>a<!-- note -->b</div>", "ab"},
      {"<div id=t>   <span> </span>\n</div>", ""},
      {"<div id=t>&nbsp;x&nbsp;</div>", "\xC2\xA0x\xC2\xA0"},
      {"<div id=t>caf\xC3\xA9 \xFF end</div>", "caf\xC3\xA9 \xEF\xBF\xBD end"},  // invalid byte reads as U+FFFD
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Result<HtmlDocument, MarkupBreach> document = HtmlDocument::parse(c.body);
    ASSERT_TRUE(document.ok());
    // select("#t") is used through an unchecked value(), so every body here carries an element
    // with id t.
    EXPECT_EQ(document.value().select("#t").value().text(), c.text);
  }
}

// The empty middle div adds no extra blank, so "1 000 members" and "5 online" join with exactly
// one space. A selector matching nothing gives an empty selection, not a failure.
TEST(HtmlDocumentTest, SelectionTextJoinsElementsWithOneSpace) {
  const Result<HtmlDocument, MarkupBreach> document = HtmlDocument::parse(
      "<div class=e> 1 000 members </div><div class=e></div><div class=e>\n 5   online</div>"
      "<p class=n>a<span class=n>b</span></p>");
  const HtmlDocument& page = document.value();
  EXPECT_EQ(page.select("div.e").value().text(), "1 000 members 5 online");
  EXPECT_EQ(page.select("div.missing").value().text(), "");
  // An element inside another selected element contributes its text again.
  EXPECT_EQ(page.select(".n").value().text(), "ab b");
}

// attribute() passes over the first img, which has no src, and returns the second img's value with
// &amp; decoded. Attribute names match in any case. A missing attribute and an empty selection
// both give empty text.
TEST(HtmlDocumentTest, AttributeComesFromTheFirstElementThatHasIt) {
  const Result<HtmlDocument, MarkupBreach> document = HtmlDocument::parse(
      "<img class=photo><img class=photo SRC='https://cdn/a.jpg?x=1&amp;y=2'><img class=photo src=second>");
  const HtmlDocument& page = document.value();
  const Selection photos = page.select("img.photo").value();
  EXPECT_EQ(photos.size(), 3u);
  EXPECT_EQ(photos.attribute("src"), "https://cdn/a.jpg?x=1&y=2");
  EXPECT_EQ(photos.attribute("SRC"), "https://cdn/a.jpg?x=1&y=2");
  EXPECT_EQ(photos.attribute("alt"), "");
  EXPECT_EQ(page.select("img.none").value().attribute("src"), "");
  EXPECT_EQ(photos.tagName(), "img");
}

// Class matching splits the attribute on any whitespace, including tab and newline, and compares
// whole words case-sensitively. So verified-icons, Verified-Icon and a prefix of another class do
// not match, and an empty name or an empty document gives nothing.
TEST(HtmlDocumentTest, FindsElementsByClassName) {
  const Result<HtmlDocument, MarkupBreach> document = HtmlDocument::parse(
      "<div class='tgme_page_title'><i class=\"verified-icon\"></i></div>"
      "<span class=' x\tverified-icon\n'></span><b class=verified-icons></b><b class=Verified-Icon></b>");
  const HtmlDocument& page = document.value();
  EXPECT_EQ(page.elementsByClass("verified-icon").size(), 2u);
  EXPECT_TRUE(page.elementsByClass("tgme_page").empty());
  EXPECT_TRUE(page.elementsByClass("").empty());
  EXPECT_TRUE(HtmlDocument::parse("").value().elementsByClass("verified-icon").empty());
}

TEST(HtmlDocumentTest, RefusesMarkupBeyondItsLimits) {
  struct Case {
    std::string markup;
    const char* reason;  // part of the message; null when the markup is accepted
  };
  // Each limit is probed on both sides. 500 nested divs pass while 100000 fail, 200 attributes
  // pass while 300 fail, and one byte over 8 MiB (8388608) is refused. The third case nests 600 b
  // elements before some paragraphs and still counts as too deep.
  const Case cases[] = {
      {repeat("<div>", 100000), "nest deeper than 512"},
      {repeat("<div>", 500), nullptr},
      {repeat("<b id=x>", 600) + repeat("<p>x</p>", 10), "nest deeper than 512"},
      {"<div" + repeat(" a", 300) + ">", "more than 256 attributes"},
      {"<div" + repeat(" a", 200) + ">", nullptr},
      {std::string(8 * 1024 * 1024 + 1, 'x'), "larger than 8388608 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup.substr(0, 40));
    const Result<HtmlDocument, MarkupBreach> document = HtmlDocument::parse(c.markup);
    if (c.reason) {
      ASSERT_FALSE(document.ok());
      // The reason only has to appear somewhere in the error message, not match it whole.
      EXPECT_NE(document.error().find(c.reason), std::string::npos) << document.error();
    } else {
      EXPECT_TRUE(document.ok()) << document.error();
    }
  }
}

// Pages whose tree would cost the parser hundreds of megabytes are refused before it runs;
// the saved pages, and a page of long text, parse. The memory each costs is measured by
// bench/web/ParseMemoryBench (a sanitizer build's memory says nothing).
TEST(HtmlDocumentTest, RefusesPagesWhoseTreeWouldPassTheNodeBudget) {
  // The p is closed with its 500 b elements still open. The case label says each of the 1000
  // paragraphs after it re-opens all 500, which makes a small input build a large tree.
  constexpr int kMiB = 1024 * 1024;
  std::string reopened = "<p>";
  for (int i = 0; i < 500; ++i) reopened += "<b id=" + std::to_string(i) + ">";
  reopened += "</p>" + repeat("<p>x</p>", 1000);
  using Kind = MarkupBreach::Kind;
  struct Case {
    const char* what;
    std::string markup;
    std::optional<Kind> refusal;
  };
  // Each refused case stays within the 8 MiB byte limit, so the node budget refuses it rather than
  // the size check. For example, 8 MiB / 3 copies of the three-byte "<p>" total 8388606 bytes. The
  // script of NULs is expected as TooLarge instead. Plain text of 8 MiB, a saved page and 30 000
  // paragraphs must all still parse.
  const Case cases[] = {
      {"8 MiB of <p>", repeat("<p>", 8 * kMiB / 3), Kind::TooManyNodes},
      {"8 MiB of <br>", repeat("<br>", 8 * kMiB / 4), Kind::TooManyNodes},
      {"4 MB of <a>x", repeat("<a>x", 1000000), Kind::TooManyNodes},
      {"8 MiB of <td>", "<table>" + repeat("<td>", 8 * kMiB / 4 - 2), Kind::TooManyNodes},
      {"8 MiB of <div></div>", repeat("<div></div>", 8 * kMiB / 11), Kind::TooManyNodes},
      {"8 MiB of x<!---->", repeat("x<!---->", 8 * kMiB / 8), Kind::TooManyNodes},
      {"8 MiB of </x>", repeat("</x>", 8 * kMiB / 4), Kind::TooManyNodes},
      {"8 MiB of attributes", repeat("<p a b c d e f g h>", 8 * kMiB / 19), Kind::TooManyNodes},
      {"500 formatting elements re-opened 1000 times", reopened, Kind::TooManyNodes},
      {"8 MiB of NUL in a script", "<script>" + std::string(8 * kMiB - 8, '\0'), Kind::TooLarge},
      {"8 MiB of text", std::string(8 * kMiB, 'x'), std::nullopt},
      {"a saved page", testsupport::telegramFixture("group-2023.html"), std::nullopt},
      {"30 000 paragraphs", repeat("<p>x", 30000), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result<HtmlDocument, MarkupBreach> document = HtmlDocument::parse(c.markup);
    if (c.refusal) {
      ASSERT_FALSE(document.ok());
      // failure() gives the structured breach, so the kind is compared exactly instead of searched
      // for in the message.
      EXPECT_EQ(document.failure().kind, *c.refusal) << document.error();
    } else {
      EXPECT_TRUE(document.ok()) << document.error();
    }
  }
}

// Runs every query on `markup`; the point is that nothing crashes or trips a sanitizer.
void queryEverything(const std::string& markup) {
  // Refused markup is skipped, since only a parsed document has queries to run.
  const Result<HtmlDocument, MarkupBreach> document = HtmlDocument::parse(markup);
  if (!document.ok()) return;
  const HtmlDocument& page = document.value();
  // The third entry is a selector list with a child combinator, an attribute test, an id and a
  // descendant, so the selector matching is exercised as well as the tree.
  for (const char* selector : {"div.tgme_page_title", "img.tgme_page_photo_image", "* > a, [href], #x b"}) {
    const Selection selection = page.select(selector).value();
    (void)selection.text();
    (void)selection.attribute("src");
  }
  (void)page.elementsByClass("verified-icon").size();
}

TEST(HtmlDocumentTest, SurvivesArbitraryBytes) {
  // A fixed seed makes every run feed the same inputs, so a crash reproduces.
  std::mt19937 random(20240601);
  // Explicit lengths keep the NUL bytes, which a plain literal would stop at. The repeated angle
  // brackets make tags likely, and the high bytes add invalid UTF-8.
  const std::string alphabet = std::string("<<<>>//!--=\"' \n\tabdivspnclass&#;x0", 35) + std::string("\0\x80\xFF\xC3", 4);
  for (int round = 0; round < 300; ++round) {
    // Lengths range from 0 to 2999 bytes.
    std::string markup(random() % 3000, ' ');
    for (char& c : markup) c = alphabet[random() % alphabet.size()];
    queryEverything(markup);
  }
  // Every cut of a real page, as a body broken off mid-transfer would give.
  const std::string page = testsupport::telegramFixture("channel-verified-durov.html");
  // An empty fixture would make the loop below run zero times and pass, so a missing file fails
  // here instead.
  ASSERT_FALSE(page.empty());
  // A step of 97 bytes, starting from the empty prefix, ends cuts mid-tag, mid-attribute and
  // mid-reference without parsing every length.
  for (size_t length = 0; length < page.size(); length += 97) queryEverything(page.substr(0, length));
}

}  // namespace
}  // namespace platform::web
