/*
 * Runs ImageLoader against a loopback HTTP server whose routes count their hits. It checks
 * deliveries for images, data addresses and failures, and that concurrent loads of one address
 * share a single download. It also checks that failures are not kept and that the memory and disk
 * caches evict and persist. loadAndWait spins the main queue until a delivery arrives and checks
 * that the callback runs once, on the main queue, after load() returns. The hit counts, guarded by
 * mutex_, tell a download apart from a cache hit.
 */
#include "platform/web/ImageLoader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/runtime/MainQueue.h"
#include "platform/web/HtmlDocument.h"
#include "tests/platform/web/LoopbackServer.h"
#include "tests/support/MainLoop.h"

namespace platform::web {
namespace {

namespace fs = std::filesystem;

// Pads a PNG signature with `fill` to `size` bytes, never shorter than the eight-byte signature.
// Varying `fill` makes each route name's bytes distinct.
std::string pngBytes(size_t size, char fill = 'p') {
  std::string bytes("\x89PNG\r\n\x1A\n", 8);
  bytes.resize(std::max<size_t>(size, 8), fill);
  return bytes;
}

// A folder of its own under the system's temporary folder, removed afterwards.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "image-loader-test-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, which is why the pattern is a mutable string.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TemporaryFolder() {
    // The error-code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class ImageLoaderTest : public testsupport::MainQueueTest {
 protected:
  void SetUp() override {
    MainQueueTest::SetUp();
    httplib::Server& s = server_.server();
    // /png/<name>: a small PNG, different per name.
    s.Get(R"(/png/(\w+))", [this](const auto& req, auto& res) {
      count(req.path);
      // The first character of the captured name is the fill, so /png/a serves exactly
      // pngBytes(1000, 'a').
      res.set_content(pngBytes(1000, req.matches[1].str()[0]), "image/png");
    });
    s.Get("/text", [this](const auto& req, auto& res) {
      count(req.path);
      // The body is HTML under an image/png header, so null is delivered only if the loader judges
      // the bytes rather than the header.
      res.set_content("<html><body>not an image</body></html>", "image/png");
    });
    s.Get("/missing", [](const auto&, auto& res) { res.status = 404; });
    // Answers only once the test opens the gate.
    s.Get("/gated", [this](const auto& req, auto& res) {
      count(req.path);
      std::unique_lock lock(mutex_);
      // Also waking on stopping() lets the server shut down even when a test never opens the gate.
      gateChanged_.wait(lock, [this] { return gateOpen_ || server_.stopping(); });
      res.set_content(pngBytes(500), "image/png");
    });
    // Fails the first time, serves an image afterwards.
    s.Get("/flaky", [this](const auto& req, auto& res) {
      // count() returns the hit number after incrementing it, so only the first request gets 503.
      if (count(req.path) == 1) {
        res.status = 503;
      } else {
        res.set_content(pngBytes(100), "image/png");
      }
    });
    server_.start();
  }

  void TearDown() override {
    // Opening the gate before the base teardown releases any handler still blocked on /gated.
    openGate();
    MainQueueTest::TearDown();
  }

  int count(const std::string& path) {
    std::lock_guard lock(mutex_);
    // operator[] starts an unseen path at zero, so the first hit returns 1.
    return ++hits_[path];
  }
  int hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }
  void openGate() {
    {
      std::lock_guard lock(mutex_);
      gateOpen_ = true;
    }
    // Notifying after the lock is released lets the woken handler take mutex_ at once.
    gateChanged_.notify_all();
  }

  // Loads `address` and runs the main queue until the delivery; checks that it came once, on
  // the main queue, after load() had returned.
  std::shared_ptr<const ImageData> loadAndWait(ImageLoader& loader, const std::string& address) {
    bool returned = false;
    int deliveries = 0;
    std::shared_ptr<const ImageData> image;
    loader.load(address, [&](std::shared_ptr<const ImageData> delivered) {
      // returned is set only once load() has come back, so a delivery made during the call is
      // caught.
      EXPECT_TRUE(returned) << "delivered inside load()";
      EXPECT_TRUE(MainQueue::shared().isCurrentThread());
      ++deliveries;
      image = std::move(delivered);
    });
    returned = true;
    EXPECT_TRUE(testsupport::runMainUntil([&] { return deliveries > 0; }));
    // Draining after the first delivery gives a duplicate callback its chance to run, which makes
    // the count of one meaningful.
    testsupport::drainMain();
    EXPECT_EQ(deliveries, 1);
    return image;
  }

  // Only the memory capacity is set; tests that want a disk cache add diskFolder.
  static ImageLoader::Options memoryOnly(size_t capacity = 1024 * 1024) {
    ImageLoader::Options options;
    options.memoryCapacityBytes = capacity;
    return options;
  }

  testsupport::LoopbackServer server_;
  std::mutex mutex_;
  std::condition_variable gateChanged_;
  bool gateOpen_ = false;
  std::map<std::string, int> hits_;
};

TEST_F(ImageLoaderTest, DeliversImagesAndNullForEverythingElse) {
  const std::string groupPage = testsupport::telegramFixture("group-2023.html");
  // The saved group page's avatar source is a data address, so an image source from a real page
  // goes through the loader.
  const std::string groupAvatar =
      HtmlDocument::parse(groupPage).value().select("img.tgme_page_photo_image").value().attribute("src");
  // 26 is the length of the data:image/svg+xml;base64, prefix.
  ASSERT_EQ(groupAvatar.substr(0, 26), "data:image/svg+xml;base64,");

  struct Case {
    std::string address;
    const char* type;  // null: the delivery is null
  };
  // Null is expected for a non-image body, a 404, a non-image data type and a broken base64
  // payload. It is also expected for empty and unparseable addresses, the file and custom schemes,
  // and a port that refuses the connection.
  const Case cases[] = {
      {server_.address("/png/a"), "image/png"},
      {groupAvatar, "image/svg+xml"},
      {"data:image/svg+xml;utf8,%3Csvg%20xmlns%3D%22http%3A%2F%2Fwww.w3.org%2F2000%2Fsvg%22%2F%3E", "image/svg+xml"},
      {"data:image/png;base64,iVBORw0KGgo=", "image/png"},
      {server_.address("/text"), nullptr},
      {server_.address("/missing"), nullptr},
      {"data:text/plain,hello", nullptr},
      {"data:image/png;base64,%%%", nullptr},
      {"", nullptr},
      {"not an address", nullptr},
      {"file:///etc/hosts", nullptr},
      {"tg://resolve?domain=durov", nullptr},
      {"http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/a.png", nullptr},
  };
  ImageLoader loader(memoryOnly());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.substr(0, 80));
    const std::shared_ptr<const ImageData> image = loadAndWait(loader, c.address);
    if (c.type) {
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->mimeType, c.type);
      // The delivered image keeps the address as it was requested.
      EXPECT_EQ(image->address, c.address);
    } else {
      EXPECT_EQ(image, nullptr);
    }
  }
  // After the table, a repeat load of the first image checks its bytes exactly.
  EXPECT_EQ(loadAndWait(loader, server_.address("/png/a"))->bytes, pngBytes(1000, 'a'));
}

TEST_F(ImageLoaderTest, SharesALoadInFlightAndKeepsItsResult) {
  ImageLoader loader(memoryOnly());
  const std::string address = server_.address("/gated");
  std::vector<std::shared_ptr<const ImageData>> delivered;
  // Both loads start before the gate opens, so the second finds the first still in flight.
  loader.load(address, [&](auto image) { delivered.push_back(image); });
  loader.load(address, [&](auto image) { delivered.push_back(image); });
  openGate();
  ASSERT_TRUE(testsupport::runMainUntil([&] { return delivered.size() == 2; }));
  ASSERT_NE(delivered[0], nullptr);
  // Equal pointers show that both callbacks got one shared object, and one hit shows the server
  // was asked once.
  EXPECT_EQ(delivered[0], delivered[1]);
  EXPECT_EQ(hits("/gated"), 1);

  // The later load and cached() both return the kept object without another request.
  EXPECT_EQ(loadAndWait(loader, address), delivered[0]);
  EXPECT_EQ(loader.cached(address), delivered[0]);
  EXPECT_EQ(hits("/gated"), 1);
}

TEST_F(ImageLoaderTest, AFailureIsNotRemembered) {
  ImageLoader loader(memoryOnly());
  const std::string address = server_.address("/flaky");
  // The 503 delivers null and leaves nothing cached, so the second load goes to the server again
  // and gets the image.
  EXPECT_EQ(loadAndWait(loader, address), nullptr);
  EXPECT_EQ(loader.cached(address), nullptr);
  EXPECT_NE(loadAndWait(loader, address), nullptr);
  EXPECT_EQ(hits("/flaky"), 2);
}

TEST_F(ImageLoaderTest, MemoryCacheDropsTheLeastRecentlyUsedBeyondItsBytes) {
  // Room for two of the 1000-byte images, not three.
  ImageLoader loader(memoryOnly(2500));
  const std::string a = server_.address("/png/a"), b = server_.address("/png/b"), c = server_.address("/png/c");
  loadAndWait(loader, a);
  loadAndWait(loader, b);
  ASSERT_NE(loader.cached(a), nullptr);  // a is now more recent than b
  loadAndWait(loader, c);
  EXPECT_NE(loader.cached(a), nullptr);
  // Adding c needs 1000 more bytes in 2500, so b, the least recently used, is the one dropped.
  EXPECT_EQ(loader.cached(b), nullptr);
  EXPECT_NE(loader.cached(c), nullptr);

  loadAndWait(loader, b);
  // Reloading b downloads it a second time, while a was never fetched again.
  EXPECT_EQ(hits("/png/a"), 1);
  EXPECT_EQ(hits("/png/b"), 2);
}

TEST_F(ImageLoaderTest, DiskCacheServesLaterLoadersWithoutADownload) {
  TemporaryFolder folder;
  ImageLoader::Options options = memoryOnly();
  options.diskFolder = folder.path();
  const std::string address = server_.address("/png/d");

  ImageLoader writer(options);
  ASSERT_NE(loadAndWait(writer, address), nullptr);
  ASSERT_EQ(hits("/png/d"), 1);
  // Each cached file must be readable and writable by its owner only, with no other permission
  // bits.
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    EXPECT_EQ(entry.status().permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }

  // A new loader on the same folder finds the image through cached() alone, without any download.
  ImageLoader reader(options);
  const std::shared_ptr<const ImageData> cached = reader.cached(address);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->bytes, pngBytes(1000, 'd'));
  ImageLoader third(options);
  const std::shared_ptr<const ImageData> loaded = loadAndWait(third, address);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->bytes, pngBytes(1000, 'd'));
  EXPECT_EQ(hits("/png/d"), 1);

  // A damaged file is a miss, and the next load replaces it.
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    // Truncating and overwriting every cached file leaves bytes that are not an image.
    std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "garbage";
  }
  ImageLoader afterDamage(options);
  // A damaged file gives null here, rather than its contents.
  EXPECT_EQ(afterDamage.cached(address), nullptr);
  EXPECT_NE(loadAndWait(afterDamage, address), nullptr);
  EXPECT_EQ(hits("/png/d"), 2);
  // A loader created afterwards finds the image again, so the last load rewrote the damaged file.
  EXPECT_NE(ImageLoader(options).cached(address), nullptr);
}

}  // namespace
}  // namespace platform::web
