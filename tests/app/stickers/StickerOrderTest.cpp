/*
 * Tests for ordering custom stickers: the text substitution on the confirmation screen, the stored
 * form of an order, and the three-screen flow from the Stickers list through package choice and
 * the order form to the confirmation. The flow tests build the list screen inside a navigation
 * stack and reach each later screen only by tapping, so every step goes through the real push.
 * Orders are written through a NetworkHandler whose only service is a fault-injecting database
 * over an in-memory tree. Reading that tree back lets a test check what landed, and setting a
 * write error lets it check the failure path. The form is given that handler after it is pushed.
 */
#include <gtest/gtest.h>

#include "app/Network/NetworkHandler.h"
#include "app/Network/StickerOrders.h"
#include "app/Network/Utility.h"
#include "app/App/ScreenFactory.h"
#include "app/ViewControllers/Sticker/CustomStickersPackageViewController.h"
#include "app/ViewControllers/Sticker/StickerConfirmationViewController.h"
#include "app/ViewControllers/Sticker/StickerFormViewController.h"
#include "app/ViewControllers/Sticker/StickerViewController.h"
#include "platform/services/database/EmbeddedDatabase.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/app/ui/AppResources.h"
#include "tests/support/MainLoop.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;
namespace services = platform::services;
using platform::json::Value;

// Fires the button's primary action directly, without hit-testing, so a hidden or covered button
// still reacts; deliverTap is the hit-tested way.
void tap(const ui::Outlet<ui::Button>& button) { button->sendActions(ui::ControlEvent::PrimaryAction); }

// The name placeholder is replaced first, then the user-name placeholder in the result. So a name
// holding the second placeholder gets filled, as in "x<telegram_username>y" becoming "xkimy". A
// user name holding the first placeholder stays literal, because that step has already run.
// Matching is exact and case-sensitive, so "<Sticker_Name>" and an unclosed "<sticker_name" are
// kept.
TEST(ConfirmationTextTest, ReplacesBothPlaceholdersEverywhereStickerNameFirst) {
  struct Case {
    std::string text, stickerName, telegramUsername, expected;
  };
  const Case cases[] = {
      {"Pack <sticker_name> for @<telegram_username>.", "Cats", "kim_01", "Pack Cats for @kim_01."},
      {"<sticker_name>/<sticker_name> <telegram_username>,<telegram_username>", "A", "b", "A/A b,b"},
      // The second step works on the result of the first.
      {"Name: <sticker_name>", "x<telegram_username>y", "kim", "Name: xkimy"},
      // A user name holding the first placeholder is left as typed.
      {"<telegram_username>", "Cats", "<sticker_name>", "<sticker_name>"},
      {"<Sticker_Name> <sticker_name", "Cats", "kim", "<Sticker_Name> <sticker_name"},
      {"", "Cats", "kim", ""},
      {"<sticker_name><telegram_username>", "", "", ""},
  };
  // The raw template is streamed into each failure so the failing case can be told apart.
  for (const Case& c : cases) {
    EXPECT_EQ(StickerConfirmationViewController::confirmationText(c.text, c.stickerName, c.telegramUsername),
              c.expected)
        << c.text;
  }
}

// The serialized object has these eight keys in this order, and a fractional timestamp such as
// 1700000123.5 survives. stickerOrderFromEntry must read back exactly what jsonObject wrote.
TEST(StickerOrderRecordTest, StoredFormRoundTripsAndMalformedEntriesAreLeftOut) {
  const StickerOrder order{CustomStickerPackage::business, "Cats", "@kim", "Ten\ncats", true, "DEVICE-1", 1700000123.5,
                           "pending"};
  const auto object = jsonObject(order);
  ASSERT_TRUE(object);
  EXPECT_EQ(*platform::json::serialize(*object),
            R"({"package":"business","stickerName":"Cats","telegramUsername":"@kim","description":"Ten\ncats",)"
            R"("photoUpload":true,"device":"DEVICE-1","timestamp":1700000123.5,"status":"pending"})");
  EXPECT_EQ(stickerOrderFromEntry(*object), order);

  const auto older = jsonObject(StickerOrder{CustomStickerPackage::personal, "Dogs", "lee", "", false, "D2", 10, "done"});
  // Three stored entries must be skipped: "bad-package" names a package outside the known ones,
  // "no-switch" has no photoUpload field, and "text" is a string rather than an object.
  const auto root = platform::json::parse(
      R"({"stickerOrder": {"bad-package": {"package": "family", "stickerName": "x", "telegramUsername": "y",
          "description": "", "photoUpload": false, "device": "d", "timestamp": 1, "status": "pending"},
          "no-switch": {"package": "personal", "stickerName": "x", "telegramUsername": "y", "description": "",
          "device": "d", "timestamp": 1, "status": "pending"}, "text": "order"}})");
  ASSERT_TRUE(root.ok());
  const auto* stored = root.value().find("stickerOrder")->asObject();
  platform::json::Object orders = *stored;
  orders.set("new", *object);
  orders.set("old", *older);
  // The store's root holds only "stickerOrder", with the three bad entries plus "new" and "old".
  auto store = platform::services::TreeStore::inMemory(Value::object(platform::json::Object{{"stickerOrder", Value::object(orders)}}));
  platform::services::StoreError error;
  // The result is an optional and is dereferenced here, so a read failure would abort the test.
  // Errors are reported through the out-parameter.
  const auto listed = *storedStickerOrders(*store, &error);
  ASSERT_EQ(listed.size(), 2u);
  // Key order and the newer timestamp both put "new" first, so this line holds under either sort.
  EXPECT_EQ(listed[0].key, "new");
  EXPECT_EQ(listed[1].key, "old");
  EXPECT_EQ(listed[1].order.status, "done");
  // A store with no "stickerOrder" node lists nothing, rather than failing.
  EXPECT_TRUE(storedStickerOrders(*platform::services::TreeStore::inMemory(), &error)->empty());
}

// The three order screens on the Stickers tab's stack, writing to an in-memory store whose
// writes can be made to fail.
struct StickerOrderFlowTest : testsupport::MainQueueTest {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<services::TreeStore> store = services::TreeStore::inMemory();
  // Wraps an embedded database over the same store that storedOrders reads, so every write the
  // flow makes can be seen directly in the tree.
  std::shared_ptr<services::FaultInjectingDatabase> database =
      std::make_shared<services::FaultInjectingDatabase>(std::make_shared<services::EmbeddedDatabase>(store));
  // Only the database slot of the ServiceSet is filled; ordering touches nothing else.
  NetworkHandler gateway{services::ServiceSet{database}};
  std::shared_ptr<ui::NavigationController> stack;

  void SetUp() override {
    MainQueueTest::SetUp();
    apptest::usePackagedResources();
    // Fixed so the device field of a stored order can be compared exactly ("DEVICE-42" in the
    // order test).
    Utility::shared().deviceId = "DEVICE-42";
    // The stack starts at the sticker list, as in the app, so package and form screens are reached
    // by real pushes.
    stack = ui::NavigationController::make(instantiateScreen<StickerViewController>(kStickerLayout));
    window->setRootViewController(stack);
  }
  // Returns null when the top screen is of another type, which lets a test assert which screen is
  // showing.
  template <typename Screen>
  std::shared_ptr<Screen> top() {
    return std::dynamic_pointer_cast<Screen>(stack->topViewController());
  }
  std::shared_ptr<CustomStickersPackageViewController> openPackages() {
    tap(top<StickerViewController>()->customStickersButton);
    return top<CustomStickersPackageViewController>();
  }
  // Chooses a package and taps Next. If Next pushed nothing, the result is null and no handler is
  // set; otherwise the form gets the fixture's handler in place of its own.
  std::shared_ptr<StickerFormViewController> openForm(bool business) {
    auto packages = openPackages();
    tap((business ? packages->businessPackageView : packages->personalPackageView)->selectionButton);
    tap(packages->nextButton);
    auto form = top<StickerFormViewController>();
    if (form) form->network = &gateway;
    return form;
  }
  void fill(StickerFormViewController& form, const std::string& name, const std::string& username) {
    form.stickerNameField->setText(name);
    form.telegramUsernameField->setText(username);
  }
  // Renders the presented alert as "title: message [action]…". When nothing is presented it gives
  // "(no alert)", so comparisons fail readably rather than crashing.
  std::string alertText(ui::ViewController& screen) {
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(screen.presentedViewController());
    if (!alert) return "(no alert)";
    std::string text = alert->alertTitle().value_or("") + ": " + alert->message().value_or("");
    for (const auto& action : alert->actions()) text += " [" + action.title + "]";
    return text;
  }
  // Keeps the tree it read in lastTree because the returned pointer points into it. Each call
  // replaces the tree, so an earlier result must not be used after a later call. A failed read
  // counts as an empty tree and yields null.
  const platform::json::Object* storedOrders() {
    lastTree = store->read({}, nullptr).value_or(Value());
    const Value* node = lastTree.find("stickerOrder");
    return node ? node->asObject() : nullptr;
  }
  Value lastTree;
};

// Next with no package chosen shows an alert and pushes nothing: the stack still holds only the
// list and the package screen.
TEST_F(StickerOrderFlowTest, NextNeedsAPackageAndTheChoiceIsExclusive) {
  auto packages = openPackages();
  ASSERT_TRUE(packages);
  tap(packages->nextButton);
  EXPECT_EQ(alertText(*packages), "Choose a Package: Pick a personal or a business package to go on. [Ok]");
  std::dynamic_pointer_cast<ui::AlertController>(packages->presentedViewController())->userSelectedAction(0);
  EXPECT_EQ(stack->viewControllers().size(), 2u);

  // Choosing business after personal clears personal. Only one card is chosen at a time, and the
  // chosen card shows the filled circle.
  tap(packages->personalPackageView->selectionButton);
  tap(packages->businessPackageView->selectionButton);
  EXPECT_FALSE(packages->personalPackageView->isChosen());
  EXPECT_TRUE(packages->businessPackageView->isChosen());
  EXPECT_EQ(packages->businessPackageView->selectionButton->image().description(), "symbol:circle.fill");
  tap(packages->nextButton);
  auto form = top<StickerFormViewController>();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->package, CustomStickerPackage::business);

  // Each back action pops exactly one screen: the form returns to the same package screen, and
  // that screen returns to the list.
  form->backAction();
  EXPECT_EQ(top<CustomStickersPackageViewController>(), packages);
  packages->backAction();
  EXPECT_EQ(stack->viewControllers().size(), 1u);
}

// The whole card takes a tap: its texts and its background choose it, as its button does.
TEST_F(StickerOrderFlowTest, ATapAnywhereOnAPackageCardChoosesIt) {
  // deliverTap is hit-tested, so it checks that taps on the card's title label and background
  // reach the selection.
  auto packages = openPackages();
  ASSERT_TRUE(packages);
  auto title = packages->personalPackageView->findView("personalPackageViewTitle");
  ASSERT_TRUE(title);
  EXPECT_TRUE(ui::deliverTap(*title));
  EXPECT_TRUE(packages->personalPackageView->isChosen());
  EXPECT_TRUE(ui::deliverTap(*packages->businessPackageView));
  EXPECT_TRUE(packages->businessPackageView->isChosen());
  EXPECT_FALSE(packages->personalPackageView->isChosen());
}

// The name and user name are stored and shown exactly as typed, surrounding spaces included, which
// is why the confirmation text has doubled spaces.
TEST_F(StickerOrderFlowTest, AnOrderIsStoredThenConfirmedWithTheNamesAsTyped) {
  auto form = openForm(false);
  ASSERT_TRUE(form);
  fill(*form, " Cats <3 ", "@kim_01");
  form->descriptionField->setText("Our two cats.");
  form->photoUploadControl->setOn(true);
  tap(form->orderButton);
  // The button is turned off synchronously on tap and back on only after the asynchronous write
  // has answered.
  EXPECT_FALSE(form->orderButton->isEnabled()) << "one order per tap while the write is under way";
  EXPECT_EQ(top<StickerFormViewController>(), form) << "no confirmation before the write succeeded";

  ASSERT_TRUE(testsupport::runMainUntil([&] { return top<StickerConfirmationViewController>() != nullptr; }));
  EXPECT_TRUE(form->orderButton->isEnabled());
  const auto* orders = storedOrders();
  ASSERT_TRUE(orders);
  ASSERT_EQ(orders->size(), 1u);
  const auto& [key, value] = *orders->begin();
  // The order's key is produced by the flow, so only its 36-character length is checked.
  EXPECT_EQ(key.size(), 36u);
  // The timestamp equals the manual clock's current reading, because the test never advances that
  // clock.
  EXPECT_EQ(stickerOrderFromEntry(value),
            (StickerOrder{CustomStickerPackage::personal, " Cats <3 ", "@kim_01", "Our two cats.", true, "DEVICE-42",
                          clock_->now(), "pending"}));

  auto confirmation = top<StickerConfirmationViewController>();
  EXPECT_EQ(confirmation->stickerName, " Cats <3 ");
  EXPECT_EQ(confirmation->telegramUsername, "@kim_01");
  EXPECT_EQ(confirmation->infoLabel->text(),
            "Thank you! Your order for  Cats <3  has been received. We will contact you on Telegram at @kim_01.");

  // The OK button is found by its view identifier; tapping it pops straight back to the list,
  // animated.
  auto ok = std::dynamic_pointer_cast<ui::Button>(confirmation->view()->findView("okButton"));
  ASSERT_TRUE(ok);
  ok->sendActions(ui::ControlEvent::PrimaryAction);
  EXPECT_EQ(stack->viewControllers().size(), 1u);
  EXPECT_TRUE(stack->lastTransition()->animated);
}

// Blank-only text such as " \t " or "\n" counts as missing. The name is checked before the user
// name, so the case with both empty gets the name message.
TEST_F(StickerOrderFlowTest, AFormWithoutItsNamesGetsAMessageAndWritesNothing) {
  struct Case {
    std::string name, username, message;
  };
  const Case cases[] = {
      {"", "kim", "Please enter a name for your stickers."},
      {" \t ", "kim", "Please enter a name for your stickers."},
      {"Cats", "", "Please enter your Telegram username, so that we can reach you."},
      {"Cats", "\n", "Please enter your Telegram username, so that we can reach you."},
      {"", "", "Please enter a name for your stickers."},
  };
  auto form = openForm(true);
  ASSERT_TRUE(form);
  // The same form is refilled for every case. Dismissing the alert and draining the queue returns
  // it to a state that can be tapped again.
  for (const Case& c : cases) {
    fill(*form, c.name, c.username);
    tap(form->orderButton);
    EXPECT_EQ(alertText(*form), "Error: " + c.message + " [Ok]") << c.name << "|" << c.username;
    std::dynamic_pointer_cast<ui::AlertController>(form->presentedViewController())->userSelectedAction(0);
    testsupport::drainMain();
    EXPECT_TRUE(form->orderButton->isEnabled());
  }
  // No case reaches the database: validation stops before any write is attempted.
  EXPECT_EQ(database->writesAttempted(), 0u);
  EXPECT_EQ(top<StickerFormViewController>(), form);
}

// A rejected write keeps the user on the form with the typed text and an enabled button, and
// leaves no "stickerOrder" node in the store.
TEST_F(StickerOrderFlowTest, AFailedWriteShowsErrorAndKeepsTheForm) {
  auto form = openForm(true);
  ASSERT_TRUE(form);
  fill(*form, "Cats", "kim");
  database->setWriteError(services::ServiceError{"permission denied"});
  tap(form->orderButton);
  ASSERT_TRUE(testsupport::runMainUntil([&] { return form->presentedViewController() != nullptr; }));
  EXPECT_EQ(alertText(*form), "Error: Your order could not be sent. Please try again. [Ok]");
  EXPECT_EQ(top<StickerFormViewController>(), form);
  EXPECT_EQ(form->stickerNameField->text(), "Cats");
  EXPECT_TRUE(form->orderButton->isEnabled());
  EXPECT_FALSE(storedOrders());

  // Trying again once the store works goes through.
  std::dynamic_pointer_cast<ui::AlertController>(form->presentedViewController())->userSelectedAction(0);
  // Clearing the injected error lets the same form, still filled in, submit successfully.
  database->setWriteError(std::nullopt);
  tap(form->orderButton);
  ASSERT_TRUE(testsupport::runMainUntil([&] { return top<StickerConfirmationViewController>() != nullptr; }));
  EXPECT_EQ(storedOrders()->size(), 1u);
}

// The form is popped and its last strong reference dropped while its write is pending, so the
// write's completion must not keep it alive. Draining the queue then runs that completion against
// a screen that is gone: nothing is pushed, yet the order is still stored.
TEST_F(StickerOrderFlowTest, AnAnswerAfterTheFormHasGoneIsDropped) {
  auto form = openForm(false);
  ASSERT_TRUE(form);
  fill(*form, "Cats", "kim");
  tap(form->orderButton);
  form->backAction();
  std::weak_ptr<StickerFormViewController> gone = form;
  form.reset();
  EXPECT_TRUE(gone.expired());
  testsupport::drainMain();
  EXPECT_TRUE(top<CustomStickersPackageViewController>());
  EXPECT_EQ(storedOrders()->size(), 1u) << "the write itself was made";
}

// The Application records hand-offs instead of opening them, so the test can check that the
// support button hands off exactly one mail address.
TEST_F(StickerOrderFlowTest, SupportWritesThroughTheFirstMailRoute) {
  auto packages = openPackages();
  ASSERT_TRUE(packages);
  ui::Application::shared().clearHandOffs();
  tap(packages->supportButton);
  ASSERT_EQ(ui::Application::shared().handOffs().size(), 1u);
  EXPECT_EQ(ui::Application::shared().handOffs()[0].address, "mailto:support@wrenfold.example");
}

}  // namespace
}  // namespace wrenfold
