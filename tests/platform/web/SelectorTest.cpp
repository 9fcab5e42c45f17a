/*
 * Tests Selector parsing and HtmlDocument::select against one fixed page. The first test checks
 * which elements each supported form picks, comparing results as space-joined id lists: type,
 * class, id, attribute presence and equality, descendant and child combinators, and comma lists.
 * The second checks that syntax outside this subset is rejected with an error quoting the selector
 * text.
 */
#include "platform/web/Selector.h"

#include <gtest/gtest.h>

#include "platform/web/HtmlDocument.h"

namespace platform::web {
namespace {

// Every element has an id so that results read as id lists. The nested div has a doubled space in
// its class list, and the paragraph shares its class with two divs, to test class splitting and
// type filtering.
constexpr const char* kPage = R"(<!DOCTYPE html>
<html><body>
<div id="page" class="tgme_page wide">
  <div id="title" class="tgme_page_title" dir="auto"><span id="name">Pavel Durov</span><i id="mark" class="verified-icon"> ✔</i></div>
  <div id="extra1" class="tgme_page_extra">1 000 members</div>
  <p id="para" class="tgme_page_extra">not a div</p>
  <section id="sec"><div id="nested" class="big  tgme_page_extra"><b id="bold">deep</b></div></section>
  <img id="photo" class="tgme_page_photo_image" data-x="1">
  <img id="photo2" class="tgme_page_photo_image" src="https://cdn/a.jpg">
  <a id="link" href="tg://resolve?domain=durov" lang="en">open</a>
  <x-custom id="custom" class="c">custom</x-custom>
</div>
</body></html>)";

// The ids of the selected elements, in selection order.
std::string ids(const Selection& selection) {
  std::string out;
  // Ids are separated by single spaces, so an empty selection yields "".
  for (size_t i = 0; i < selection.size(); ++i) {
    if (i > 0) out += ' ';
    out += selection.at(i).attribute("id");
  }
  return out;
}

TEST(SelectorTest, SelectsTheMatchingElementsInDocumentOrder) {
  const Result<HtmlDocument, MarkupBreach> document = HtmlDocument::parse(kPage);
  ASSERT_TRUE(document.ok()) << document.error();
  struct Case {
    const char* selector;
    const char* ids;
  };
  // The cases show that tag and attribute names match regardless of case, while class names and
  // attribute values match exactly. A comma list returns matches in document order with no element
  // twice: "i, span" gives name then mark.
  const Case cases[] = {
      {"div.tgme_page_title", "title"},
      {".tgme_page_extra", "extra1 para nested"},
      {"div.tgme_page_extra", "extra1 nested"},
      {"div.tgme_page_extra.big", "nested"},
      {".tgme_page", "page"},
      {"p.TGME_PAGE_EXTRA", ""},
      {"#para", "para"},
      {"DIV#title > SPAN", "name"},
      {"#page > div", "title extra1"},
      {"#page div", "title extra1 nested"},
      {"section b", "bold"},
      {"section > b", ""},
      {"html body > div > div > span", "name"},
      {"img[src]", "photo2"},
      {"img.tgme_page_photo_image", "photo photo2"},
      {"[data-x=\"1\"]", "photo"},
      {"a[href='tg://resolve?domain=durov']", "link"},
      {"[LANG=en]", "link"},
      {"[lang=EN]", ""},
      {"x-custom", "custom"},
      {"*.c", "custom"},
      {"span, i, b", "name mark bold"},
      {"i, span", "name mark"},
      {"div.tgme_page_title, #title", "title"},
      {"  #title  >  span  ", "name"},
      {"#title#name", ""},
      {"table", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    const Result<Selection> selection = document.value().select(c.selector);
    ASSERT_TRUE(selection.ok()) << selection.error();
    EXPECT_EQ(ids(selection.value()), c.ids);
  }
}

TEST(SelectorTest, RefusesSyntaxOutsideTheSubsetWithAClearError) {
  // Rejected forms include pseudo-classes, sibling combinators, dangling commas or combinators,
  // prefix attribute operators, unclosed brackets or quotes, names beginning with a digit,
  // escapes, namespaces, and an unquoted value that starts with a digit ("[x=1]").
  const char* rejected[] = {
      "",       "   ",       "div:hover", "a + b",         "a ~ b",        "div,",         ",div",
      "div >",  "> div",     "a > > b",   "[href^=tg]",    "[href",        "[href='x",     "[1a]",
      "#1a",    ".",         ".-1",       "a::before",     "div\\:x",      "*|div",        "div..x",
      "[x=\"a\\\"b\"]", "div (x)", "#",   "[x=1]",
  };
  for (const char* text : rejected) {
    SCOPED_TRACE(text);
    const Result<Selector> selector = Selector::parse(text);
    EXPECT_FALSE(selector.ok());
    EXPECT_NE(selector.error().find("selector \""), std::string::npos) << selector.error();
  }
  // Offsets count from 0, so the ':' in "div:hover" is at offset 3.
  EXPECT_EQ(Selector::parse("div:hover").error(), "selector \"div:hover\": unsupported ':' at offset 3");
  EXPECT_EQ(Selector::parse("div >").error(), "selector \"div >\": unexpected end");

  const Result<HtmlDocument, MarkupBreach> document = HtmlDocument::parse(kPage);
  // select refuses syntax outside the subset just as Selector::parse does.
  EXPECT_FALSE(document.value().select("a + b").ok());
}

}  // namespace
}  // namespace platform::web
