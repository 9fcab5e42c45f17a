/*
 * Tests the JSON document the session builds from the fixture window: window, application and
 * screens members, the view tree with screen and tab bar details, hidden views, images, hand-offs
 * and the version. Image and file contents stay out of the document; ServedFiles hands out
 * addresses of the form files/ followed by an id, which find() resolves back to a path or cached
 * bytes. The tests strip that six-character prefix before looking up. treeImageDescription is
 * tested on its own for how it shortens inline data.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/Application.h"
#include "platform/ui/ViewSnapshot.h"
#include "shell/window/TreeDocumentBuilder.h"
#include "tests/shell/support/ShellFixture.h"

namespace shelltest {
namespace {

using TreeDocumentTest = FixtureSessionTest;

TEST_F(TreeDocumentTest, DescribesTheWindowItsScreensAndTheTabBar) {
  const json::Value doc = document();
  EXPECT_EQ(doc.find("version")->exactInt64(), 1);
  // The window is the full 390 by 844 with its safe area insets, and screens lists the single
  // top-level screen, the tab bar controller, by its view's id.
  EXPECT_EQ(toJson(*doc.find("window")), R"({"width":390,"height":844,"safeArea":[47,0,34,0]})");
  EXPECT_EQ(*doc.find("application")->findString("state"), "active");
  EXPECT_EQ(toJson(*doc.find("screens")),
            R"([{"kind":"tabs","title":"","view":)" + std::to_string(fixture_->tabs->view()->viewId()) +
                R"(,"class":"TabBarController"}])");

  const json::Value& tree = *doc.find("tree");
  EXPECT_EQ(*tree.findString("kind"), "window");
  // Items are rendered as their titles with a star on the selected one, so only Controls is
  // selected at start; every item also carries a served image address.
  const json::Value* bar = findNode(tree, [](const json::Value& n) { return *n.findString("kind") == "tabBar"; });
  ASSERT_TRUE(bar);
  std::string items;
  for (const auto& item : *bar->find("items")->asArray()) {
    items += *item.findString("title") + (item.find("selected")->asBool().value() ? "* " : " ");
    EXPECT_NE(item.findString("imageUrl"), nullptr);
  }
  EXPECT_EQ(items, "Controls* Other ");

  const json::Value* controls = findNode(tree, [](const json::Value& n) {
    const json::Value* screen = n.find("screen");
    return screen && *screen->findString("class") == "ControlsScreen";
  });
  ASSERT_TRUE(controls);
  // The Controls screen is the only controller in its navigation stack, so the stack's depth is 1.
  const json::Value* stack = findNode(tree, [](const json::Value& n) {
    const json::Value* screen = n.find("screen");
    return screen && *screen->findString("kind") == "navigation";
  });
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->find("screen")->find("depth")->exactInt64(), 1);
}

TEST_F(TreeDocumentTest, ShowsHiddenViewsWithoutTheirInsides) {
  const json::Value doc = document();
  // A hidden view is kept with hidden set but without subviews, so the button inside it is not in
  // the document at all.
  const json::Value* box = outlet(doc, "hiddenBox");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->find("hidden")->asBool(), true);
  EXPECT_EQ(box->find("subviews"), nullptr);
  EXPECT_EQ(outlet(doc, "hiddenButton"), nullptr);
  EXPECT_EQ(outlet(doc, "disabledButton")->find("enabled")->asBool(), false);
}

TEST_F(TreeDocumentTest, ImagesAreServedAddressesAndNoLocalPathLeaves) {
  const json::Value doc = document();
  const json::Value* symbol = outlet(doc, "symbolImage");
  ASSERT_TRUE(symbol);
  // The symbol keeps its image description, while the file behind it is reachable only through
  // imageUrl; no imageFile member is published.
  EXPECT_EQ(*symbol->findString("image"), "symbol:link");
  const std::string* address = symbol->findString("imageUrl");
  ASSERT_TRUE(address);
  EXPECT_EQ(symbol->find("imageFile"), nullptr);
  // Dropping the files/ prefix leaves the id that find() takes.
  const auto served = files_->find(address->substr(std::string("files/").size()));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->mimeType, "image/svg+xml");
  EXPECT_EQ(served->path.filename(), "link.svg");

  // The raw published JSON must contain neither the source directory nor the test's data folder
  // anywhere.
  const std::string text = *session_->latestJson();
  EXPECT_EQ(text.find(WRENFOLD_SOURCE_DIR), std::string::npos);
  EXPECT_EQ(text.find(data_.string()), std::string::npos);
}

TEST(TreeImageDescriptionTest, NamesAnInlinePictureInsteadOfCarryingIt) {
  // 3000 characters of payload become an ellipsis, the length 3000 and a # mark, keeping the
  // description under 70 characters whatever the payload's size.
  const std::string longPayload(3000, 'A');
  const std::string shortened = shell::treeImageDescription("loaded:data:image/png;base64," + longPayload);
  EXPECT_EQ(shortened.rfind("loaded:data:image/png;base64,\u20263000 #", 0), 0u) << shortened;
  EXPECT_LT(shortened.size(), 70u);
  // Another picture of the same length is told apart; the same one is named the same.
  EXPECT_NE(shell::treeImageDescription("loaded:data:image/png;base64," + std::string(2999, 'A') + "B"), shortened);
  EXPECT_EQ(shell::treeImageDescription("loaded:data:image/png;base64," + longPayload), shortened);

  // A tint after @ stays at the end, and the 8 counted is the length of the payload between the
  // comma and the @, not including the tint.
  const std::string tinted = shell::treeImageDescription("loaded:data:image/svg+xml;base64,PHN2Zz4=@systemBlue");
  EXPECT_EQ(tinted.rfind("loaded:data:image/svg+xml;base64,\u20268 #", 0), 0u) << tinted;
  EXPECT_EQ(tinted.substr(tinted.size() - 11), "@systemBlue");

  // Descriptions that are not inline data, or data with no comma ending the header, pass through
  // unchanged.
  for (const std::string unchanged : {"none", "symbol:link@lightGray", "asset:home-icon",
                                      "loaded:https://cdn.example/a.png", "loaded:data:no-comma"}) {
    EXPECT_EQ(shell::treeImageDescription(unchanged), unchanged);
  }
}

TEST_F(TreeDocumentTest, VersionGrowsOnlyWithChange) {
  // publish returns the current version: a second call with nothing changed returns the same
  // number, and one toggle tap raises it by exactly one.
  const uint64_t first = session_->publish();
  EXPECT_EQ(session_->publish(), first);
  ASSERT_TRUE(tap("toggle").applied());
  const uint64_t changed = session_->publish();
  EXPECT_EQ(changed, first + 1);
  EXPECT_EQ(channel_.latest().version, changed);
  EXPECT_EQ(*channel_.latest().json, *session_->latestJson());
}

TEST_F(TreeDocumentTest, ListsOpenedAddressesAndSharesAsHandOffs) {
  // Opening an address and showing the share sheet each add one hand-off, numbered from 1 in
  // order.
  ASSERT_TRUE(tap("openButton").applied());
  ASSERT_TRUE(tap("shareButton").applied());
  const json::Value doc = document();
  EXPECT_EQ(doc.find("handOffCount")->exactInt64(), 2);
  const json::Array& handOffs = *doc.find("handOffs")->asArray();
  ASSERT_EQ(handOffs.size(), 2u);
  EXPECT_EQ(toJson(handOffs[0]), R"({"sequence":1,"kind":"open","address":"tg://resolve?domain=wrenfold","handled":true})");
  EXPECT_EQ(*handOffs[1].findString("kind"), "share");
  const json::Array& items = *handOffs[1].find("items")->asArray();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(toJson(items[0]), R"({"text":"https://t.me/wrenfold","kind":"address"})");
  EXPECT_EQ(*items[1].findString("kind"), "file");
  EXPECT_EQ(*items[1].findString("name"), "shared-note.txt");
  // The file item's url also starts with files/ and resolves to the very file the fixture shares.
  const auto file = files_->find(items[1].findString("url")->substr(6));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->path, sharedFile_);

  // The share is listed once, however often the window is read while it shows.
  EXPECT_EQ(document().find("handOffCount")->exactInt64(), 2);
  const json::Value* sheet = findNode(*doc.find("tree"), [](const json::Value& n) { return *n.findString("kind") == "shareSheet"; });
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->find("screen")->find("presentation")->asString() != nullptr, true);
}

TEST_F(TreeDocumentTest, KeepsOnlyTheRecentHandOffsButCountsAll) {
  // After kKept + 5 opens the count includes all of them, but the log keeps only the newest kKept.
  // The last address, n54, gives kKept as 50, so the first five are dropped and the oldest kept
  // entry is sequence 6.
  for (size_t i = 0; i < shell::HandOffLog::kKept + 5; ++i) platform::ui::Application::shared().open("tg://resolve?domain=n" + std::to_string(i));
  const json::Value doc = document();
  EXPECT_EQ(doc.find("handOffCount")->exactInt64(), static_cast<int64_t>(shell::HandOffLog::kKept + 5));
  const json::Array& handOffs = *doc.find("handOffs")->asArray();
  ASSERT_EQ(handOffs.size(), shell::HandOffLog::kKept);
  EXPECT_EQ(handOffs.front().find("sequence")->exactInt64(), 6);
  EXPECT_EQ(*handOffs.back().findString("address"), "tg://resolve?domain=n54");
}

TEST(ServedFilesTest, ServesOnlyWhatWasRegistered) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "served-files";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "clip.mp4") << "not really a video";
  auto image = std::make_shared<platform::web::ImageData>(platform::web::ImageData{"https://cdn/a.png", "image/png", "PNG"});
  auto page = std::make_shared<platform::web::ImageData>(platform::web::ImageData{"https://cdn/b", "text/html", "<b>"});
  // The resolver answers for two cached addresses only, one an image and one an HTML page, and
  // returns nothing for any other.
  shell::ServedFiles files([&](const std::string& address) -> std::shared_ptr<const platform::web::ImageData> {
    if (address == image->address) return image;
    if (address == page->address) return page;
    return nullptr;
  });
  // Registering the same path twice returns the same address.
  const std::string clip = files.addressForFile(folder / "clip.mp4");
  EXPECT_EQ(files.addressForFile(folder / "clip.mp4"), clip);
  const std::string picture = files.addressForCachedImage(image->address);
  // These calls still return addresses, at least six characters long, and find() refuses each of
  // them below.
  const std::string notAnImage = files.addressForCachedImage(page->address);
  const std::string uncached = files.addressForCachedImage("https://cdn/gone.png");
  const std::string missing = files.addressForFile(folder / "missing.mp4");
  const std::string folderItself = files.addressForFile(folder);

  const auto served = files.find(clip.substr(6));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->mimeType, "video/mp4");
  // 18 is the byte count of the text written to clip.mp4, and the download name is the file's own
  // name.
  EXPECT_EQ(served->size, 18u);
  EXPECT_EQ(served->downloadName, "clip.mp4");
  const auto png = files.find(picture.substr(6));
  ASSERT_TRUE(png);
  EXPECT_EQ(*png->bytes, "PNG");
  EXPECT_EQ(png->mimeType, "image/png");

  // find() also refuses ids never handed out, empty or negative ids, ids with trailing characters,
  // paths that climb out, and a number larger than any 64-bit value.
  for (const std::string& refused : {notAnImage.substr(6), uncached.substr(6), missing.substr(6), folderItself.substr(6),
                                     std::string("99"), std::string(""), std::string("-1"), std::string("1x"),
                                     std::string("../1"), std::string("0/../1"), std::string("184467440737095516160")}) {
    EXPECT_FALSE(files.find(refused)) << refused;
  }
}

}  // namespace
}  // namespace shelltest
