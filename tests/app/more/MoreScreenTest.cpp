/*
 * Tests the More screen: its four rows and their look, and what each row does when tapped. Share
 * presents a share sheet. Rate Us shows an alert whose first button opens a review page. Invoice
 * App opens another store page. Contact opens the first usable mail route. The fixture gives the
 * screen three addresses, shows it in a window and clears the shared application's hand-off
 * record. The application singleton carries scheme-handled flags between tests, so TearDown puts
 * them back to a known state. MoreAddresses, the source of those addresses, is checked for
 * decoding and for its packaged values.
 */
#include <gtest/gtest.h>

#include "app/App/ScreenFactory.h"
#include "app/Cells/MoreCell.h"
#include "app/ViewControllers/More/MoreViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/Window.h"
#include "platform/web/Url.h"
#include "tests/app/ui/AppResources.h"
#include "tests/support/MainLoop.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;

// The mail routes the Contact row can use. Tests mark them handled or not to choose which one may
// open.
const char* const kMailSchemes[] = {"mailto", "googlegmail", "ms-outlook", "ymail"};

struct MoreScreenTest : testsupport::MainQueueTest {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<MoreViewController> more;

  void SetUp() override {
    MainQueueTest::SetUp();
    apptest::usePackagedResources();
    more = instantiateScreen<MoreViewController>(kMainLayout);
    // In order: appStoreAddress, invoiceAppStoreAddress and contactEmail, as the tests below
    // assign them by name.
    more->addresses = {"https://apps.example/wrenfold", "https://apps.example/invoice", "hello@maker.example"};
    window->setRootViewController(more);
    window->layoutIfNeeded();
    // Earlier tests or the layout above may have recorded hand-offs; each test starts from none.
    ui::Application::shared().clearHandOffs();
  }
  void TearDown() override {
    // Resets the shared application's flags: no mail route handled except mailto, and https
    // handled, so no test inherits another's setting.
    for (const char* scheme : kMailSchemes) ui::Application::shared().setSchemeHandled(scheme, false);
    for (const char* scheme : {"https", "mailto"}) ui::Application::shared().setSchemeHandled(scheme, true);
    MainQueueTest::TearDown();
  }
  void tapRow(size_t row) { more->tableView->userSelectedRow({0, row}); }
  std::vector<std::string> handOffs() {
    std::vector<std::string> addresses;
    for (const auto& handOff : ui::Application::shared().handOffs()) addresses.push_back(handOff.address);
    return addresses;
  }
  std::shared_ptr<ui::AlertController> alert() {
    // Null when nothing is presented or the presented screen is not an alert.
    return std::dynamic_pointer_cast<ui::AlertController>(more->presentedViewController());
  }
};

TEST_F(MoreScreenTest, FourRowsInOrderWithTheirIcons) {
  ASSERT_EQ(more->tableView->numberOfRows(0), 4u);
  const std::vector<std::string> expected = {"Share symbol:link.circle.fill", "Rate Us symbol:link.circle.fill",
                                             "Invoice App asset:invoice-app-icon", "Contact symbol:link.circle.fill"};
  for (size_t row = 0; row < expected.size(); ++row) {
    auto cell = std::dynamic_pointer_cast<MoreCell>(more->tableView->cellForRow({0, row}));
    ASSERT_TRUE(cell) << row;
    EXPECT_EQ(cell->titleLabel->text() + " " + cell->iconImageView->image().description(), expected[row]);
    EXPECT_EQ(cell->iconImageView->cornerRadius(), 15);
    EXPECT_TRUE(cell->iconImageView->clipsToBounds());
    // Rows are 70 high at full width, stacked from the top, so row n starts at 70 * n.
    EXPECT_EQ(more->tableView->rectForRow({0, row}), (ui::Rect{0, 70.0 * row, 390, 70}));
  }
  EXPECT_TRUE(more->tableView->tableFooterView());
}

TEST_F(MoreScreenTest, ShareOffersTheStorePageAndAnUnusableAddressDoesNothing) {
  tapRow(0);
  auto sheet = std::dynamic_pointer_cast<ui::ShareSheet>(more->presentedViewController());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->items(), std::vector<std::string>{"https://apps.example/wrenfold"});
  // Presenting the sheet is animated, and the tapped row is deselected with animation.
  EXPECT_TRUE(*more->lastTransitionAnimated());
  auto selection = more->tableView->lastSelectionChange();
  EXPECT_FALSE(selection->selected);
  EXPECT_TRUE(selection->animated);
  sheet->userFinished(false);

  // An address that does not parse presents nothing and hands nothing off.
  more->addresses.appStoreAddress = "not an address";
  tapRow(0);
  EXPECT_FALSE(more->presentedViewController());
  EXPECT_TRUE(handOffs().empty());
}

TEST_F(MoreScreenTest, RatingAlertAsWritten) {
  tapRow(1);
  auto rating = alert();
  ASSERT_TRUE(rating);
  EXPECT_EQ(rating->preferredStyle(), ui::AlertStyle::Alert);
  EXPECT_EQ(rating->alertTitle(), "Rate Wrenfold For Telegram App");
  EXPECT_EQ(rating->message(),
            "If you enjoy using our app, would you mind taking a moment to rate it? it won't take more than a minute. "
            "Thank you for your support");
  std::vector<std::string> actions;
  for (const auto& action : rating->actions()) {
    actions.push_back(action.title + "/" + std::string(ui::alertActionStyleName(action.style)));
  }
  // All three buttons use the default style, and "Rate Now" (index 0) is the preferred one.
  EXPECT_EQ(actions, (std::vector<std::string>{"Rate Now/default", "Maybe later/default", "Cancel/default"}));
  EXPECT_EQ(rating->preferredAction(), 0u);
}

TEST_F(MoreScreenTest, RatingButtonsOpenTheReviewPageOnlyWhenTheyCan) {
  struct Case {
    size_t button;
    std::string store;
    bool httpsHandled;
    std::vector<std::string> opened;
  };
  // Only "Rate Now" opens anything: the store address with "?action=write-review" appended. It
  // does so only if https is handled and the address parses (a blank breaks it). Every button
  // dismisses the alert.
  const Case cases[] = {
      {0, "https://apps.example/wrenfold", true, {"https://apps.example/wrenfold?action=write-review"}},
      {0, "https://apps.example/wrenfold", false, {}},
      {0, "https://apps.example/wrenfold page", true, {}},
      {1, "https://apps.example/wrenfold", true, {}},
      {2, "https://apps.example/wrenfold", true, {}},
  };
  // Each case taps the row afresh, so the alert checked is the one presented for this case.
  for (const Case& c : cases) {
    more->addresses.appStoreAddress = c.store;
    ui::Application::shared().setSchemeHandled("https", c.httpsHandled);
    ui::Application::shared().clearHandOffs();
    tapRow(1);
    ASSERT_TRUE(alert());
    alert()->userSelectedAction(c.button);
    EXPECT_FALSE(more->presentedViewController()) << c.button;
    EXPECT_EQ(handOffs(), c.opened) << c.button << " " << c.store << " " << c.httpsHandled;
  }
}

TEST_F(MoreScreenTest, InvoiceAppOpensTheOtherStorePageWithoutAsking) {
  // With https unhandled the page still opens: this row does not ask whether the scheme can be
  // handled.
  ui::Application::shared().setSchemeHandled("https", false);
  tapRow(2);
  EXPECT_EQ(handOffs(), std::vector<std::string>{"https://apps.example/invoice"});

  ui::Application::shared().clearHandOffs();
  // An empty address opens nothing.
  more->addresses.invoiceAppStoreAddress = "";
  tapRow(2);
  EXPECT_TRUE(handOffs().empty());
}

TEST_F(MoreScreenTest, ContactOpensTheFirstMailRouteThatCanBeOpened) {
  struct Case {
    std::vector<std::string> installed;
    std::optional<std::string> opened;
  };
  // mailto wins whenever it is handled, and googlegmail wins over ymail. Each route builds its own
  // compose address from the contact e-mail.
  const Case cases[] = {
      {{"mailto", "googlegmail", "ms-outlook", "ymail"}, "mailto:hello@maker.example"},
      {{"ms-outlook"}, "ms-outlook://compose?to=hello@maker.example"},
      {{"ymail", "googlegmail"}, "googlegmail://co?to=hello@maker.example"},
      {{"ymail"}, "ymail://mail/compose?to=hello@maker.example"},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Only the routes in this case are marked handled; the rest are switched off first.
    for (const char* scheme : kMailSchemes) ui::Application::shared().setSchemeHandled(scheme, false);
    for (const auto& scheme : c.installed) ui::Application::shared().setSchemeHandled(scheme, true);
    ui::Application::shared().clearHandOffs();
    tapRow(3);
    EXPECT_EQ(handOffs(), c.opened ? std::vector<std::string>{*c.opened} : std::vector<std::string>{})
        << testing::PrintToString(c.installed);
    // Contact never presents a screen, whether a route opens or not.
    EXPECT_FALSE(more->presentedViewController());
  }
}

TEST_F(MoreScreenTest, AContactAddressThatFormsNoAddressOpensNothing) {
  // A blank makes every route unusable; nothing is opened.
  more->addresses.contactEmail = "hello maker";
  tapRow(3);
  EXPECT_TRUE(handOffs().empty());
}

TEST(MoreAddressesTest, TheConfigurationNeedsThreeTexts) {
  // All three keys must be present as texts; a missing key, a number, an array or empty text
  // fails.
  const std::pair<const char*, bool> cases[] = {
      {R"({"appStoreAddress": "a", "invoiceAppStoreAddress": "b", "contactEmail": "c"})", true},
      {R"({"appStoreAddress": "a", "invoiceAppStoreAddress": "b"})", false},
      {R"({"appStoreAddress": "a", "invoiceAppStoreAddress": 2, "contactEmail": "c"})", false},
      {R"(["a", "b", "c"])", false},
      {"", false},
  };
  for (const auto& [json, decodes] : cases) EXPECT_EQ(MoreAddresses::decode(json).has_value(), decodes) << json;
}

TEST(MoreAddressesTest, ThePackagedPlaceholdersAreUsableAddresses) {
  apptest::usePackagedResources();
  const auto& packaged = MoreAddresses::packaged();
  EXPECT_TRUE(platform::web::Url::parse(packaged.appStoreAddress)->isHttp());
  // The packaged store address must still parse once the review query is appended, as Rate Now
  // does.
  EXPECT_TRUE(platform::web::Url::parse(packaged.appStoreAddress + MoreViewController::kReviewQuery));
  EXPECT_TRUE(platform::web::Url::parse(packaged.invoiceAppStoreAddress)->isHttp());
  EXPECT_TRUE(platform::web::Url::parse("mailto:" + packaged.contactEmail));
}

}  // namespace
}  // namespace wrenfold
