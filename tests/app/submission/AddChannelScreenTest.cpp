/*
 * Tests for the add-channel screen. The user types a link, the screen fetches the page and shows a
 * preview, a category is picked, and confirming writes a channel request through the gateway,
 * followed by an alert for the outcome. A loopback HTTP server serves three small pages that
 * differ in photo, title, verified mark and member line. The screen's fetch hook is replaced with
 * the real fetcher wrapped in counters, which lets add() wait for a delivery even when the screen
 * shows nothing. The shared submission services come from SubmissionTest; a test sets their tree
 * and their write errors, and reads requests back from the tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/ViewControllers/Channel/AddChannelViewController.h"
#include "app/ViewControllers/Channel/CategorySelectionViewController.h"
#include "app/ViewControllers/Channel/ChannelRequestStatusViewController.h"
#include "platform/ui/AlertController.h"
#include "tests/app/submission/SubmissionFixture.h"
#include "tests/platform/web/LoopbackServer.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;
using submissiontest::kDevice;

// A data: address for the page's photo, so loading the preview picture needs no further request to
// the server.
constexpr const char* kPixel =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

// "/club" has every detail, including a doubled space in its title and the verified mark. "/plain"
// has only a title, and "/untitled" has no title at all, which counts as no details.
const std::map<std::string, std::string> kPages = {
    {"/club", std::string(R"(<div class="tgme_page"><div class="tgme_page_photo"><img class="tgme_page_photo_image" src=")") +
                  kPixel + R"("></div>
<div class="tgme_page_title"><span dir="auto">Tom  Club</span><i class="verified-icon"></i></div>
<div class="tgme_page_extra">12 345 subscribers</div></div>)"},
    {"/plain", R"(<div class="tgme_page_title">Plain</div>)"},
    {"/untitled", R"(<div class="tgme_page_extra">1 member</div>)"},
};

// The expected alerts, in the "title|message|button:style[:preferred]" form that takeAlert
// produces.
constexpr const char* kFailure = "Error|Unable to add channel, please try again later.|Ok:default:preferred";
constexpr const char* kDuplicate =
    "Error|Channel already exist or requested, please try again with different channel.|Ok:default:preferred";
constexpr const char* kThanks =
    "Thank you|Your request has been sent to moderator. Your channel will be automatically available in Wrenfold once "
    "it is approved. You can track the status of your channel request by tapping 👉 Show Previous Requests.|OK:cancel";

// A wall clock whose every reading is `step` seconds after the one before; monotonic time stands still.
class TickingClock final : public platform::Clock {
 public:
  TickingClock(double start, double step) : next_(start), step_(step) {}
  // Steps before returning, so the first reading is start + step. With start 1700000000 and step
  // 0.125, the first two readings are …000.125 and …000.25. now() is const, which is why next_ is
  // mutable.
  platform::TimeStamp now() const override { return next_ += step_; }
  // Monotonic time is fixed, so only wall-clock readings move.
  platform::MonotonicTime monotonicNow() const override { return {}; }

 private:
  mutable double next_;
  double step_;
};

class AddChannelScreenTest : public submissiontest::SubmissionTest {
 protected:
  void SetUp() override {
    SubmissionTest::SetUp();
    // Each route must be registered before the server starts.
    for (const auto& [path, page] : kPages) {
      server_.server().Get(path, [page](const auto&, auto& res) { res.set_content(page, "text/html; charset=utf-8"); });
    }
    server_.start();
    screen = push<AddChannelViewController>();
    // The real fetcher, counting its deliveries so a test can wait for one that shows nothing:
    // the count moves on the main queue after whatever the screen posted there.
    screen->fetchInfo = [this](const std::string& link, int64_t order, ChannelInfoFetcher::Completion completion) {
      // The counter rises as soon as the hook is called, before any network work, so add() can
      // tell whether a tap started a fetch.
      ++fetchesStarted;
      ChannelInfoFetcher::fetchChannelInfo(link, order, [this, completion](std::optional<ChannelInfo> info,
                                                                           std::optional<ChannelInfoFailure> failure) {
        completion(std::move(info), std::move(failure));
        platform::postToMain([this] { ++fetchesDelivered; });
      });
    };
  }

  std::string link(const std::string& path) { return server_.address(path); }

  // Types `text` and taps the add button, then waits until the fetch has delivered and the
  // screen has handled the result.
  void add(const std::string& text) {
    screen->channelTextField->userEditedText(text);
    const int started = fetchesStarted;
    const int delivered = fetchesDelivered;
    ASSERT_TRUE(ui::deliverTap(*screen->addButton));
    // If the tap started no fetch there is nothing to wait for. Otherwise waiting on a delivery
    // that a preview cannot signal could time out.
    if (fetchesStarted == started) return;  // nothing was fetched
    ASSERT_TRUE(testsupport::runMainUntil([&] { return fetchesDelivered > delivered; }));
  }
  // Previews the page at `path` and picks `category` as if chosen.
  void previewWithCategory(const std::string& path, const Category& category = submissiontest::category("tech", "Tech")) {
    add(link(path));
    ASSERT_EQ(arrangement(), "preview");
    // Set directly rather than through the category screen, which only the cancel-and-success test
    // drives.
    screen->selectedCategory = category;
  }
  void confirm() {
    ASSERT_TRUE(ui::deliverTap(*screen->confirmButton));
    // Draining lets the gateway's reads, its write and the alert all finish before the test looks.
    testsupport::drainMain();
  }

  // "entry" or "preview" when the controls show exactly one arrangement.
  std::string arrangement() {
    // Both flags are false when controls from both arrangements are visible or hidden together;
    // "mixed" then fails the comparison.
    const bool entry = !screen->channelTextField->isHidden() && !screen->addButton->isHidden() &&
                       !screen->showRequestsButton->isHidden() && !screen->helpView->isHidden() &&
                       screen->previewView->isHidden();
    const bool preview = screen->channelTextField->isHidden() && screen->addButton->isHidden() &&
                         screen->showRequestsButton->isHidden() && screen->helpView->isHidden() &&
                         !screen->previewView->isHidden();
    return entry ? "entry" : preview ? "preview" : "mixed";
  }
  // The alert shown over the stack as "title|message|button:style[:preferred]", closed with
  // its button; empty when none is shown.
  std::string takeAlert() {
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(stack->presentedViewController());
    if (!alert) return "";
    std::string out = alert->alertTitle().value_or("") + "|" + alert->message().value_or("");
    for (size_t i = 0; i < alert->actions().size(); ++i) {
      out += "|" + alert->actions()[i].title + ":" + std::string(ui::alertActionStyleName(alert->actions()[i].style));
      if (alert->preferredAction() == i) out += ":preferred";
    }
    EXPECT_EQ(alert->preferredStyle(), ui::AlertStyle::Alert);
    // Closes the alert with its first button, so each check also clears the way for the next case;
    // it expects nothing to remain presented.
    alert->userSelectedAction(0);
    EXPECT_FALSE(stack->presentedViewController());
    return out;
  }
  // The requests stored under channelRequest, by key.
  std::map<std::string, ChannelRequest> storedRequests() {
    std::map<std::string, ChannelRequest> out;
    const platform::json::Value root = tree();
    const auto* node = root.find("channelRequest");
    if (!node || !node->asObject()) return out;
    for (const auto& [key, value] : *node->asObject()) {
      // An entry that does not parse fails the test but is left out, so the count of good entries
      // is still returned.
      auto request = requestFromEntry(key, value);
      EXPECT_TRUE(request) << key;
      if (request) out.emplace(key, *request);
    }
    return out;
  }

  testsupport::LoopbackServer server_;
  std::shared_ptr<AddChannelViewController> screen;
  int fetchesStarted = 0;
  int fetchesDelivered = 0;
};

TEST_F(AddChannelScreenTest, APageWithDetailsIsPreviewedWithTheBadgeExactlyForTheVerifiedMark) {
  // The screen starts in the entry arrangement.
  EXPECT_EQ(arrangement(), "entry");

  // Blanks around the link, including a no-break space, are trimmed. The stored share link is the
  // bare link, and the doubled space in the page title is collapsed in the label.
  add(" \n" + link("/club") + "\t\u00A0");
  ASSERT_EQ(arrangement(), "preview");
  ASSERT_TRUE(screen->selectedInfo);
  EXPECT_EQ(screen->selectedInfo->shareLink, link("/club"));
  EXPECT_EQ(screen->titleLabel->text(), "Tom Club");
  EXPECT_EQ(screen->usernameLabel->text(), "club");
  EXPECT_EQ(screen->membersLabel->text(), "12 345 subscribers");
  EXPECT_FALSE(screen->verifyIcon->isHidden());
  // The picture loads asynchronously, so the test waits for its image to become a loaded one.
  ASSERT_TRUE(testsupport::runMainUntil(
      [&] { return screen->previewIconImageView->image().kind() == ui::Image::Kind::Loaded; }));

  // A later result replaces the preview: no mark, no members, no picture address.
  screen->cancelButtonAction();
  add(link("/plain"));
  ASSERT_EQ(arrangement(), "preview");
  EXPECT_EQ(screen->selectedInfo->username, "plain");
  EXPECT_EQ(screen->titleLabel->text(), "Plain");
  EXPECT_EQ(screen->usernameLabel->text(), "plain");
  EXPECT_EQ(screen->membersLabel->text(), "");
  EXPECT_TRUE(screen->verifyIcon->isHidden());
  EXPECT_EQ(screen->previewIconImageView->image().description(), "symbol:cube.box.fill");
}

TEST_F(AddChannelScreenTest, TextThatGivesNoDetailsChangesNothingAndShowsNothing) {
  const std::string noScheme = link("/plain").substr(std::string("http://").size());
  // Each text either cannot be fetched as an address or gives a page without a title. Each case
  // keeps the entry arrangement, the typed text and no selection, and shows no alert.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"bare username", "plain"},
      {"leading at-sign", "@plain"},
      {"address without scheme", noScheme},
      {"page without a title", link("/untitled")},
      {"page that is missing", link("/nobody")},
      {"only blanks", " \n "},
  };
  for (const auto& [name, text] : cases) {
    add(text);
    EXPECT_EQ(arrangement(), "entry") << name;
    EXPECT_FALSE(screen->selectedInfo) << name;
    EXPECT_EQ(screen->channelTextField->text(), text) << name;
    EXPECT_EQ(takeAlert(), "") << name;
  }
  // Five of the six cases start a fetch; only the blank-only text is rejected before fetching.
  EXPECT_EQ(fetchesStarted, 5) << "every tap with text starts a fetch";
}

TEST_F(AddChannelScreenTest, EachGatewayOutcomeShowsItsAlert) {
  const auto listed = [](const char* username) {
    return std::string(R"({"channels":{"c1":{"username":")") + username +
           R"(","categoryId":"news","origin":"admin","shareLink":"https://t.me/club","terms":["T"],"timestamp":1,"order":0}}})";
  };
  const auto request = [](const char* username, const char* device, const char* status) {
    return std::string(R"({"device":")") + device + R"(","status":")" + status +
           R"(","timestamp":5,"channel":{"username":")" + username +
           R"(","categoryId":"tech","origin":"user","shareLink":"x","terms":["T"],"timestamp":5,"order":0}})";
  };
  struct Case {
    const char* name;
    std::string tree;
    bool writeFails;
    const char* alert;
  };
  // A match on listed channels is case-sensitive ("Club" does not block "club"). Requests block
  // only when they come from this device, whether pending or rejected; one from another device
  // does not. A failing write gives the generic failure.
  const std::vector<Case> cases = {
      {"nothing like it", "{}", false, kThanks},
      {"listed already", listed("club"), false, kDuplicate},
      {"requested from this device", R"({"channelRequest":{"r1":)" + request("club", kDevice, "pending") + "}}", false,
       kDuplicate},
      {"rejected for this device", R"({"channelRequest":{"r1":)" + request("club", kDevice, "rejected") + "}}", false,
       kDuplicate},
      {"requested from another device only",
       R"({"channelRequest":{"r1":)" + request("club", "DEVICE-B", "pending") + "}}", false, kThanks},
      {"listed with another letter case", listed("Club"), false, kThanks},
      {"write error", "{}", true, kFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setTree(c.tree);
    submissiontest::memoryServices().faulty->setWriteError(
        c.writeFails ? std::optional(platform::services::ServiceError{"disk full"}) : std::nullopt);
    // Going back to entry first lets each case preview again on the same screen.
    screen->cancelButtonAction();
    previewWithCategory("/club");
    const auto before = storedRequests();
    confirm();
    EXPECT_EQ(takeAlert(), c.alert);

    const bool accepted = std::string(c.alert) == kThanks;
    // Only the thank-you outcome adds a request; every other outcome leaves the stored count as it
    // was.
    EXPECT_EQ(storedRequests().size(), before.size() + (accepted ? 1 : 0));
    // Success returns to entry with the text cleared. A failure keeps the preview and the typed
    // link, so the user can confirm again. Selection and category survive both.
    EXPECT_EQ(arrangement(), accepted ? "entry" : "preview");
    EXPECT_EQ(screen->channelTextField->text(), accepted ? "" : link("/club"));
    EXPECT_TRUE(screen->selectedInfo && screen->selectedCategory);
  }
}

TEST_F(AddChannelScreenTest, TheStoredRequestIsTheBuiltOne) {
  previewWithCategory("/club", submissiontest::category("news", "World News"));
  // The ticking clock is installed after the preview, so its first two readings go to the confirm
  // step.
  platform::MainQueue::shared().setClockForTesting(std::make_shared<TickingClock>(1700000000.0, 0.125));
  confirm();
  ASSERT_EQ(takeAlert(), kThanks);

  const auto stored = storedRequests();
  ASSERT_EQ(stored.size(), 1u);
  const auto& [key, request] = *stored.begin();
  EXPECT_EQ(key, request.channel.id);
  // The channel gets the first reading (…000.125) and the request the second (…000.25), so the
  // channel is built before its request. The terms are the title's words, the username and the
  // category title.
  EXPECT_EQ(request, (ChannelRequest{Channel{key, "news", {"Tom", "Club", "club", "World News"}, "club",
                                             link("/club"), "user", 1700000000.125, 0},
                                     kDevice, ChannelRequest::Status::pending, 1700000000.25}));
  // Exactly the four keys, the channel carrying its id as a field.
  const platform::json::Value root = tree();
  const auto& node = *root.find("channelRequest")->find(key);
  // The request node has exactly four keys, and the channel inside it repeats its key as its "id".
  EXPECT_EQ(node.asObject()->size(), 4u);
  EXPECT_EQ(*node.find("channel")->find("id")->asString(), key);
}

// A NaN time cannot be encoded, so the failure alert appears before any write is attempted, and
// the preview stays.
TEST_F(AddChannelScreenTest, ATimeThatCannotBeEncodedShowsTheFailureAndWritesNothing) {
  previewWithCategory("/club");
  platform::MainQueue::shared().setClockForTesting(
      std::make_shared<TickingClock>(std::numeric_limits<double>::quiet_NaN(), 1));
  const size_t writes = submissiontest::memoryServices().faulty->writesAttempted();
  confirm();
  EXPECT_EQ(takeAlert(), kFailure);
  EXPECT_EQ(submissiontest::memoryServices().faulty->writesAttempted(), writes);
  EXPECT_TRUE(storedRequests().empty());
  EXPECT_EQ(arrangement(), "preview");
}

// Confirm with a category but no preview does nothing, and so does a preview with no category: no
// alert and no write.
TEST_F(AddChannelScreenTest, ConfirmNeedsBothDetailsAndCategory) {
  const size_t writes = submissiontest::memoryServices().faulty->writesAttempted();
  screen->selectedCategory = submissiontest::category("tech", "Tech");
  screen->confirmButtonAction();
  testsupport::drainMain();
  screen->selectedCategory.reset();
  add(link("/club"));
  confirm();
  EXPECT_EQ(takeAlert(), "");
  EXPECT_EQ(submissiontest::memoryServices().faulty->writesAttempted(), writes);
  EXPECT_EQ(arrangement(), "preview");
}

TEST_F(AddChannelScreenTest, CancelKeepsTheTextAndSuccessEmptiesItKeepingTheCategory) {
  add(link("/club"));
  // Row 1 of the category list is "News". Selecting it pops back to this screen and updates the
  // button title.
  ASSERT_TRUE(ui::deliverTap(*screen->selectCategoryButton));
  auto selection = std::dynamic_pointer_cast<CategorySelectionViewController>(stack->topViewController());
  ASSERT_TRUE(selection);
  selection->tableView->userSelectedRow({0, 1});
  ASSERT_EQ(stack->topViewController(), screen);
  EXPECT_EQ(screen->selectCategoryButton->currentTitle(), "News");

  // Cancel returns to entry but keeps the text, the fetched details and the category.
  ASSERT_TRUE(ui::deliverTap(*screen->cancelButton));
  EXPECT_EQ(arrangement(), "entry");
  EXPECT_EQ(screen->channelTextField->text(), link("/club"));
  EXPECT_EQ(screen->selectedInfo->username, "club");
  EXPECT_EQ(screen->selectedCategory->id, "news");

  // The kept choices are enough to confirm once the preview is back.
  add(link("/club"));
  confirm();
  EXPECT_EQ(takeAlert(), kThanks);
  EXPECT_EQ(arrangement(), "entry");
  EXPECT_EQ(screen->channelTextField->text(), "");
  EXPECT_EQ(screen->selectedCategory->id, "news");
  EXPECT_EQ(screen->selectCategoryButton->currentTitle(), "News");
  EXPECT_EQ(storedRequests().begin()->second.channel.categoryId, "news");

  // The category screen opens on the current choice.
  add(link("/plain"));
  // The category screen opens with the current choice both set and selected in its table.
  ASSERT_TRUE(ui::deliverTap(*screen->selectCategoryButton));
  selection = std::dynamic_pointer_cast<CategorySelectionViewController>(stack->topViewController());
  ASSERT_TRUE(selection);
  EXPECT_EQ(selection->selectedCategory->id, "news");
  EXPECT_EQ(selection->tableView->indexPathForSelectedRow(), (ui::IndexPath{0, 1}));
}

TEST_F(AddChannelScreenTest, ReturnClosesTheKeyboardWithoutFetching) {
  screen->channelTextField->userEditedText(link("/club"));
  ASSERT_TRUE(screen->channelTextField->isFirstResponder());
  // Return only resigns the keyboard; no fetch starts, even after draining the queue.
  EXPECT_TRUE(screen->channelTextField->userPressedReturn());
  EXPECT_FALSE(screen->channelTextField->isFirstResponder());
  testsupport::drainMain();
  EXPECT_EQ(fetchesStarted, 0);
}

TEST_F(AddChannelScreenTest, ShowRequestsAndBackMoveOneScreen) {
  ASSERT_TRUE(ui::deliverTap(*screen->showRequestsButton));
  EXPECT_TRUE(std::dynamic_pointer_cast<ChannelRequestStatusViewController>(stack->topViewController()));
  EXPECT_EQ(stack->lastTransition()->kind, ui::NavigationController::Transition::Push);
  EXPECT_TRUE(stack->lastTransition()->animated);
  // The status screen is popped without animation so that the back action's own animated pop is
  // the last transition checked.
  stack->popViewController(false);
  screen->backAction();
  EXPECT_EQ(stack->topViewController(), home);
  EXPECT_TRUE(stack->lastTransition()->animated);
}

TEST_F(AddChannelScreenTest, WorkInFlightDoesNotKeepTheScreenAndASubmissionStillWrites) {
  // A fetch that answers only when the test says so.
  ChannelInfoFetcher::Completion pendingFetch;
  previewWithCategory("/club");
  // Replaces the hook after the first preview, so the next fetch waits until the test calls
  // pendingFetch.
  screen->fetchInfo = [&](const std::string&, int64_t, ChannelInfoFetcher::Completion completion) {
    pendingFetch = std::move(completion);
  };
  screen->cancelButtonAction();
  add(link("/plain"));
  ASSERT_TRUE(pendingFetch);
  // The gateway's first read waits, so the submission is under way when the screen goes.
  submissiontest::memoryServices().faulty->holdReadsAt({"channels"});
  screen->confirmButtonAction();

  // Popping and dropping the screen must free it even with a fetch and a submission pending.
  std::weak_ptr<AddChannelViewController> weak = screen;
  stack->popViewController(false);
  screen.reset();
  EXPECT_TRUE(weak.expired());

  ChannelInfo late;
  late.shareLink = link("/plain");
  late.username = "plain";
  late.title = "Plain";
  // The late fetch result and the released reads then run with the screen gone. The request is
  // still written, and no alert is presented over the stack.
  pendingFetch(late, std::nullopt);
  submissiontest::memoryServices().faulty->releaseHeldReads();
  testsupport::drainMain();
  EXPECT_EQ(storedRequests().size(), 1u);
  EXPECT_FALSE(stack->presentedViewController());
  EXPECT_EQ(stack->topViewController(), home);
}

}  // namespace
}  // namespace wrenfold
