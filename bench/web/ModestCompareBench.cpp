// The channel details read with MyHTML and Modest's selector engine (Debian's libmodest-dev),
// beside our reading of the same pages with gumbo: time per page, and whether both read the
// same details. Run on the saved preview pages and on hostile pages, where our reading stops
// at the markup budgets and MyHTML, which has none, builds the whole tree.
//
// The MyHTML reading does what ours does: the whole page parsed into a tree (one thread, no
// parse in the background), the four selections made with the same selectors, the texts
// gathered with blanks collapsed as ours gathers them, script and style left out.
#include <modest/finder/finder.h>
#include <mycss/mycss.h>
#include <mycss/selectors/init.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Services/ChannelInfoFetcher.h"
#include "platform/runtime/ReadFile.h"

namespace {

// Mebibyte used to size the hostile pages below.
constexpr size_t kMiB = 1024 * 1024;

// The defaulted == compares all four fields, so a missing field differs from an empty one, and
// that decides "read the same?".
struct Details {
  std::optional<std::string> title, members, description, imageUrl;
  bool operator==(const Details&) const = default;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Collapses blanks while appending, as the application's text of a selection does.
void appendCollapsed(const char* chars, size_t length, std::string& out, bool& pendingSpace) {
  // A blank is remembered instead of written, so leading blanks (out still empty) are dropped, a
  // run becomes one space, and a trailing run never appears. For example, "  a \n b " gives "a b".
  // pendingSpace carries across calls, so a run split between text nodes still collapses.
  for (size_t i = 0; i < length; ++i) {
    if (isBlank(chars[i])) {
      if (!out.empty()) pendingSpace = true;
    } else {
      if (pendingSpace) out += ' ';
      pendingSpace = false;
      out += chars[i];
    }
  }
}

void appendText(myhtml_tree_node_t* element, std::string& out) {
  // Starting with a pending space when out already has text separates the texts of successive
  // selected elements by one space.
  bool pendingSpace = !out.empty();
  // An explicit stack instead of recursion, so deeply nested hostile pages cannot overflow the
  // call stack.
  std::vector<myhtml_tree_node_t*> pending{element};
  while (!pending.empty()) {
    myhtml_tree_node_t* node = pending.back();
    pending.pop_back();
    const myhtml_tag_id_t tag = myhtml_node_tag_id(node);
    if (tag == MyHTML_TAG__TEXT) {
      size_t length = 0;
      const char* text = myhtml_node_text(node, &length);
      if (text) appendCollapsed(text, length, out, pendingSpace);
      continue;
    }
    // A line break counts as a blank, collapsing with the blanks around it.
    if (tag == MyHTML_TAG_BR) {
      if (!out.empty()) pendingSpace = true;
      continue;
    }
    // These nodes and everything under them contribute no text.
    if (tag == MyHTML_TAG_SCRIPT || tag == MyHTML_TAG_STYLE || tag == MyHTML_TAG__COMMENT) continue;
    std::vector<myhtml_tree_node_t*> children;
    for (myhtml_tree_node_t* child = myhtml_node_child(node); child; child = myhtml_node_next(child)) {
      children.push_back(child);
    }
    // Children go on the stack in reverse so the first child is popped first, keeping document
    // order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
}

// One MyHTML parser and one selector engine, reused for every page as a reader would keep them.
class ModestReader {
 public:
  ModestReader() {
    myhtml_ = myhtml_create();
    // Single parse mode with one thread keeps the whole parse on the calling thread, as ours runs.
    myhtml_init(myhtml_, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0);
    tree_ = myhtml_tree_create();
    myhtml_tree_init(tree_, myhtml_);
    mycss_ = mycss_create();
    mycss_init(mycss_);
    entry_ = mycss_entry_create();
    mycss_entry_init(mycss_, entry_);
    finder_ = modest_finder_create_simple();
    // The order of these selectors is the order read() indexes selectors_ by: title, members,
    // description, image.
    for (const char* selector :
         {"div.tgme_page_title", "div.tgme_page_extra", "div.tgme_page_description", "img.tgme_page_photo_image"}) {
      mystatus_t status = 0;
      selectors_.push_back(mycss_selectors_parse(mycss_entry_selectors(entry_), MyENCODING_UTF_8, selector,
                                                 std::char_traits<char>::length(selector), &status));
    }
  }
  // Teardown runs in the reverse order of creation.
  ~ModestReader() {
    modest_finder_destroy(finder_, true);
    mycss_entry_destroy(entry_, true);
    mycss_destroy(mycss_, true);
    myhtml_tree_destroy(tree_);
    myhtml_destroy(myhtml_);
  }
  // Copying is deleted because the class owns raw library handles that the destructor frees, and a
  // copy would free them twice.
  ModestReader(const ModestReader&) = delete;
  ModestReader& operator=(const ModestReader&) = delete;

  // The details of `page`; none when it names no channel, as ours refuses such a page.
  std::optional<Details> read(const std::string& page) {
    // Clearing the reused tree drops the previous page's nodes before parsing the next one.
    myhtml_tree_clean(tree_);
    if (myhtml_parse(tree_, MyENCODING_UTF_8, page.data(), page.size()) != MyHTML_STATUS_OK) return std::nullopt;
    myhtml_tree_node_t* root = myhtml_tree_get_node_html(tree_);
    Details details;
    details.title = selectedText(root, selectors_[0]);
    details.members = selectedText(root, selectors_[1]);
    details.description = selectedText(root, selectors_[2]);
    // firstAttribute returns a string, so imageUrl always holds a value here, empty when no image
    // has a src.
    details.imageUrl = firstAttribute(root, selectors_[3], "src");
    if (!details.title || details.title->empty()) return std::nullopt;
    return details;
  }

 private:
  std::optional<std::string> selectedText(myhtml_tree_node_t* root, mycss_selectors_list_t* selector) {
    myhtml_collection_t* found = nullptr;
    modest_finder_by_selectors_list(finder_, root, selector, &found);
    // No collection gives no value; a collection with no elements gives an empty string instead.
    if (!found) return std::nullopt;
    std::string text;
    for (size_t i = 0; i < found->length; ++i) appendText(found->list[i], text);
    myhtml_collection_destroy(found);
    return text;
  }

  std::string firstAttribute(myhtml_tree_node_t* root, mycss_selectors_list_t* selector, const char* name) {
    myhtml_collection_t* found = nullptr;
    modest_finder_by_selectors_list(finder_, root, selector, &found);
    std::string value;
    // Stops at the first matching element whose attribute has a non-empty value.
    for (size_t i = 0; found && i < found->length && value.empty(); ++i) {
      if (myhtml_tree_attr_t* attribute = myhtml_attribute_by_key(found->list[i], name, std::strlen(name))) {
        size_t length = 0;
        const char* chars = myhtml_attribute_value(attribute, &length);
        if (chars) value.assign(chars, length);
      }
    }
    // The collection is freed only when the finder returned one.
    if (found) myhtml_collection_destroy(found);
    return value;
  }

  myhtml_t* myhtml_ = nullptr;
  myhtml_tree_t* tree_ = nullptr;
  mycss_t* mycss_ = nullptr;
  mycss_entry_t* entry_ = nullptr;
  modest_finder_t* finder_ = nullptr;
  std::vector<mycss_selectors_list_t*> selectors_;
};

std::optional<Details> readOurs(const std::string& page) {
  // A fixed link and index are used; only the extracted fields are compared.
  auto info = wrenfold::extractChannelInfo(page, "https://t.me/channel", 0);
  if (!info) return std::nullopt;
  return Details{info.value().title, info.value().members, info.value().description, info.value().imageUrl};
}

// Appends only whole pieces and never passes `bytes`. For example, "<p>" up to 8 MiB (8 388 608)
// gives 2 796 202 pieces, 8 388 606 bytes.
std::string repeatUpTo(const std::string& piece, size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() + piece.size() <= bytes) out += piece;
  return out;
}

std::string savedPage(const std::string& name) {
  // An unreadable file gives an empty page, which main treats as a fatal error.
  return platform::readFile(std::string(WRENFOLD_FIXTURE_DIR) + "/telegram/" + name).valueOr("");
}

struct Page {
  std::string name;
  std::string html;
  bool saved;
};

std::vector<Page> pages() {
  std::vector<Page> out;
  for (const char* name : {"channel-verified-durov.html", "group-2023.html", "bot-2021.html", "bot-2019.html"}) {
    out.push_back({name, savedPage(name), true});
  }
  // The first saved page is the base for the unclosed-<b> page, so it must stay first in the list
  // above.
  const std::string durov = out.front().html;
  out.push_back({"saved page with its title in 500 unclosed <b>",
                 [&] {
                   std::string page = durov;
                   const size_t at = page.find("<div class=\"tgme_page_title\"");
                   std::string open;
                   for (int i = 0; i < 500; ++i) open += "<b>";
                   // If the title marker is not found, the page is left as it is.
                   return at == std::string::npos ? page : page.insert(at, open);
                 }(),
                 false});
  out.push_back({"8 MiB of <p>", repeatUpTo("<p>", 8 * kMiB), false});
  // The 7 bytes of "<table>" are taken off the budget, so the page stays under 8 MiB.
  out.push_back({"8 MiB of <td> in a table", "<table>" + repeatUpTo("<td>", 8 * kMiB - 7), false});
  out.push_back({"8 MiB of tags with 26 attributes",
                 repeatUpTo("<p a b c d e f g h i j k l m n o p q r s t u v w x y z>", 8 * kMiB), false});
  out.push_back({"8 MiB of text", std::string(8 * kMiB, 'x'), false});
  // Three bytes per tag gives exactly 99 990 tags.
  out.push_back({"99 990 <p>", repeatUpTo("<p>", 99990 * 3), false});
  out.push_back({"3 600 tags with 26 attributes",
                 repeatUpTo("<p a b c d e f g h i j k l m n o p q r s t u v w x y z>", 3600 * 56), false});
  return out;
}

// Mean seconds of `read` over enough rounds to pass a quarter of a second.
double secondsPerRead(const std::function<void()>& read) {
  using Clock = std::chrono::steady_clock;
  // An untimed first call warms caches and allocations before measuring.
  read();
  int rounds = 0;
  const auto start = Clock::now();
  std::chrono::duration<double> spent{};
  // The loop body runs at least once, so rounds is never zero at the division.
  do {
    read();
    ++rounds;
    spent = Clock::now() - start;
  } while (spent.count() < 0.25);
  return spent.count() / rounds;
}

const char* describe(const std::optional<Details>& details) { return details ? "details" : "no details"; }

}  // namespace

int main() {
  ModestReader modest;
  std::printf("%-46s %12s %12s %8s  %s\n", "page", "ours (us)", "MyHTML (us)", "ours/My", "read the same?");
  double savedOurs = 0, savedModest = 0;
  bool allSame = true;
  for (const Page& page : pages()) {
    if (page.html.empty()) {
      std::fprintf(stderr, "cannot read the saved page %s\n", page.name.c_str());
      return 1;
    }
    // Both readings are compared once, before timing, so the timed loops discard their results.
    const auto ours = readOurs(page.html);
    const auto theirs = modest.read(page.html);
    const double oursSeconds = secondsPerRead([&] { (void)readOurs(page.html); });
    const double modestSeconds = secondsPerRead([&] { (void)modest.read(page.html); });
    const bool same = ours == theirs;
    allSame = allSame && same;
    // Only the saved pages count toward the totals; hostile pages are printed but not summed.
    if (page.saved) {
      savedOurs += oursSeconds;
      savedModest += modestSeconds;
    }
    std::printf("%-46s %12.1f %12.1f %8.2f  %s\n", page.name.c_str(), oursSeconds * 1e6, modestSeconds * 1e6,
                oursSeconds / modestSeconds,
                same ? "yes" : (std::string("no: ours ") + describe(ours) + ", MyHTML " + describe(theirs)).c_str());
  }
  std::printf("\nsaved pages: our time / MyHTML's time %.2f; every page read the same: %s\n", savedOurs / savedModest,
              allSame ? "yes" : "no");
  return 0;
}
