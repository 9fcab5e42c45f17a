/*
 * These tests check the session's event applier. Events are sent as JSON through
 * FixtureSessionTest, and the document the session publishes is read back to see what each one
 * did. The helpers build event text and find view ids in that document: by outlet, by table row,
 * or by node kind for tab bars, alerts, pickers and players, which have no outlet. The table of
 * refused events sets up a fresh session for every case and checks three things: the status, a
 * non-empty reason, and that neither the published version nor the tree moved. Each remaining test
 * drives one kind of interaction through several events and checks the tree after each.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "tests/shell/support/ShellFixture.h"

namespace shelltest {
namespace {

// `more` must begin with a comma. viewEvent("tap", 7, R"(,"x":1)") gives
// {"type":"tap","view":7,"x":1}.
std::string viewEvent(const char* type, int64_t view, const std::string& more = "") {
  return std::string(R"({"type":")") + type + R"(","view":)" + std::to_string(view) + more + "}";
}

// The id of the table cell showing `row`, or 0.
int64_t cellId(const json::Value& document, int64_t row) {
  // The node matched is the first one whose indexPath has a second element equal to `row`. A path
  // shorter than two elements is not checked for.
  const json::Value* cell = findNode(*document.find("tree"), [&](const json::Value& node) {
    const json::Value* path = node.find("indexPath");
    return path && path->asArray() && (*path->asArray())[1].exactInt64() == row;
  });
  // value_or(0) also yields 0 when the id is not an exact whole number, so 0 always means "not
  // found".
  return cell ? cell->find("id")->exactInt64().value_or(0) : 0;
}

// The id of the first node of that kind, or 0. This is how tests reach tab bars, alerts, sheets,
// pickers and players, which the document names by kind only.
int64_t kindId(const json::Value& document, std::string_view kind) {
  const json::Value* node = findNode(*document.find("tree"), [&](const json::Value& n) {
    const std::string* k = n.findString("kind");
    return k && *k == kind;
  });
  return node ? node->find("id")->exactInt64().value_or(0) : 0;
}

// The id of a view in the key window, shown or not (hidden views' insides are not in the tree).
int64_t liveId(std::string_view identifier) {
  // The live window is asked instead of the document. A hidden view's id does not appear in the
  // tree, so this is the only way to aim a tap at hiddenButton.
  auto view = platform::ui::Application::shared().keyWindow()->findView(identifier);
  return view ? static_cast<int64_t>(view->viewId()) : 0;
}

using EventApplierTest = FixtureSessionTest;

TEST_F(EventApplierTest, RefusedEventsAnswerWhyAndChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(EventApplierTest&)> before;  // may be empty
    std::function<std::string(const json::Value&)> event;
    int status;
  };
  // `fixed` ignores the document and sends the text as written. `on` aims the event at a named
  // outlet's id in the document snapshot taken before the send.
  auto fixed = [](std::string text) { return [text](const json::Value&) { return text; }; };
  auto on = [](const char* type, const char* outlet, std::string more = "") {
    return [=](const json::Value& d) { return viewEvent(type, idOf(d, outlet), more); };
  };
  auto showAlert = [](EventApplierTest& test) { ASSERT_TRUE(test.tap("alertButton").applied()); };
  // The statuses follow the cases. Malformed or wrongly typed members get 400, an unknown view or
  // upload 404, a view that cannot take the event right now 409, an event of the wrong kind for
  // its view 422, and a body of 300 × 1024 = 307200 letters 413.
  const std::vector<Case> cases = {
      {"not JSON", {}, fixed("tap pushButton"), 400},
      {"not an object", {}, fixed("[1,2]"), 400},
      {"no type", {}, fixed("{}"), 400},
      {"unknown type", {}, fixed(R"({"type":"fly"})"), 400},
      {"no view", {}, fixed(R"({"type":"tap"})"), 400},
      {"view as text", {}, fixed(R"({"type":"tap","view":"pushButton"})"), 400},
      {"view zero", {}, fixed(R"({"type":"tap","view":0})"), 400},
      {"negative view", {}, fixed(R"({"type":"tap","view":-3})"), 400},
      {"fractional view", {}, fixed(R"({"type":"tap","view":1.5})"), 400},
      {"unknown member", {}, on("tap", "pushButton", R"(,"x":1)"), 400},
      {"no such view", {}, fixed(R"({"type":"tap","view":987654321})"), 404},
      {"hidden button", {}, [](const json::Value&) { return viewEvent("tap", liveId("hiddenButton")); }, 409},
      {"disabled button", {}, on("tap", "disabledButton"), 409},
      {"inside a view taking no touches", {}, on("tap", "deafButton"), 409},
      {"nothing takes the tap", {}, on("tap", "titleLabel"), 409},
      {"under an alert", showAlert, on("tap", "pushButton"), 409},
      {"typing without text", {}, on("type", "nameField"), 400},
      {"typing a number", {}, on("type", "nameField", R"(,"text":5)"), 400},
      {"typing into a label", {}, on("type", "titleLabel", R"(,"text":"x")"), 422},
      {"return on a label", {}, on("return", "titleLabel"), 422},
      {"return without focus", {}, on("return", "nameField"), 409},
      {"scrolling a button", {}, on("scroll", "pushButton", R"(,"offset":[0,10])"), 422},
      {"offset of one number", {}, on("scroll", "tableView", R"(,"offset":[10])"), 400},
      {"offset of texts", {}, on("scroll", "tableView", R"(,"offset":["0","1"])"), 400},
      {"rest offset without deceleration", {}, on("scroll", "tableView", R"(,"offset":[0,1],"restOffset":[0,2])"), 400},
      {"decelerate as text", {}, on("scroll", "tableView", R"(,"offset":[0,1],"decelerate":"yes")"), 400},
      {"tab on a label", {}, on("tab", "titleLabel", R"(,"index":0)"), 422},
      {"tab out of range", {}, [](const json::Value& d) { return viewEvent("tab", kindId(d, "tabBar"), R"(,"index":2)"); }, 422},
      {"tab without index", {}, [](const json::Value& d) { return viewEvent("tab", kindId(d, "tabBar")); }, 400},
      {"alert button outside an alert", {}, on("alertAction", "pushButton", R"(,"index":0)"), 422},
      {"alert button out of range", showAlert,
       [](const json::Value& d) { return viewEvent("alertAction", kindId(d, "alert"), R"(,"index":1)"); }, 422},
      {"share outside a share sheet", {}, on("share", "pushButton", R"(,"completed":true)"), 422},
      {"lifecycle with a view", {}, on("becomeActive", "pushButton"), 400},
      {"pick outside a picker", {}, on("pick", "pushButton", R"(,"uploads":["0"])"), 422},
      {"pick naming no upload", {}, on("pick", "pushButton", R"(,"uploads":[])"), 400},
      {"pick naming an unknown upload", {}, on("pick", "pushButton", R"(,"uploads":["7"])"), 404},
      {"pick naming an upload by number", {}, on("pick", "pushButton", R"(,"uploads":[0])"), 400},
      {"two files for the photo library", [](EventApplierTest& t) { ASSERT_TRUE(t.tap("pickButton").applied()); },
       [](const json::Value& d) { return viewEvent("pick", kindId(d, "imagePicker"), R"(,"uploads":["0","1"])"); }, 422},
      {"cancel outside a picker", {}, on("cancelPick", "pushButton"), 422},
      {"close outside a player", {}, on("closePlayer", "pushButton"), 422},
      {"too large", {}, fixed(R"({"type":"type","view":1,"text":")" + std::string(300 * 1024, 'a') + "\"}"), 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // TearDown and SetUp are run by hand so each case starts from a new session. Without them, an
    // alert shown by one case's `before` step would still cover the buttons in the next case.
    TearDown();
    SetUp();
    if (c.before) c.before(*this);
    const json::Value before = document();
    // The version is read before the send, and a refused event must leave it unchanged: nothing
    // may be republished.
    const uint64_t version = session_->publish();
    const shell::EventOutcome outcome = send(c.event(before));
    EXPECT_EQ(outcome.status, c.status) << outcome.message;
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_EQ(session_->publish(), version);
    // The trees are compared as serialized text, so any changed member fails the case, not only
    // the ones the event targeted.
    EXPECT_EQ(toJson(*document().find("tree")), toJson(*before.find("tree")));
  }
}

TEST_F(EventApplierTest, TapsPushPresentAndOpen) {
  ASSERT_TRUE(tap("pushButton").applied());
  json::Value now = document();
  EXPECT_EQ(shownText(now, "pushedLabel"), "Pushed");
  const json::Value* stack = findNode(*now.find("tree"), [](const json::Value& n) {
    const json::Value* screen = n.find("screen");
    return screen && *screen->findString("kind") == "navigation";
  });
  ASSERT_TRUE(stack);
  // Depth 2 is the root screen plus the pushed one. Back then removes pushedLabel from the tree.
  EXPECT_EQ(stack->find("screen")->find("depth")->exactInt64(), 2);
  ASSERT_TRUE(tap("backButton").applied());
  EXPECT_EQ(outlet(document(), "pushedLabel"), nullptr);

  ASSERT_TRUE(tap("alertButton").applied());
  now = document();
  const json::Value* alert = findNode(*now.find("tree"), [](const json::Value& n) { return *n.findString("kind") == "alert"; });
  ASSERT_TRUE(alert);
  EXPECT_EQ(*alert->findString("title"), "Error");
  // Index 0 is the alert's only action in this fixture. The alert case in the table shows that
  // index 1 is refused with 422.
  ASSERT_TRUE(send(viewEvent("alertAction", alert->find("id")->exactInt64().value(), R"(,"index":0)")).applied());
  now = document();
  EXPECT_EQ(kindId(now, "alert"), 0);
  EXPECT_EQ(shownText(now, "titleLabel"), "Alert closed");

  ASSERT_TRUE(tap("sheetButton").applied());
  // The sheet's second action is index 1, and it sets the title to "Second".
  ASSERT_TRUE(send(viewEvent("alertAction", kindId(document(), "alert"), R"(,"index":1)")).applied());
  EXPECT_EQ(shownText(document(), "titleLabel"), "Second");

  ASSERT_TRUE(tap("openButton").applied());
  // Opening records exactly one hand-off with the address, which the test reads back from the
  // shared Application.
  ASSERT_EQ(platform::ui::Application::shared().handOffs().size(), 1u);
  EXPECT_EQ(platform::ui::Application::shared().handOffs()[0].address, "tg://resolve?domain=wrenfold");

  ASSERT_TRUE(tap("toggle").applied());
  EXPECT_EQ(outlet(document(), "toggle")->find("on")->asBool(), true);
}

TEST_F(EventApplierTest, TypingReturnAndFocus) {
  const int64_t field = idOf(document(), "nameField");
  ASSERT_TRUE(send(viewEvent("type", field, R"(,"text":"Gr\u00fc\u00dfe \"quoted\"")")).applied());
  json::Value now = document();
  EXPECT_EQ(shownText(now, "echoLabel"), "Gr\xC3\xBC\xC3\x9F" "e \"quoted\"");
  EXPECT_EQ(*outlet(now, "nameField")->findString("text"), "Gr\xC3\xBC\xC3\x9F" "e \"quoted\"");
  // Typing gives the field focus. Return counts once and then clears it, which is why "return
  // without focus" in the table is a 409.
  EXPECT_EQ(now.find("focusedView")->exactInt64(), field);

  ASSERT_TRUE(send(viewEvent("return", field)).applied());
  now = document();
  EXPECT_EQ(shownText(now, "returnLabel"), "Returns 1");
  EXPECT_TRUE(now.find("focusedView")->isNull());
}

TEST_F(EventApplierTest, ScrollingAndRowTaps) {
  const int64_t table = idOf(document(), "tableView");
  ASSERT_TRUE(send(viewEvent("scroll", table, R"(,"offset":[0,440],"decelerate":false)")).applied());
  json::Value now = document();
  // Without deceleration the offset is taken as given. At 440 points row 0 has scrolled out, so it
  // has no cell, while row 10 has one.
  EXPECT_EQ(toJson(*outlet(now, "tableView")->find("contentOffset")), "[0,440]");
  EXPECT_EQ(cellId(now, 0), 0) << "row 0 has left the screen";
  ASSERT_NE(cellId(now, 10), 0);

  ASSERT_TRUE(send(viewEvent("scroll", table, R"(,"offset":[0,100],"decelerate":true,"restOffset":[0,880])")).applied());
  now = document();
  // With deceleration the view comes to rest at restOffset (880), not at the offset sent (100).
  EXPECT_EQ(toJson(*outlet(now, "tableView")->find("contentOffset")), "[0,880]");

  ASSERT_TRUE(send(viewEvent("scroll", table, R"(,"offset":[0,-500])")).applied());
  // A negative offset is clamped to zero, and a zero offset leaves contentOffset out of the view's
  // node entirely.
  EXPECT_EQ(outlet(document(), "tableView")->find("contentOffset"), nullptr) << "clamped back to the top";

  // The cell is looked up after scrolling back to the top, where row 3 has a cell again.
  ASSERT_TRUE(send(viewEvent("tap", cellId(document(), 3))).applied());
  EXPECT_EQ(shownText(document(), "selectedLabel"), "Selected 3");
}

TEST_F(EventApplierTest, TabsKeepEachStack) {
  ASSERT_TRUE(tap("pushButton").applied());
  const int64_t bar = kindId(document(), "tabBar");
  ASSERT_TRUE(send(viewEvent("tab", bar, R"(,"index":1)")).applied());
  json::Value now = document();
  EXPECT_EQ(shownText(now, "otherLabel"), "Other");
  EXPECT_EQ(outlet(now, "pushedLabel"), nullptr);
  // Returning to tab 0 shows the pushed screen again, so each tab keeps its own navigation stack.
  ASSERT_TRUE(send(viewEvent("tab", bar, R"(,"index":0)")).applied());
  EXPECT_EQ(shownText(document(), "pushedLabel"), "Pushed");
}

TEST_F(EventApplierTest, ShareSheetAndLifecycle) {
  ASSERT_TRUE(tap("shareButton").applied());
  const int64_t sheet = kindId(document(), "shareSheet");
  ASSERT_NE(sheet, 0);
  ASSERT_TRUE(send(viewEvent("share", sheet, R"(,"completed":true)")).applied());
  json::Value now = document();
  EXPECT_EQ(kindId(now, "shareSheet"), 0);
  EXPECT_EQ(shownText(now, "titleLabel"), "Shared");

  // Lifecycle events take no view. The table shows that adding one is a 400.
  ASSERT_TRUE(send(R"({"type":"resignActive"})").applied());
  EXPECT_EQ(*document().find("application")->findString("state"), "inactive");
  ASSERT_TRUE(send(R"({"type":"becomeActive"})").applied());
  EXPECT_EQ(*document().find("application")->findString("state"), "active");
}

TEST_F(EventApplierTest, PickersTakeUploadedFilesAndThePlayerCloses) {
  ASSERT_TRUE(tap("pickButton").applied());
  json::Value now = document();
  const json::Value* picker = findNode(*now.find("tree"), [](const json::Value& n) { return *n.findString("kind") == "imagePicker"; });
  ASSERT_TRUE(picker);
  // The photo picker opened by pickButton offers movies only. That is why two uploads for it are a
  // 422 in the table, while the files picker below takes two.
  EXPECT_EQ(toJson(*picker->find("mediaTypes")), R"(["public.movie"])");
  // Upload "0" is the file named clip.mp4. The pick closes the picker and puts the name in the
  // title.
  ASSERT_TRUE(send(viewEvent("pick", kindId(now, "imagePicker"), R"(,"uploads":["0"])")).applied());
  now = document();
  EXPECT_EQ(shownText(now, "titleLabel"), "Picked clip.mp4");
  EXPECT_EQ(kindId(now, "imagePicker"), 0);

  ASSERT_TRUE(tap("pickButton").applied());
  ASSERT_TRUE(send(viewEvent("cancelPick", kindId(document(), "imagePicker"))).applied());
  EXPECT_EQ(shownText(document(), "titleLabel"), "Pick cancelled");

  ASSERT_TRUE(tap("filesButton").applied());
  ASSERT_TRUE(send(viewEvent("pick", kindId(document(), "documentPicker"), R"(,"uploads":["0","1"])")).applied());
  now = document();
  EXPECT_EQ(shownText(now, "titleLabel"), "Files clip.mp4 other.mp4");
  EXPECT_EQ(kindId(now, "documentPicker"), 0);

  ASSERT_TRUE(tap("playButton").applied());
  now = document();
  const json::Value* player = findNode(*now.find("tree"), [](const json::Value& n) { return *n.findString("kind") == "player"; });
  ASSERT_TRUE(player);
  EXPECT_EQ(player->find("playing")->asBool(), true);
  EXPECT_EQ(*player->findString("fileName"), "shared-note.txt");
  EXPECT_EQ(player->find("file"), nullptr) << "no local path leaves the process";
  // The first six characters of fileUrl are dropped, and the rest is the key under which files_
  // serves the file. The served path must be the fixture's shared file.
  const auto served = files_->find(player->findString("fileUrl")->substr(6));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->path, sharedFile_);
  // Closing the player removes its node, leaving no player kind in the tree.
  ASSERT_TRUE(send(viewEvent("closePlayer", player->find("id")->exactInt64().value())).applied());
  EXPECT_EQ(kindId(document(), "player"), 0);
}

}  // namespace
}  // namespace shelltest
