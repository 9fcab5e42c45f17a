/*
 * Exercises how the service configuration file named by WRENFOLD_SERVICE_CONFIG is read and
 * applied: the standard system's configureServices step, readServiceConfiguration's parsing and
 * checks for the embedded and hosted backends, configureBackend's refusal of a hosted
 * configuration, and the channel-details cache settings. Each test gets a fresh temporary folder;
 * SetUp points the application's data path at its data subfolder and the variable at a file in the
 * folder, which writeConfig replaces whole. The sign-in test shows the embedded backend's
 * failSignIn switch following later writes to the file while the services stay configured.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/App/AppDelegate.h"
#include "app/Network/BackendSetup.h"
#include "app/Services/StoreCache.h"
#include "platform/runtime/Paths.h"
#include "platform/services/ServiceSet.h"
#include "tests/support/MainLoop.h"
#include "tests/support/TempDir.h"

namespace wrenfold {
namespace {

struct ServiceConfigurationTest : testsupport::MainQueueTest {
  testsupport::TempDir folder;
  // folder is declared first, so it is initialised before this path is built from it.
  std::string configFile = (folder / "service-config.json").string();

  void SetUp() override {
    MainQueueTest::SetUp();
    // The source resources folder stays as the read-only path; the writable data path is the
    // temporary folder's data subfolder.
    platform::setAppPaths({WRENFOLD_SOURCE_DIR "/resources", folder / "data"});
    ::setenv("WRENFOLD_SERVICE_CONFIG", configFile.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("WRENFOLD_SERVICE_CONFIG");
    MainQueueTest::TearDown();
  }
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before any later read.
  void writeConfig(const std::string& text) { std::ofstream(configFile, std::ios::trunc) << text; }
  static std::string withSignIn(bool failing) {
    // For example, withSignIn(true) yields {"backend": "embedded", "embedded": {"failSignIn":
    // true}}.
    return std::string(R"({"backend": "embedded", "embedded": {"failSignIn": )") + (failing ? "true" : "false") + "}}";
  }
  // Whether an anonymous sign-in through the configured services succeeds.
  bool signIn() {
    // Stays empty if the callback never runs; the EXPECT then fails and value_or returns false.
    std::optional<bool> succeeded;
    platform::services::services().auth->signInAnonymously([&](auto error) { succeeded = !error; });
    testsupport::drainMain();
    EXPECT_TRUE(succeeded);
    return succeeded.value_or(false);
  }
};

TEST_F(ServiceConfigurationTest, SignInFollowsTheConfigurationsSwitchWhileTheApplicationRuns) {
  writeConfig(withSignIn(true));
  const auto configured = AppDelegate::System::standard().configureServices();
  ASSERT_TRUE(configured.ok()) << configured.error();
  EXPECT_FALSE(signIn());
  writeConfig(withSignIn(false));
  EXPECT_TRUE(signIn());
  writeConfig(withSignIn(true));
  EXPECT_FALSE(signIn());
  writeConfig("{broken");  // unreadable now: the switch stays where it was
  // An unreadable file leaves the last readable switch in force, so sign-in still fails.
  EXPECT_FALSE(signIn());
}

TEST_F(ServiceConfigurationTest, AConfigurationThatCannotBeReadStopsTheLaunchWithItsReason) {
  // No file was written, so reading fails and the error must name the file's path.
  const auto configured = AppDelegate::System::standard().configureServices();
  ASSERT_FALSE(configured.ok());
  EXPECT_NE(configured.error().find(configFile), std::string::npos) << configured.error();
}

TEST_F(ServiceConfigurationTest, AHostedConfigurationNamesEachAddressOfTheServices) {
  writeConfig(R"({"backend": "hosted", "hosted": {
      "database": "https://wrenfold-demo.firebaseio.com",
      "signUp": "https://identitytoolkit.googleapis.com/v1/accounts:signUp",
      "tokenRefresh": "https://securetoken.googleapis.com/v1/token",
      "apiKey": "AIza-demo",
      "storageBucket": "https://firebasestorage.googleapis.com/v0/b/wrenfold-demo.appspot.com",
      "timeoutSeconds": 5}})");
  const auto read = readServiceConfiguration();
  ASSERT_TRUE(read.ok()) << read.error();
  const ServiceConfiguration& config = read.value();
  EXPECT_EQ(config.backend, "hosted");
  EXPECT_EQ(config.hosted.databaseUrl, "https://wrenfold-demo.firebaseio.com");
  EXPECT_EQ(config.hosted.apiKey, "AIza-demo");
  // Only the addresses given are set; with no pushStream entry the field stays empty.
  EXPECT_FALSE(config.hosted.pushStreamUrl) << "the hosted services offer devices no push stream";
  EXPECT_EQ(config.hosted.requestTimeout, std::chrono::seconds(5));
  // The hosted key store file is placed in the data folder set in SetUp.
  EXPECT_EQ(config.hostedKeyStoreFile, folder / "data" / "keystore.json");
  // Nothing is sent until the first operation.
  const auto configured = AppDelegate::System::standard().configureServices();
  ASSERT_TRUE(configured.ok()) << configured.error();
  EXPECT_TRUE(platform::services::services().database);
}

TEST_F(ServiceConfigurationTest, AHostedConfigurationWithoutUsableAddressesIsRefusedWithItsReason) {
  // Shared by the cases that need every required address so that only the field under test is at
  // fault; nothing is contacted, since only reading is exercised.
  const std::string complete = R"("database": "http://127.0.0.1:1", "signUp": "http://127.0.0.1:1/s",
      "tokenRefresh": "http://127.0.0.1:1/t", "storageBucket": "http://127.0.0.1:1/b")";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"backend": "hosted"})", "lacks \"database\""},
      {R"({"backend": "hosted", "hosted": {"database": "http://127.0.0.1:1"}})", "lacks \"signUp\""},
      {R"({"backend": "hosted", "hosted": {)" + complete + R"(, "pushStream": "file:///etc/passwd"}})",
       "\"pushStream\" is no http or https address"},
      {R"({"backend": "hosted", "hosted": {)" + complete + R"(, "timeoutSeconds": -1}})", "timeoutSeconds"},
      {R"({"backend": "cloud"})", "unknown backend: cloud"},
  };
  // Each case must fail as Invalid, and its message must contain the expected reason as a
  // substring.
  for (const auto& [text, reason] : cases) {
    writeConfig(text);
    const auto config = readServiceConfiguration();
    ASSERT_FALSE(config.ok()) << text;
    EXPECT_EQ(config.kind(), platform::ErrorKind::Invalid) << text;
    EXPECT_NE(config.error().find(reason), std::string::npos) << config.error();
  }
}

TEST_F(ServiceConfigurationTest, TheOperatorsStoreCommandsRefuseAHostedConfiguration) {
  writeConfig(R"({"backend": "hosted", "hosted": {"database": "http://127.0.0.1:1", "signUp": "http://127.0.0.1:1/s",
      "tokenRefresh": "http://127.0.0.1:1/t", "storageBucket": "http://127.0.0.1:1/b"}})");
  const auto services = configureBackend();
  ASSERT_FALSE(services.ok());
  // Refused rather than Invalid: the configuration itself is well formed, and the message points
  // to the --server URL option.
  EXPECT_EQ(services.kind(), platform::ErrorKind::Refused);
  EXPECT_NE(services.error().find("--server URL"), std::string::npos) << services.error();
}

TEST_F(ServiceConfigurationTest, TheLaunchKeepsChannelDetailsInTheDataFolderForTheConfiguredAge) {
  writeConfig(R"({"backend": "embedded", "channelDetails": {"maxAgeHours": 2, "maxRecords": 50}})");
  const auto configured = AppDelegate::System::standard().configureServices();
  ASSERT_TRUE(configured.ok()) << configured.error();
  StoreCache& cache = StoreCache::shared();
  // maxAgeHours 2 becomes 2 × 3600 = 7200 seconds.
  EXPECT_EQ(cache.maxAge, 2 * 60 * 60);
  ASSERT_TRUE(cache.file());
  EXPECT_EQ(cache.file()->file(), folder / "data" / "channel-details.sqlite");
  EXPECT_TRUE(testsupport::runMainUntil([&] { return cache.isLoaded(); }));
  EXPECT_TRUE(std::filesystem::exists(folder / "data" / "channel-details.sqlite"));
  // StoreCache is shared across tests, so its file and age are put back to the defaults before the
  // test ends.
  cache.keepInFile(nullptr);
  cache.maxAge = StoreCache::kDefaultMaxAge;
}

TEST_F(ServiceConfigurationTest, ChannelDetailsSettingsOutOfRangeTakeTheirDefaults) {
  struct Case {
    const char* details;
    double maxAgeSeconds;
    size_t maxRecords;
  };
  // An empty suffix gives the defaults, 86400 seconds and 10000 records; 0.5 hours is accepted as
  // 1800 seconds; zero, negative, wrongly typed or non-object settings fall back to the defaults.
  const Case cases[] = {
      {"", 24 * 60 * 60, 10000},
      {R"(, "channelDetails": {"maxAgeHours": 0.5, "maxRecords": 10})", 30 * 60, 10},
      {R"(, "channelDetails": {"maxAgeHours": -1, "maxRecords": 0})", 24 * 60 * 60, 10000},
      {R"(, "channelDetails": {"maxAgeHours": "a day", "maxRecords": true})", 24 * 60 * 60, 10000},
      {R"(, "channelDetails": 7)", 24 * 60 * 60, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.details);
    writeConfig(std::string(R"({"backend": "embedded")") + c.details + "}");
    const auto configuration = readServiceConfiguration();
    ASSERT_TRUE(configuration.ok()) << configuration.error();
    EXPECT_EQ(configuration.value().channelDetails.maxAgeSeconds, c.maxAgeSeconds);
    EXPECT_EQ(configuration.value().channelDetails.maxRecords, c.maxRecords);
  }
}

}  // namespace
}  // namespace wrenfold
