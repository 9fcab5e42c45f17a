#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wrenfold {

// The error of the sticker catalogue: the `stickers` node does not have the expected shape.
enum class LocalError { general };

// One sticker of a pack. A plain value.
struct Sticker {
  std::string uuid;   // also the name of the packaged preview image
  std::string emoji;  // stored, not shown
  std::string url;    // address of the sticker image
  std::string fileId;  // Telegram file identifier; empty when absent

  bool operator==(const Sticker&) const = default;
};

// A sticker pack that can be added to Telegram. A plain value.
struct StickerPack {
  std::string username;  // short name of the Telegram sticker set
  std::string uuid;
  std::string title;
  std::vector<Sticker> stickers;  // in display order
  double timestamp = 0;
  int64_t order = 0;  // smaller first

  bool operator==(const StickerPack&) const = default;
};

}  // namespace wrenfold
