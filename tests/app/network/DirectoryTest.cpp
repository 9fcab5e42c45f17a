/*
 * Tests loading the channel directory through AppViewModel and loading sticker packs through
 * StickerManager, both against an in-memory database. Categories and channels are read as two
 * separate nodes. Each list is replaced when its read answers, and the completion is called once
 * after both have answered, with the categories sorted by order. Channels are sorted by order too,
 * and a channel whose category is not loaded is kept. Sticker loading skips malformed packs, sorts
 * the rest and, when the node itself has the wrong shape, fails and keeps the previous packs.
 */
#include <gtest/gtest.h>

#include "app/Models/AppViewModel.h"
#include "app/Network/NetworkHandler.h"
#include "app/Network/StickerManager.h"
#include "tests/app/network/Fixtures.h"
#include "tests/support/MainLoop.h"

namespace {

using namespace wrenfold;
using testsupport::parseJson;

// Categories sort by order to news, tech, empty, and channels to b, c, d, e, a. Channel e's
// category "Tech" differs from "tech" only in case. The channelRequest node stands for data the
// directory load must not read.
const char* kDirectory = R"({
  "categories": {
    "tech": {"title":"Tech","icon":"i","subtitle":"s","timestamp":1,"order":2},
    "news": {"title":"News","icon":"i","subtitle":"s","timestamp":1,"order":1},
    "empty": {"title":"Empty","icon":"i","subtitle":"s","timestamp":1,"order":3}
  },
  "channels": {
    "c1": {"username":"a","categoryId":"tech","origin":"o","shareLink":"l","terms":["x"],"timestamp":1,"order":5},
    "c2": {"username":"b","categoryId":"news","origin":"o","shareLink":"l","terms":["x"],"timestamp":1,"order":1},
    "c3": {"username":"c","categoryId":"tech","origin":"o","shareLink":"l","terms":["x"],"timestamp":1,"order":2},
    "c4": {"username":"d","categoryId":"gone","origin":"o","shareLink":"l","terms":["x"],"timestamp":1,"order":3},
    "c5": {"username":"e","categoryId":"Tech","origin":"o","shareLink":"l","terms":["x"],"timestamp":1,"order":4}
  },
  "channelRequest": {"r": {"device": "someone else's"}}
})";

// Runs on the test main queue; drainMain runs queued work so completions and list updates happen
// before checks.
class DirectoryTest : public testsupport::MainQueueTest {};

TEST_F(DirectoryTest, LoadFillsBothListsSortedAndCountsByExactCategoryId) {
  testsupport::MemoryServices services(kDirectory);
  NetworkHandler network(services.set);
  AppViewModel model(network);
  std::vector<std::vector<std::string>> completions;
  model.loadDirectory([&](const std::vector<Category>& categories) {
    std::vector<std::string> ids;
    for (const auto& c : categories) ids.push_back(c.id);
    completions.push_back(ids);
  });
  testsupport::drainMain();
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0], (std::vector<std::string>{"news", "tech", "empty"}));
  // Channel d, of the unknown category "gone", stays in the list.
  ASSERT_EQ(model.channels.size(), 5u) << "a channel of no loaded category is kept";
  EXPECT_EQ(model.channels.front().username, "b");

  std::vector<std::string> tech;
  // categories[1] is "tech" after sorting. Only the exact id matches, so e ("Tech") is left out
  // and the result keeps channel order: c (2) then a (5).
  for (const auto& c : channelsInCategory(model.channels, model.categories[1])) tech.push_back(c.username);
  EXPECT_EQ(tech, (std::vector<std::string>{"c", "a"}));
  EXPECT_TRUE(channelsInCategory(model.channels, model.categories[2]).empty());
}

TEST_F(DirectoryTest, LoadReadsOnlyTheCategoriesNodeNotTheRoot) {
  testsupport::MemoryServices services(kDirectory);
  // The empty path holds reads of the root; if the load read the root it would never complete.
  services.faulty->holdReadsAt({});
  NetworkHandler network(services.set);
  AppViewModel model(network);
  bool done = false;
  model.loadDirectory([&](const std::vector<Category>&) { done = true; });
  testsupport::drainMain();
  EXPECT_TRUE(done) << "a read of the whole root (with every device's requests) is never made";
}

TEST_F(DirectoryTest, CompletionWaitsForBothReadsInEitherOrder) {
  // Each pass holds one of the two reads, so the other answers first.
  for (const std::vector<std::string>& heldFirst :
       {std::vector<std::string>{"categories"}, std::vector<std::string>{"channels"}}) {
    testsupport::MemoryServices services(kDirectory);
    services.faulty->holdReadsAt(heldFirst);
    NetworkHandler network(services.set);
    AppViewModel model(network);
    int calls = 0;
    size_t categoriesSeen = 0;
    model.loadDirectory([&](const std::vector<Category>& categories) {
      ++calls;
      categoriesSeen = categories.size();
    });
    testsupport::drainMain();
    EXPECT_EQ(calls, 0) << heldFirst[0] << " still outstanding";
    // With categories held, channels are already filled (5), and the other way round categories
    // are (3).
    EXPECT_TRUE(heldFirst[0] == "categories" ? model.channels.size() == 5 : model.categories.size() == 3)
        << "the other list is replaced as soon as its read answers";
    // Only once the held read is answered is the completion called, exactly once, with all three
    // categories.
    services.faulty->releaseHeldReads();
    testsupport::drainMain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(categoriesSeen, 3u);
  }
}

TEST_F(DirectoryTest, AnEmptyDatabaseCompletesWithEmptyLists) {
  // An empty database still completes, with no categories and no channels rather than an error.
  testsupport::MemoryServices services("{}");
  NetworkHandler network(services.set);
  AppViewModel model(network);
  std::optional<size_t> count;
  model.loadDirectory([&](const std::vector<Category>& categories) { count = categories.size(); });
  testsupport::drainMain();
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(model.channels.empty());
}

class StickerManagerTest : public testsupport::MainQueueTest {
 protected:
  std::optional<LocalError> fetch(StickerManager& manager) {
    // Stays empty if the callback never runs; that case then returns LocalError::general so the
    // test fails visibly.
    std::optional<std::optional<LocalError>> outcome;
    manager.fetchPackages([&](std::optional<LocalError> error) { outcome = error; });
    testsupport::drainMain();
    EXPECT_TRUE(outcome);
    return outcome.value_or(LocalError::general);
  }
  static std::string pack(const std::string& title, const std::string& order, const std::string& stickers,
                          const std::string& timestamp = "1.5") {
    // Builds one pack entry; order and stickers are spliced in raw so tests can pass mistyped
    // values.
    return R"({"username":"u","uuid":"p","title":")" + title + R"(","order":)" + order + R"(,"timestamp":)" +
           timestamp + R"(,"stickers":)" + stickers + "}";
  }
};

TEST_F(StickerManagerTest, WellFormedPacksSortedMalformedOnesSkipped) {
  const std::string sticker = R"([{"uuid":"s1","emoji":"😀","url":"https://x/1.webp"},
                                   {"uuid":"s2","emoji":"😂","url":"https://x/2.webp","fileId":"F2"}])";
  // Only k1, k2 and k3 are valid. The others have a fractional or text order, a sticker with a
  // field of the wrong kind or no url, stickers given as an object, or no stickers; each of those
  // is skipped without failing the load.
  testsupport::MemoryServices services(R"({"stickers":{
      "k3":)" + pack("Three", "3", sticker) + R"(,
      "k1":)" + pack("One", "1.0", sticker, "7") + R"(,
      "k2":)" + pack("Two", "2", sticker) + R"(,
      "frac":)" + pack("Fraction", "2.5", sticker) + R"(,
      "text":)" + pack("Text", "\"2\"", sticker) + R"(,
      "numberInSticker":)" + pack("Bad", "4", R"([{"uuid":"s","emoji":"e","url":"u","size":3}])") + R"(,
      "noUrl":)" + pack("Bad", "4", R"([{"uuid":"s","emoji":"e"}])") + R"(,
      "stickersAsObject":)" + pack("Bad", "4", R"({"a":{"uuid":"s","emoji":"e","url":"u"}})") + R"(,
      "noStickers":{"username":"u","uuid":"p","title":"None","order":0,"timestamp":1}
  }})");
  StickerManager manager{platform::services::DatabaseReference(services.set.database)};
  EXPECT_EQ(fetch(manager), std::nullopt);
  std::vector<std::string> titles;
  for (const auto& p : manager.packages) titles.push_back(p.title);
  // Sorted by order: "1.0" counts as order 1.
  EXPECT_EQ(titles, (std::vector<std::string>{"One", "Two", "Three"}));
  ASSERT_EQ(manager.packages[0].stickers.size(), 2u);
  // Sticker fields are uuid, emoji, url and fileId, and a missing fileId becomes an empty text.
  EXPECT_EQ(manager.packages[0].stickers[0], (Sticker{"s1", "😀", "https://x/1.webp", ""}));
  EXPECT_EQ(manager.packages[0].stickers[1].fileId, "F2");
  EXPECT_EQ(manager.packages[0].timestamp, 7.0);
}

TEST_F(StickerManagerTest, AWronglyShapedNodeFailsAndKeepsThePreviousPacks) {
  const std::string good = R"({"stickers":{"k":)" + pack("Kept", "1", R"([{"uuid":"s","emoji":"e","url":"u"}])") + "}}";
  testsupport::MemoryServices services(good);
  StickerManager manager{platform::services::DatabaseReference(services.set.database)};
  ASSERT_EQ(fetch(manager), std::nullopt);
  ASSERT_EQ(manager.packages.size(), 1u);
  // A missing stickers node, a pack that is not an object, or stickers stored as an array fails
  // the whole load.
  for (const char* shape : {R"({})", R"({"stickers":{"k":"text"}})", R"({"stickers":[{"title":"x"}]})"}) {
    platform::services::StoreError error;
    // Replaces the whole database root with the given shape before the next fetch.
    services.store->set({}, parseJson(shape), &error);
    EXPECT_EQ(fetch(manager), LocalError::general) << shape;
    // A failed fetch leaves the previously loaded packs untouched.
    EXPECT_EQ(manager.packages.size(), 1u) << shape;
  }
  // A node whose packs are all malformed is still well shaped, so the load succeeds with no packs.
  services.store->set({}, parseJson(R"({"stickers":{"k":{"title":"only malformed"}}})"), nullptr);
  EXPECT_EQ(fetch(manager), std::nullopt);
  EXPECT_TRUE(manager.packages.empty()) << "a successful load replaces the list entirely";
}

}  // namespace
