#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "app/App/AppDelegate.h"
#include "platform/runtime/Paths.h"
#include "platform/services/ServiceSet.h"
#include "tests/support/MainLoop.h"
#include "tests/support/TempDir.h"

namespace wrenfold {
namespace {

struct ServiceConfigurationTest : testsupport::MainQueueTest {
  testsupport::TempDir folder;
  std::string configFile = (folder / "service-config.json").string();

  void SetUp() override {
    MainQueueTest::SetUp();
    platform::setAppPaths({WRENFOLD_SOURCE_DIR "/resources", folder / "data"});
    ::setenv("WRENFOLD_SERVICE_CONFIG", configFile.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("WRENFOLD_SERVICE_CONFIG");
    MainQueueTest::TearDown();
  }
  void writeConfig(const std::string& text) { std::ofstream(configFile, std::ios::trunc) << text; }
  static std::string withSignIn(bool failing) {
    return std::string(R"({"backend": "embedded", "embedded": {"failSignIn": )") + (failing ? "true" : "false") + "}}";
  }
  // Whether an anonymous sign-in through the configured services succeeds.
  bool signIn() {
    std::optional<bool> succeeded;
    platform::services::services().auth->signInAnonymously([&](auto error) { succeeded = !error; });
    testsupport::drainMain();
    EXPECT_TRUE(succeeded);
    return succeeded.value_or(false);
  }
};

TEST_F(ServiceConfigurationTest, SignInFollowsTheConfigurationsSwitchWhileTheApplicationRuns) {
  writeConfig(withSignIn(true));
  std::string error;
  ASSERT_TRUE(AppDelegate::System::standard().configureServices(&error)) << error;
  EXPECT_FALSE(signIn());
  writeConfig(withSignIn(false));
  EXPECT_TRUE(signIn());
  writeConfig(withSignIn(true));
  EXPECT_FALSE(signIn());
  writeConfig("{broken");  // unreadable now: the switch stays where it was
  EXPECT_FALSE(signIn());
}

TEST_F(ServiceConfigurationTest, AConfigurationThatCannotBeReadStopsTheLaunchWithItsReason) {
  std::string error;
  EXPECT_FALSE(AppDelegate::System::standard().configureServices(&error));
  EXPECT_NE(error.find(configFile), std::string::npos) << error;
}

}  // namespace
}  // namespace wrenfold
