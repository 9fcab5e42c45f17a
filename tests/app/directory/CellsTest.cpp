/*
 * Tests the directory's two table cells. For the channel info cell it checks the layout and fonts,
 * and how the cell fills from a stored channel, a fetched record or a failure. For the category
 * cell it checks the title, count and icon. A recorder replaces the image fetch: it keeps each
 * requested address and its delivery callback. The test can then see which addresses were asked
 * for and decide when an image arrives. Configuring a cell with a failure after a record, then
 * running the old delivery, checks that a late image does not replace the placeholder.
 */
#include <gtest/gtest.h>

#include "app/Cells/CategoryCell.h"
#include "app/Cells/ChannelInfoCell.h"
#include "app/ViewControllers/Channel/HomeViewController.h"
#include "app/App/ScreenFactory.h"
#include "tests/app/directory/DirectoryScreens.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;

// Records the addresses asked for and keeps the deliveries for the test to make.
struct RecordingImageFetch {
  ImageFetch function() {
    // The closure captures `this`, so the recorder must outlive every call made through it.
    return [this](const std::string& address, platform::web::ImageLoader::Delivery deliver) {
      addresses.push_back(address);
      // Deliveries are stored, not run, so the cell keeps its placeholder until the test calls
      // one.
      deliveries.push_back(std::move(deliver));
    };
  }
  std::vector<std::string> addresses;
  std::vector<platform::web::ImageLoader::Delivery> deliveries;
};

std::shared_ptr<const platform::web::ImageData> someImage(const std::string& address) {
  // Only the address is set, which is enough for the icon view to describe the image as
  // "loaded:<address>".
  auto image = std::make_shared<platform::web::ImageData>();
  image->address = address;
  return image;
}

TEST(ChannelInfoCellTest, LaysOutItsFiveViewsInARowOfOneHundredPoints) {
  apptest::usePackagedResources();
  auto cell = std::make_shared<ChannelInfoCell>();
  cell->setFrame({0, 0, 390, 100});
  cell->layoutIfNeeded();
  struct Case {
    std::shared_ptr<ui::View> view;
    ui::Rect frame;
  };
  // Frames are x, y, width, height. The three labels stack with no gaps: 15+22=37, 37+22=59,
  // 59+31=90. That leaves 10 points below them in the 100-point row.
  const Case cases[] = {
      {cell->iconImageView, {15, 15, 35, 35}},
      {cell->titleLabel, {60, 15, 325, 22}},
      {cell->usernameLabel, {60, 37, 325, 22}},
      {cell->membersLabel, {60, 59, 325, 31}},
      {cell->linkIcon, {355, 40, 20, 20}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.view->frame(), c.frame) << c.view->identifier();

  // Subview order is checked as well: the icon comes first and the username label fourth.
  const auto& content = cell->contentView()->subviews();
  ASSERT_EQ(content.size(), 5u);
  EXPECT_EQ(content[0], cell->iconImageView);
  EXPECT_EQ(content[3], cell->usernameLabel);
  EXPECT_EQ(cell->iconImageView->cornerRadius(), 18);
  EXPECT_TRUE(cell->iconImageView->clipsToBounds());
  EXPECT_EQ(cell->titleLabel->font(), (ui::Font{"Montserrat-Bold", 15}));
  EXPECT_EQ(cell->membersLabel->font(), (ui::Font{"Montserrat-SemiBoldItalic", 12}));
  EXPECT_EQ(cell->usernameLabel->font(), (ui::Font{"Montserrat-SemiBold", 14}));
  EXPECT_EQ(cell->usernameLabel->textColor(), ui::Color::gray());
  EXPECT_EQ(cell->linkIcon->image().description(), "symbol:link@lightGray");
}

TEST(ChannelInfoCellTest, ShowsLoadingTextsTheRecordOrWhyThereIsNone) {
  apptest::usePackagedResources();
  const Channel stored = directorytest::channel("stored_name", "c", {}, 0);
  ChannelInfo full = directorytest::info("https://t.me/fetched_name", "Title", "1 200 subscribers");
  full.imageUrl = "https://cdn.example/avatar.jpg";
  ChannelInfo bare;
  bare.shareLink = "https://t.me/bare";
  bare.username = "bare";
  bare.title = "Bare";
  struct Case {
    const char* why;
    std::optional<ChannelInfo> record;
    std::string shown;
    std::vector<std::string> fetched;
  };
  // A missing record shows "Loading..." for title and members next to the stored username. The
  // full record's username comes from its link, not from the stored channel. The bare record has
  // neither members nor image, so its members label is empty and nothing is fetched.
  const Case cases[] = {
      {"no record", std::nullopt, "Loading... | @stored_name | Loading... | symbol:cube.box.fill", {}},
      {"a full record", full, "Title | @fetched_name | 1 200 subscribers | symbol:cube.box.fill",
       {"https://cdn.example/avatar.jpg"}},
      {"absent members and image", bare, "Bare | @bare |  | symbol:cube.box.fill", {}},
  };
  for (const Case& c : cases) {
    auto cell = std::make_shared<ChannelInfoCell>();
    RecordingImageFetch images;
    cell->configure(stored, c.record, images.function());
    EXPECT_EQ(cell->titleLabel->text() + " | " + cell->usernameLabel->text() + " | " + cell->membersLabel->text() +
                  " | " + cell->iconImageView->image().description(),
              c.shown)
        << c.why;
    EXPECT_EQ(images.addresses, c.fetched) << c.why;
    // Each stored delivery gets an image for the first recorded address; only the full-record case
    // has one.
    for (auto& deliver : images.deliveries) deliver(someImage(images.addresses[0]));
    if (!images.deliveries.empty()) {
      EXPECT_EQ(cell->iconImageView->image().description(), "loaded:https://cdn.example/avatar.jpg");
    }
  }

  // A failed channel, also in a cell that showed another channel: its username as title, and
  // a member line that says whether the channel is gone or only out of reach now.
  const struct {
    ChannelInfoFailure failure;
    std::string shown;
  } failures[] = {
      {{ChannelInfoFailure::Kind::NoTitle, 0, {}},
       "stored_name | @stored_name | Channel details not available, \nit may be removed | symbol:cube.box.fill"},
      {{ChannelInfoFailure::Kind::Status, 404, {}},
       "stored_name | @stored_name | Channel details not available, \nit may be removed | symbol:cube.box.fill"},
      {{ChannelInfoFailure::Kind::Status, 503, {}},
       "stored_name | @stored_name | Channel details can't be loaded right now | symbol:cube.box.fill"},
      {{ChannelInfoFailure::Kind::TimedOut, 0, {}},
       "stored_name | @stored_name | Channel details can't be loaded right now | symbol:cube.box.fill"},
  };
  for (const auto& c : failures) {
    auto cell = std::make_shared<ChannelInfoCell>();
    RecordingImageFetch images;
    // The full record first requests its avatar. The failure then replaces the record, and the
    // delivery run below must leave the placeholder in place.
    cell->configure(stored, full, images.function());
    // NoTitle and 404 read as gone; a 503 or a timeout reads as out of reach.
    cell->configure(stored, c.failure);
    for (auto& deliver : images.deliveries) deliver(someImage(images.addresses[0]));
    EXPECT_EQ(cell->titleLabel->text() + " | " + cell->usernameLabel->text() + " | " + cell->membersLabel->text() +
                  " | " + cell->iconImageView->image().description(),
              c.shown)
        << c.failure.reason();
  }
}

TEST(CategoryCellTest, ShowsTitleCountAndTheIconOverItsPlaceholder) {
  apptest::usePackagedResources();
  // The category cell is dequeued from the home screen's table, so the screen's view is loaded
  // first.
  auto home = instantiateScreen<HomeViewController>(kMainLayout);
  home->view();
  struct Case {
    std::string icon;
    size_t count;
    std::string countText;
    std::vector<std::string> fetched;
  };
  const Case cases[] = {
      {"https://cdn.example/tech.png", 12, "12", {"https://cdn.example/tech.png"}},
      {"", 0, "0", {}},
      {"not an address", 1000000, "1000000", {}},
  };
  for (const Case& c : cases) {
    auto cell = home->tableView->dequeueReusableCell<CategoryCell>("CategoryCell", {0, 0});
    ASSERT_TRUE(cell);
    Category category;
    category.title = "Tech";
    category.icon = c.icon;
    RecordingImageFetch images;
    cell->configure(category, c.count, images.function());
    EXPECT_EQ(cell->titleLabel->text(), "Tech");
    EXPECT_EQ(cell->countLabel->text(), c.countText);
    // No delivery is run, so every case shows the placeholder.
    EXPECT_EQ(cell->iconImageView->image().description(), "symbol:circle.fill") << c.icon;
    EXPECT_EQ(images.addresses, c.fetched);
  }
}

}  // namespace
}  // namespace wrenfold
