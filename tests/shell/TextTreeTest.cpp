/*
 * Checks the plain-text rendering of the fixture window and the lookup that turns a name into a
 * tap event. printTree runs on the current document() and its output is searched one expected line
 * at a time, so each line's exact text is pinned without fixing the order of unrelated lines. Taps
 * go through the fixture and change the document that the next printTree reads.
 */
#include <gtest/gtest.h>

#include "shell/window/TapTarget.h"
#include "shell/window/TextTreePrinter.h"
#include "tests/shell/support/ShellFixture.h"

namespace shelltest {
namespace {

using TextTreeTest = FixtureSessionTest;

TEST_F(TextTreeTest, PrintsWhatIsShownOneViewALine) {
  const std::string text = shell::printTree(document());
  for (const char* line : {
           "version 1\n",
           "window (0,0 390x844)\n",
           "  view <TabBarController> (0,0 390x844)\n",
           "    view <NavigationController depth 1> (0,0 390x761)\n",
           "      view <ControlsScreen> (0,0 390x761)\n",
           "        label#titleLabel \"Controls\" (20,50 350x30)\n",
           "        button#disabledButton \"Disabled\" disabled (110,130 100x36)\n",
           "        view#hiddenBox",
           "        textField#nameField \"\" placeholder \"Name\" (20,175 200x36)\n",
           "        switch#toggle off (230,215 51x31)\n",
           "        image#symbolImage symbol:link (300,215 24x24)\n",
           "        table#tableView rows 200 (0,320 390x441)\n",
           "          tableCell row 0.0 (0,0 390x44)\n",
           "    tabBar#tabBar [Controls* | Other] (0,761 390x83)\n",
       }) {
    // hiddenBox is the one entry checked for absence: the document keeps hidden views, as
    // TreeDocumentTest shows, but the printed tree drops them.
    if (std::string(line) == "        view#hiddenBox") {
      EXPECT_EQ(text.find(line), std::string::npos) << "hidden views are left out\n" << text;
    } else {
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
  }
  // The hand-offs section appears only once something has been handed off, so before the first
  // open it is missing entirely.
  EXPECT_EQ(text.find("hand-offs"), std::string::npos);

  // openButton records one hand-off and alertButton presents the alert; both must apply before the
  // second print.
  ASSERT_TRUE(tap("openButton").applied());
  ASSERT_TRUE(tap("alertButton").applied());
  const std::string withAlert = shell::printTree(document());
  EXPECT_NE(withAlert.find("alert <AlertController overFullScreen> \"Error\" \"Something went wrong\" [Ok]"), std::string::npos)
      << withAlert;
  EXPECT_NE(withAlert.find("hand-offs\n  open tg://resolve?domain=wrenfold\n"), std::string::npos) << withAlert;
}

TEST_F(TextTreeTest, FindsTapTargetsByOutletLabelTabOrButton) {
  const json::Value doc = document();
  // The tab bar's id comes from the fixture because a tab event targets the bar itself plus an
  // item index.
  const std::string tabBar = std::to_string(fixture_->tabs->tabBar()->viewId());
  struct Case {
    const char* name;
    std::string event;  // empty: nothing to tap
  };
  // A target is reached by its outlet identifier, a button's title or a label's text. "Controls"
  // is both the title label's text and the first tab's title, and the label wins. "Other" reaches
  // only the second tab, as index 1. The hidden button is found under neither of its names.
  const std::vector<Case> cases = {
      {"pushButton", R"({"type":"tap","view":)" + std::to_string(idOf(doc, "pushButton")) + "}"},
      {"Push", R"({"type":"tap","view":)" + std::to_string(idOf(doc, "pushButton")) + "}"},
      {"Controls", R"({"type":"tap","view":)" + std::to_string(idOf(doc, "titleLabel")) + "}"},
      {"Other", R"({"type":"tab","view":)" + tabBar + R"(,"index":1})"},
      {"hiddenButton", ""},
      {"Hidden", ""},
      {"no such thing", ""},
  };
  for (const Case& c : cases) {
    const auto event = shell::tapEventNamed(doc, c.name);
    // A missing event is compared as the empty string, so one table holds both outcomes.
    EXPECT_EQ(event ? toJson(*event) : "", c.event) << c.name;
  }

  ASSERT_TRUE(tap("alertButton").applied());
  const json::Value withAlert = document();
  // Once the alert shows, views beneath it stop being targets and its title is not tappable, while
  // its action "Ok" becomes an alertAction carrying that action's index.
  EXPECT_FALSE(shell::tapEventNamed(withAlert, "pushButton")) << "covered by the alert";
  EXPECT_FALSE(shell::tapEventNamed(withAlert, "Error")) << "an alert's title is no button";
  const auto ok = shell::tapEventNamed(withAlert, "Ok");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok->findString("type"), "alertAction");
  EXPECT_EQ(ok->find("index")->exactInt64(), 0);
}

}  // namespace
}  // namespace shelltest
