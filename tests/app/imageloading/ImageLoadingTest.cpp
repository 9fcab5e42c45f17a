/*
 * Tests loadImage, which shows a placeholder in an image view at once and then, for a usable
 * address, asks a fetch function for the picture and shows it when it arrives. PendingFetches
 * stands in for the network: it queues every request and lets a test deliver success or failure
 * later, in any order. With that control the tests check which addresses are fetched at all, and
 * that a view reused for another request ignores late arrivals for its earlier ones. They also
 * check that a delivery after the view is gone does nothing.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/Services/ImageLoading.h"
#include "tests/app/ui/AppResources.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;
using platform::web::ImageData;

// Holds every requested fetch until the test delivers it, in any order.
struct PendingFetches {
  // Requests in the order loadImage made them; the index of a request here is what deliver takes.
  std::vector<std::pair<std::string, platform::web::ImageLoader::Delivery>> pending;
  ImageFetch fetch() {
    // The closure keeps a pointer to this PendingFetches, so the struct must outlive every fetch
    // function it hands out.
    return [this](const std::string& address, platform::web::ImageLoader::Delivery deliver) {
      pending.emplace_back(address, std::move(deliver));
    };
  }
  static std::shared_ptr<const ImageData> image(const std::string& address) {
    // The returned image carries its address, which is why loaded views describe themselves as
    // "loaded:<address>".
    return std::make_shared<const ImageData>(ImageData{address, "image/png", "\x89PNG"});
  }
  void deliver(size_t index, bool success = true) {
    // at() throws for an index that was never requested. The entry stays queued after delivery.
    auto [address, done] = pending.at(index);
    done(success ? image(address) : nullptr);
  }
};

struct ImageLoadingTest : ::testing::Test {
  void SetUp() override { apptest::usePackagedResources(); }
  PendingFetches fetches;
  std::shared_ptr<ui::ImageView> view = std::make_shared<ui::ImageView>();
  ui::Image placeholder = ui::Image::systemSymbol("cube.box.fill");
};

// Only absolute addresses with a scheme and no blank lead to a fetch; data: addresses count. In
// every case the previous picture is replaced by the placeholder at once.
TEST_F(ImageLoadingTest, PlaceholderAtOnceAndAFetchOnlyForAddresses) {
  struct Case {
    std::optional<std::string> address;
    bool fetched;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {"", false},
      {"not an address", false},
      {"cdn.example.com/avatar.jpg", false},  // no scheme
      {"https://cdn.example.com/a b.jpg", false},
      {"https://cdn.example.com/avatar.jpg", true},
      {"data:image/png;base64,iVBORw0KGgo=", true},
  };
  for (const Case& c : cases) {
    fetches.pending.clear();
    // A different picture is set first, so the check below proves loadImage itself put the
    // placeholder in.
    view->setImage(ui::Image::asset("home-icon"));
    loadImage(c.address, placeholder, view, fetches.fetch());
    EXPECT_EQ(view->image(), placeholder) << c.address.value_or("(none)");
    EXPECT_EQ(fetches.pending.size(), c.fetched ? 1u : 0u) << c.address.value_or("(none)");
  }
}

TEST_F(ImageLoadingTest, ArrivalReplacesThePlaceholderAndFailureKeepsIt) {
  loadImage("https://cdn.example.com/one.jpg", placeholder, view, fetches.fetch());
  fetches.deliver(0);
  EXPECT_EQ(view->image().description(), "loaded:https://cdn.example.com/one.jpg");

  loadImage("https://cdn.example.com/two.jpg", placeholder, view, fetches.fetch());
  // A failed delivery (null image) leaves the placeholder that loadImage already set.
  fetches.deliver(1, false);
  EXPECT_EQ(view->image(), placeholder);
}

// Only the latest request made for a view may change it. Requests are told apart by call, not by
// address.
TEST_F(ImageLoadingTest, AReusedViewNeverShowsAStalePicture) {
  // Row A's image is still loading when the cell is reused for row B.
  loadImage("https://cdn.example.com/a.jpg", placeholder, view, fetches.fetch());
  loadImage("https://cdn.example.com/b.jpg", placeholder, view, fetches.fetch());
  fetches.deliver(1);
  fetches.deliver(0);  // late arrival for row A
  EXPECT_EQ(view->image().description(), "loaded:https://cdn.example.com/b.jpg");

  // Reused for a row without an address: a late image must not appear either.
  loadImage("https://cdn.example.com/c.jpg", placeholder, view, fetches.fetch());
  loadImage(std::nullopt, placeholder, view, fetches.fetch());
  fetches.deliver(2);
  EXPECT_EQ(view->image(), placeholder);

  // The same address asked twice: the latest request wins, the first is dropped.
  loadImage("https://cdn.example.com/d.jpg", placeholder, view, fetches.fetch());
  loadImage("https://cdn.example.com/d.jpg", placeholder, view, fetches.fetch());
  fetches.deliver(3);
  // The first of two identical requests is still stale: its delivery leaves the placeholder in
  // place.
  EXPECT_EQ(view->image(), placeholder);
  fetches.deliver(4);
  EXPECT_EQ(view->image().description(), "loaded:https://cdn.example.com/d.jpg");
}

// Passes as long as delivering to a view whose last strong reference is gone neither crashes nor
// aborts.
TEST_F(ImageLoadingTest, AViewThatHasGoneIsLeftAlone) {
  loadImage("https://cdn.example.com/a.jpg", placeholder, view, fetches.fetch());
  view.reset();
  fetches.deliver(0);
  SUCCEED();
}

}  // namespace
}  // namespace wrenfold
