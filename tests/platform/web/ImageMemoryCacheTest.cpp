#include "platform/web/ImageMemoryCache.h"

#include <gtest/gtest.h>

namespace platform::web {
namespace {

std::shared_ptr<const ImageData> image(const std::string& address, size_t bytes) {
  return std::make_shared<const ImageData>(ImageData{address, "", std::string(bytes - address.size(), 'x')});
}

// The addresses kept, most recently used first, as one string.
std::string kept(ImageMemoryCache& cache, std::initializer_list<const char*> addresses) {
  std::string out;
  for (const char* address : addresses) {
    if (cache.find(address)) out += address;
  }
  return out;
}

TEST(ImageMemoryCacheTest, EvictsLeastRecentlyUsedToStayWithinItsBytes) {
  ImageMemoryCache cache(300);
  cache.insert(image("a", 100));
  cache.insert(image("b", 100));
  cache.insert(image("c", 100));
  EXPECT_EQ(cache.bytes(), 300u);
  ASSERT_NE(cache.find("a"), nullptr);  // order of use now: b, c, a
  cache.insert(image("d", 150));        // b and c must go for 150 bytes
  EXPECT_EQ(kept(cache, {"a", "b", "c", "d"}), "ad");
  EXPECT_EQ(cache.bytes(), 250u);

  // Replacing an entry counts only its new size.
  cache.insert(image("a", 50));
  EXPECT_EQ(cache.bytes(), 200u);
  EXPECT_EQ(cache.count(), 2u);

  // An image larger than the whole cache is not kept and evicts nothing.
  cache.insert(image("huge", 301));
  EXPECT_EQ(kept(cache, {"a", "d", "huge"}), "ad");
}

}  // namespace
}  // namespace platform::web
