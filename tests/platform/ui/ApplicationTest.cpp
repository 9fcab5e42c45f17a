#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "platform/ui/NotificationCenter.h"
#include "tests/support/MainLoop.h"

namespace platform::ui {
namespace {

TEST(ApplicationTest, SchemesAreReadStrictly) {
  struct Case {
    const char* address;
    const char* scheme;
  };
  const Case cases[] = {
      {"tg://resolve?domain=wrenfold", "tg"},
      {"HTTPS://apps.example.com/app/id1", "https"},
      {"mailto:team@example.com", "mailto"},
      {"ms-outlook://compose?to=a@b.c", "ms-outlook"},
      {"googlegmail://co?to=x", "googlegmail"},
      {"tg://resolve?domain=has space", ""},
      {"://missing", ""},
      {"1tg://x", ""},
      {"no scheme at all", ""},
      {"tg\n://x", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Application::schemeOf(c.address), c.scheme) << c.address;
}

struct ApplicationFixture : testsupport::MainQueueTest {
  Application& app = Application::shared();
  void SetUp() override {
    MainQueueTest::SetUp();
    app.clearHandOffs();
  }
  void TearDown() override {
    app.setSchemeHandled("ms-outlook", false);
    app.setSchemeHandled("mailto", true);
    MainQueueTest::TearDown();
  }
};

TEST_F(ApplicationFixture, OpenRecordsEveryHandOffAndAnswersLater) {
  app.setSchemeHandled("mailto", false);
  app.setSchemeHandled("MS-Outlook", true);
  EXPECT_FALSE(app.canOpen("mailto:team@example.com"));
  EXPECT_TRUE(app.canOpen("ms-outlook://compose?to=team@example.com"));

  std::vector<std::string> answers;
  std::vector<std::string> noticed;
  auto token = NotificationCenter::shared().addObserver(Application::kDidHandOffNotification, [&](const Notification& n) {
    noticed.push_back(*n.userInfo.find("address")->asString());
  });
  app.open("tg://resolve?domain=wrenfold", {}, [&](bool ok) { answers.push_back(ok ? "tg:yes" : "tg:no"); });
  app.open("mailto:team@example.com", {{"universalLinksOnly", "0"}}, [&](bool ok) { answers.push_back(ok ? "mail:yes" : "mail:no"); });
  app.open("not an address");
  EXPECT_TRUE(answers.empty());
  testsupport::drainMain();
  EXPECT_EQ(answers, (std::vector<std::string>{"tg:yes", "mail:no"}));
  ASSERT_EQ(app.handOffs().size(), 3u);
  EXPECT_EQ(app.handOffs()[1].options.at("universalLinksOnly"), "0");
  EXPECT_FALSE(app.handOffs()[2].handled);
  EXPECT_EQ(noticed.size(), 3u);
}

TEST_F(ApplicationFixture, ActivityNotificationsReachLiveObserversOnly) {
  std::vector<std::string> seen;
  auto active = NotificationCenter::shared().addObserver(Application::kDidBecomeActiveNotification,
                                                         [&](const Notification&) { seen.push_back("active"); });
  auto resign = NotificationCenter::shared().addObserver(Application::kWillResignActiveNotification,
                                                         [&](const Notification&) { seen.push_back("resign"); });
  app.resignActive();  // not active yet: nothing
  app.becomeActive();
  app.becomeActive();
  app.resignActive();
  active.reset();
  app.becomeActive();
  app.resignActive();
  EXPECT_EQ(seen, (std::vector<std::string>{"active", "resign", "resign"}));
  EXPECT_EQ(NotificationCenter::shared().observerCount(Application::kDidBecomeActiveNotification), 0u);
}

}  // namespace
}  // namespace platform::ui
