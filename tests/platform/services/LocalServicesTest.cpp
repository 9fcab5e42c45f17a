/*
 * Exercises the local, file-backed service implementations and the video helpers against real
 * files in a temporary folder. LocalServicesTest gives each test its own TempDir. Its download
 * helper wraps a caller-owned FileStorage in a StorageReference and queues a getData call. It then
 * drains the main queue and returns whatever the callback delivered. In every test, a callback's
 * result is checked only after testsupport::drainMain has run. The video tests read the bundled
 * MP4 from the source tree, and the header tests feed copies of its bytes that have been cut or
 * altered on purpose.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "platform/runtime/ReadFile.h"
#include "platform/services/auth/Authentication.h"
#include "platform/services/embedded/EmbeddedServices.h"
#include "platform/services/keystore/KeyStore.h"
#include "platform/services/media/Mp4Header.h"
#include "platform/services/media/VideoFile.h"
#include "platform/services/messaging/Messaging.h"
#include "platform/services/storage/FileStorage.h"
#include "tests/support/MainLoop.h"
#include "tests/support/TempDir.h"

namespace {

using namespace platform::services;

class LocalServicesTest : public testsupport::MainQueueTest {
 protected:
  // A fresh temporary folder for each test; every path below is built from it with the / operator.
  testsupport::TempDir dir;

  // What one getData callback handed back; both members stay empty if the callback never ran.
  struct Download {
    std::optional<std::string> data;
    std::optional<ServiceError> error;
  };
  // Reads `path` under the storage root with a cap of `max` bytes. The shared_ptr gets a no-op
  // deleter because the storage lives on the caller's stack, so the reference must never delete
  // it.
  Download download(FileStorage& storage, const std::string& path, size_t max) {
    Download result;
    bool done = false;
    StorageReference(std::shared_ptr<FileStorage>(&storage, [](FileStorage*) {}))
        .child(path)
        .getData(max, [&](std::optional<std::string> data, std::optional<ServiceError> error) {
          result = {std::move(data), std::move(error)};
          done = true;
        });
    // Runs the queued main-queue work so the callback has fired before `done` is checked.
    testsupport::drainMain();
    EXPECT_TRUE(done);
    return result;
  }
};

TEST_F(LocalServicesTest, FileStorageDownloadsWithinTheSizeCapAndRefusesUnsafePaths) {
  std::filesystem::create_directories(dir / "storage/config");
  std::ofstream(dir / "storage/config/admin.json") << "{\"interstitialAdStatus\":true}";
  // Placed beside the storage root, as the target the escaping paths below try to reach.
  std::ofstream(dir / "outside.txt") << "secret";
  LocalFileStorage storage((dir / "storage").string());

  auto ok = download(storage, "config/admin.json", 1048576);
  EXPECT_EQ(ok.data, "{\"interstitialAdStatus\":true}");
  EXPECT_FALSE(ok.error);

  // The file holds 29 bytes, so a cap of 10 gives an error and no partial data.
  auto tooBig = download(storage, "config/admin.json", 10);
  EXPECT_FALSE(tooBig.data);
  EXPECT_TRUE(tooBig.error);

  // Each path must be refused: a missing file, two parent-directory escapes, an absolute path, an
  // empty segment from a doubled slash, and a folder rather than a file.
  for (const char* path : {"config/missing.json", "../outside.txt", "config/../../outside.txt", "/etc/passwd",
                           "config//admin.json", "config"}) {
    auto refused = download(storage, path, 1048576);
    EXPECT_FALSE(refused.data) << path;
    EXPECT_TRUE(refused.error) << path;
  }
}

TEST_F(LocalServicesTest, FileKeyStoreKeepsItemsAcrossInstancesInAnOwnerOnlyFile) {
  const auto file = dir / "keys/keystore.json";
  {
    // This instance is destroyed at the end of the block, so the second one can only find the
    // items through the file.
    FileKeyStore store(file);
    // A key that was never written reads as nullopt, not as an empty string.
    EXPECT_EQ(store.read("key.device.id"), std::nullopt);
    EXPECT_TRUE(store.write("key.device.id", "ABC"));
    EXPECT_TRUE(store.write("other", "x"));
  }
  FileKeyStore again(file);
  EXPECT_EQ(again.read("key.device.id"), "ABC");
  EXPECT_EQ(again.read("other"), "x");
  // Only the permission bits are compared: 0600 lets the owner read and write and gives no access
  // to anyone else.
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LocalServicesTest, SignInAndMessagingSucceedUnlessSetToFail) {
  LocalAuthentication auth;
  std::vector<bool> failed;
  auth.signInAnonymously([&](std::optional<ServiceError> e) { failed.push_back(e.has_value()); });
  // Failing is switched on between the two calls and before any drain, yet the result is false
  // then true. So each call's outcome follows the setting at the time of that call.
  auth.setFailing(true);
  auth.signInAnonymously([&](std::optional<ServiceError> e) { failed.push_back(e.has_value()); });
  testsupport::drainMain();
  EXPECT_EQ(failed, (std::vector<bool>{false, true}));

  LocalMessaging messaging;
  std::vector<std::string> titles;
  messaging.setMessageHandler([&](const PushMessage& m) { titles.push_back(m.title); });
  // Sending to a topic with no subscription returns false, and the handler records nothing.
  EXPECT_FALSE(messaging.send("all", PushMessage{"before", "", {}}));
  // Starts as a non-empty error so the check below proves the callback ran and cleared it.
  std::optional<ServiceError> subscribeError{ServiceError{"unset"}};
  messaging.subscribe("all", [&](std::optional<ServiceError> e) { subscribeError = e; });
  testsupport::drainMain();
  EXPECT_FALSE(subscribeError);
  // After subscribing, send returns true; the titles are read only after a drain.
  EXPECT_TRUE(messaging.send("all", PushMessage{"hello", "body", {}}));
  testsupport::drainMain();
  EXPECT_EQ(titles, (std::vector<std::string>{"hello"}));
}

TEST_F(LocalServicesTest, EmbeddedServicesSeedTheStoreAndStorageOnFirstRunOnly) {
  std::filesystem::create_directories(dir / "resources/storage/config");
  std::ofstream(dir / "resources/seed.json") << R"({"categories":{"c":{"title":"T"}}})";
  std::ofstream(dir / "resources/storage/config/admin.json") << "{}";
  // Live files go under data/ and seeds under resources/, so the checks can tell copied or loaded
  // data apart from its source.
  EmbeddedSettings settings;
  settings.storeFile = dir / "data/store/directory.sqlite";
  settings.seedFile = dir / "resources/seed.json";
  settings.storageFolder = dir / "data/storage";
  settings.storageSeedFolder = dir / "resources/storage";
  settings.keyStoreFile = dir / "data/keystore.json";
  StoreError error;
  {
    // These services are destroyed at the end of the block, before the second run opens the same
    // files.
    auto services = makeEmbeddedServices(settings, &error);
    ASSERT_TRUE(services) << error.message;
    // First run: the store is loaded from seed.json, so reading the root finds its categories.
    EXPECT_TRUE(services->store->read({}, &error)->find("categories"));
    const std::string categories[] = {"categories"};
    // Setting c to null removes the only category. The stored form keeps no empty objects, so the
    // whole store is left empty.
    services->store->update(categories, platform::json::Object{{"c", {}}}, &error);
  }
  // Changes the copy in storage so the second run can show that the seed is not copied over it
  // again.
  std::ofstream(dir / "data/storage/config/admin.json") << "{\"interstitialAdStatus\":false}";
  auto services = makeEmbeddedServices(settings, &error);
  ASSERT_TRUE(services) << error.message;
  EXPECT_FALSE(services->store->read({}, &error)) << "a store emptied by its user is not seeded again";
  EXPECT_EQ(platform::readFile(dir / "data/storage/config/admin.json").valueOr(""), "{\"interstitialAdStatus\":false}");

  // A fresh store path makes this a first run again, and the seed file it needs does not exist.
  // The open fails, and its message names the missing file.
  settings.seedFile = dir / "resources/missing.json";
  settings.storeFile = dir / "other/directory.sqlite";
  EXPECT_FALSE(makeEmbeddedServices(settings, &error));
  EXPECT_NE(error.message.find("missing.json"), std::string::npos);
}

}  // namespace

namespace {

TEST(VideoFileTest, ReadsTheDurationAndTheFirstFrameOfARealVideo) {
  // Built from the source folder given at compile time, so the test reads the video from the
  // source tree wherever it runs.
  const std::filesystem::path video = std::filesystem::path(WRENFOLD_SOURCE_DIR) / "resources/launch-video.mp4";
  const auto duration = platform::services::VideoFile::duration(video);
  ASSERT_TRUE(duration);
  // Accepts anything within 0.1 seconds of three seconds.
  EXPECT_NEAR(*duration, 3.0, 0.1);
  const auto png = platform::services::VideoFile::firstFramePng(video);
  ASSERT_TRUE(png);
  // Reading the two 4-byte fields at offsets 16 and 20 needs at least 24 bytes.
  ASSERT_GT(png->size(), 24u);
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Width and height stand big-endian in the IHDR chunk.
  auto be32 = [&](size_t at) {
    // Each byte is cast to unsigned char first, so bytes of 0x80 and above are not sign-extended
    // into the higher bits.
    return (static_cast<unsigned char>((*png)[at]) << 24) | (static_cast<unsigned char>((*png)[at + 1]) << 16) |
           (static_cast<unsigned char>((*png)[at + 2]) << 8) | static_cast<unsigned char>((*png)[at + 3]);
  };
  // The first frame is 390 pixels wide, read at offset 16, and 844 high, read at offset 20.
  EXPECT_EQ(be32(16), 390);
  EXPECT_EQ(be32(20), 844);
}

TEST(VideoFileTest, AFileThatIsNotAVideoGivesNothing) {
  testsupport::TempDir dir;
  // The name ends in .mp4 but the contents are text, so the extension alone gives nothing.
  std::ofstream(dir / "notes.mp4") << "these are not the frames you are looking for";
  EXPECT_FALSE(platform::services::VideoFile::duration(dir / "notes.mp4"));
  EXPECT_FALSE(platform::services::VideoFile::firstFramePng(dir / "notes.mp4"));
  // A path that does not exist also gives an empty result.
  EXPECT_FALSE(platform::services::VideoFile::firstFramePng(dir / "missing.mp4"));
}

// The duration an MP4's header gives, read without a decoder: the launch video's, and nothing
// from what is not an MP4 with a video track (the caller then asks FFmpeg).
TEST(Mp4HeaderTest, ReadsTheDurationOnlyFromAWholeMp4Header) {
  const std::filesystem::path video = std::filesystem::path(WRENFOLD_SOURCE_DIR) / "resources/launch-video.mp4";
  const auto duration = platform::services::mp4Duration(video);
  ASSERT_TRUE(duration);
  EXPECT_NEAR(*duration, 3.0, 0.1);

  // The whole file, which is the source of every altered copy below.
  const std::string bytes = platform::readFile(video).value();
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    std::string contents;
  };
  // The header's boxes by name, to cut the file at them.
  const size_t movie = bytes.find("moov");
  ASSERT_NE(movie, std::string::npos);
  std::string noVideo = bytes;
  // Every "vide" becomes "soun", so the track that was video is marked as sound. The search
  // resumes 4 bytes past each replacement.
  for (size_t at = noVideo.find("vide"); at != std::string::npos; at = noVideo.find("vide", at + 4)) {
    noVideo.replace(at, 4, "soun");
  }
  std::string noDuration = bytes;
  const size_t header = noDuration.find("mvhd");
  ASSERT_NE(header, std::string::npos);
  // Version 0: flags, two times and the timescale, then the duration.
  noDuration.replace(header + 4 + 16, 4, std::string(4, '\0'));
  // Writes a size far larger than the file into the four bytes before "moov", the field that holds
  // that box's size.
  std::string oversized = bytes;
  oversized.replace(movie - 4, 4, std::string("\x7f\xff\xff\xff", 4));
  // The two cut cases stop 4 and 40 bytes after the start of the box name "moov", so the movie
  // header is either absent or incomplete. The last case puts an 8-byte free box ahead of the
  // file's own first box.
  const std::vector<Case> cases = {
      {"text", "these are not the frames you are looking for"},
      {"empty", ""},
      {"cut before the movie's header", bytes.substr(0, movie + 4)},
      {"cut inside the movie's header", bytes.substr(0, movie + 40)},
      {"no video track", noVideo},
      {"a duration of zero", noDuration},
      {"a box longer than the file", oversized},
      {"not opening with its type box", std::string("\0\0\0\x08free", 8) + bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Binary and trunc make each case replace the previous clip completely, the empty case
    // included.
    std::ofstream(dir / "clip.mp4", std::ios::binary | std::ios::trunc) << c.contents;
    EXPECT_FALSE(platform::services::mp4Duration(dir / "clip.mp4"));
  }
  EXPECT_FALSE(platform::services::mp4Duration(dir / "missing.mp4"));
}

}  // namespace
