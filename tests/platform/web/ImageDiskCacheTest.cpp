/*
 * Fills an ImageDiskCache in a fresh temporary folder past its byte capacity. It checks that the
 * files in the folder stay within that capacity and that the least recently used image is the one
 * removed. A second cache opened on the same folder must count the files already there.
 */
#include "platform/web/ImageDiskCache.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace platform::web {
namespace {

namespace fs = std::filesystem;

// Sums the sizes of the folder's direct entries, which is the total checked against the capacity.
size_t folderBytes(const fs::path& folder) {
  size_t total = 0;
  for (const auto& entry : fs::directory_iterator(folder)) total += entry.file_size();
  return total;
}

TEST(ImageDiskCacheTest, StaysWithinItsCapacityDroppingTheLeastRecentlyUsed) {
  std::string pattern = (fs::temp_directory_path() / "image-disk-cache-test-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  // Each image is 10000 bytes starting with a GIF header and filled with its name letter. Three
  // fit under 35000 and a fourth does not.
  const auto image = [](char name) {
    std::string bytes("GIF89a", 6);
    bytes.resize(10000, name);
    return ImageData{std::string("https://cdn/") + name, "image/gif", bytes};
  };
  {
    ImageDiskCache cache(folder, 35000);  // room for three images of about 10 kB
    cache.store(image('a'));
    cache.store(image('b'));
    cache.store(image('c'));
    // Using "a" makes "b" the least recently used.
    for (const auto& entry : fs::directory_iterator(folder)) {
      fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    ASSERT_NE(cache.find("https://cdn/a"), nullptr);
    cache.store(image('d'));
    EXPECT_LE(folderBytes(folder), 35000u);
    EXPECT_NE(cache.find("https://cdn/a"), nullptr);
    EXPECT_EQ(cache.find("https://cdn/b"), nullptr);
    EXPECT_NE(cache.find("https://cdn/d"), nullptr);
    EXPECT_EQ(cache.find("https://cdn/d")->bytes, image('d').bytes);
  }
  // A new cache over the same folder counts what is already there.
  {
    ImageDiskCache cache(folder, 35000);
    // These two images overflow the capacity only if the files left by the first cache are
    // counted.
    cache.store(image('e'));
    cache.store(image('f'));
    EXPECT_LE(folderBytes(folder), 35000u);
    EXPECT_NE(cache.find("https://cdn/f"), nullptr);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace platform::web
