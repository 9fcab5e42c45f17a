/*
 * Tests the incremental form of the published window document. flattenTree turns a document into
 * views keyed by id, changeMessage compares two flattened forms into a message naming the changed
 * members and views, and applyChanges rebuilds the next document from the one before. One test
 * drives a whole fixture session and checks that replaying each published change message in order,
 * starting from the first document, reproduces each published document. The others check a small
 * hand-made pair and the messages that applyChanges must refuse.
 */
#include "shell/window/TreeChanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/shell/support/ShellFixture.h"

namespace shelltest {
namespace {

// Parses text the test expects to be valid JSON and reports the text itself when it is not.
json::Value parsed(const std::string& text) {
  auto result = json::parse(text);
  EXPECT_TRUE(result.ok()) << text;
  return result.value();
}

// Builds an event such as {"type":"tap","view":12}; more must start with a comma because it is
// spliced in just before the closing brace.
std::string viewEvent(const char* type, int64_t view, const std::string& more = "") {
  return std::string(R"({"type":")") + type + R"(","view":)" + std::to_string(view) + more + "}";
}

// Returns the id of the first node whose kind matches, or 0 when none does, so a step aimed at a
// view that is not shown sends view 0 rather than failing here.
int64_t kindId(const json::Value& document, std::string_view kind) {
  const json::Value* node = findNode(*document.find("tree"), [&](const json::Value& n) {
    const std::string* k = n.findString("kind");
    return k && *k == kind;
  });
  return node ? node->find("id")->exactInt64().value_or(0) : 0;
}

// Every tree the session publishes, as the server's threads get them.
class TreeChangesTest : public FixtureSessionTest {
 public:
  // first_ is read before subscribing, so it is the document the first published change is based
  // on; each later publish lands in published_ through the subscription.
  void SetUp() override {
    FixtureSessionTest::SetUp();
    first_ = parsed(*session_->latestJson());
    subscription_ = channel_.subscribe([this](const shell::PublishedTree& tree) { published_.push_back(tree); });
  }
  // The subscription is dropped first so its callback stops appending to published_ before that
  // vector is cleared and the session is torn down.
  void TearDown() override {
    subscription_.reset();
    published_.clear();
    FixtureSessionTest::TearDown();
  }

  json::Value first_;
  std::vector<shell::PublishedTree> published_;
  shell::TreeChannel::Subscription subscription_;
};

// A session that pushes and pops screens, presents alerts and sheets, switches tabs, types,
// focuses and unfocuses, scrolls a table (its cells going to other rows) and selects rows:
// each change message, applied to the document before it, gives the whole document of its
// version, from the first document on.
TEST_F(TreeChangesTest, EveryChangeOfASessionRebuildsTheWholeDocument) {
  // Each step reads the current document, since alert, tab bar and table cell ids exist only while
  // they are shown. The scrolls move the table to offset 900, fling it from 2000 to rest at 2600,
  // then return to the top, so cells are reused for other rows. The second alertAction, index 1,
  // picks the action sheet's Second entry.
  const std::vector<std::function<std::string(const json::Value&)>> script = {
      [](const json::Value& d) { return viewEvent("tap", idOf(d, "pushButton")); },
      [](const json::Value& d) { return viewEvent("tap", idOf(d, "backButton")); },
      [](const json::Value& d) { return viewEvent("tap", idOf(d, "alertButton")); },
      [](const json::Value& d) { return viewEvent("alertAction", kindId(d, "alert"), R"(,"index":0)"); },
      [](const json::Value& d) { return viewEvent("tab", kindId(d, "tabBar"), R"(,"index":1)"); },
      [](const json::Value& d) { return viewEvent("tab", kindId(d, "tabBar"), R"(,"index":0)"); },
      [](const json::Value& d) { return viewEvent("type", idOf(d, "nameField"), R"(,"text":"Wren")"); },
      [](const json::Value& d) { return viewEvent("return", idOf(d, "nameField")); },
      [](const json::Value& d) { return viewEvent("tap", idOf(d, "toggle")); },
      [](const json::Value& d) { return viewEvent("scroll", idOf(d, "tableView"), R"(,"offset":[0,900])"); },
      [](const json::Value& d) { return viewEvent("scroll", idOf(d, "tableView"), R"(,"offset":[0,2000],"decelerate":true,"restOffset":[0,2600])"); },
      [](const json::Value& d) { return viewEvent("scroll", idOf(d, "tableView"), R"(,"offset":[0,0])"); },
      [](const json::Value& d) { return viewEvent("tap", kindId(d, "tableCell")); },
      [](const json::Value& d) { return viewEvent("tap", idOf(d, "sheetButton")); },
      [](const json::Value& d) { return viewEvent("alertAction", kindId(d, "alert"), R"(,"index":1)"); },
      [](const json::Value& d) { return viewEvent("tap", idOf(d, "openButton")); },
      [](const json::Value& d) { return viewEvent("tap", idOf(d, "pushButton")); },
      [](const json::Value& d) { return viewEvent("tab", kindId(d, "tabBar"), R"(,"index":1)"); },
  };
  for (const auto& step : script) {
    const shell::EventOutcome outcome = send(step(document()));
    EXPECT_TRUE(outcome.applied()) << outcome.message;
  }
  // Every applied step publishes at least once, so there are at least as many published trees as
  // steps.
  ASSERT_GE(published_.size(), script.size());

  // held starts at the document read in SetUp and is replaced by each rebuilt one, so every
  // message is applied to the version it names as its base.
  json::Value held = first_;
  size_t changeBytes = 0, documentBytes = 0;
  for (const shell::PublishedTree& tree : published_) {
    SCOPED_TRACE("version " + std::to_string(tree.version));
    ASSERT_TRUE(tree.changes);
    const json::Value changes = parsed(*tree.changes);
    // Each message moves exactly one version, so base 4 must come with version 5.
    EXPECT_EQ(*changes.find("base")->exactInt64() + 1, static_cast<int64_t>(tree.version));
    changeBytes += tree.changes->size();
    documentBytes += tree.json->size();
    auto applied = shell::applyChanges(held, changes);
    ASSERT_TRUE(applied);
    const json::Value whole = parsed(*tree.json);
    EXPECT_TRUE(*applied == whole) << toJson(*applied) << "\n" << *tree.json;
    held = *applied;
  }
  // Changes name only what changed: over the session, far less than the whole documents.
  EXPECT_LT(changeBytes * 2, documentBytes);
}

TEST(TreeChanges, NamesWhatChangedAppearedAndWent) {
  const auto before = parsed(
      R"({"version":3,"focusedView":5,"screens":[1],"tree":{"id":1,"kind":"window","subviews":[
           {"id":2,"kind":"view","subviews":[{"id":5,"kind":"label","text":"a"}]},
           {"id":3,"kind":"label","text":"b"}]}})");
  const auto after = parsed(
      R"({"version":4,"screens":[1,9],"handOffCount":1,"tree":{"id":1,"kind":"window","subviews":[
           {"id":3,"kind":"label","text":"b"},
           {"id":2,"kind":"view","subviews":[{"id":6,"kind":"label","text":"c"}]}]}})");
  // members holds only top-level fields that are new or differ, here screens and handOffCount;
  // version and tree are not among them, and focusedView, absent from after, is listed under
  // removedMembers.
  const auto message = parsed(shell::changeMessage(*shell::flattenTree(before), *shell::flattenTree(after), 3, 4));
  EXPECT_EQ(*message.findString("type"), "changes");
  EXPECT_EQ(message.find("base")->exactInt64(), 3);
  EXPECT_EQ(message.find("version")->exactInt64(), 4);
  EXPECT_EQ(toJson(*message.find("members")), R"({"handOffCount":1,"screens":[1,9]})");
  EXPECT_EQ(toJson(*message.find("removedMembers")), R"(["focusedView"])");
  EXPECT_EQ(toJson(*message.find("removedViews")), "[5]");
  // The window (its subviews reordered), view 2 (its subview replaced) and the new label;
  // label 3 is unchanged.
  std::vector<int64_t> named;
  // The ids are sorted before comparing, so the test does not depend on the order in which the
  // message lists views.
  for (const auto& view : *message.find("views")->asArray()) named.push_back(*view.find("id")->exactInt64());
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, (std::vector<int64_t>{1, 2, 6}));
  // No root entry appears here, where the window is view 1 at the top of both trees.
  EXPECT_EQ(message.find("root"), nullptr);

  auto applied = shell::applyChanges(before, message);
  ASSERT_TRUE(applied);
  EXPECT_TRUE(*applied == after) << toJson(*applied);
}

TEST(TreeChanges, RefusesWhatCannotApply) {
  const auto document = parsed(R"({"version":3,"tree":{"id":1,"kind":"window","subviews":[{"id":2,"kind":"view"}]}})");
  struct Case {
    const char* name;
    const char* changes;
  };
  // Each case breaks one rule. They are a base other than the document's version 3, a subview id
  // held by neither the message nor the kept views, and a removed view the kept window still
  // lists. The rest are a view made a subview of its own subview, a message without a views array,
  // and a type other than changes.
  const std::vector<Case> cases = {
      {"another base", R"({"type":"changes","base":2,"version":3,"members":{},"removedMembers":[],"views":[],"removedViews":[]})"},
      {"a subview nobody holds",
       R"({"type":"changes","base":3,"version":4,"members":{},"removedMembers":[],"views":[{"id":1,"kind":"window","subviews":[7]}],"removedViews":[]})"},
      {"a removed view still named",
       R"({"type":"changes","base":3,"version":4,"members":{},"removedMembers":[],"views":[],"removedViews":[2]})"},
      {"views naming each other",
       R"({"type":"changes","base":3,"version":4,"members":{},"removedMembers":[],"views":[{"id":2,"kind":"view","subviews":[1]}],"removedViews":[]})"},
      {"no views", R"({"type":"changes","base":3,"version":4,"members":{},"removedMembers":[],"removedViews":[]})"},
      {"another type", R"({"type":"document","base":3,"version":4,"members":{},"removedMembers":[],"views":[],"removedViews":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refusal shows as an empty result.
    EXPECT_FALSE(shell::applyChanges(document, parsed(c.changes)));
  }
  // A document whose views share an id can only be sent whole.
  EXPECT_FALSE(shell::flattenTree(
      parsed(R"({"tree":{"id":1,"kind":"window","subviews":[{"id":2,"kind":"view"},{"id":2,"kind":"view"}]}})")));
}

}  // namespace
}  // namespace shelltest
