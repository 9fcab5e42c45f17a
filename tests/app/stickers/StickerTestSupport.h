#pragma once

#include <string>
#include <vector>

#include "app/Models/StickerPack.h"

namespace stickertest {

// A pack of `count` stickers whose uuids are "<prefix>-01", "<prefix>-02", …, each with a small
// "data:" image (nothing to download).
inline wrenfold::StickerPack pack(const std::string& title, const std::string& username, const std::string& prefix,
                                  size_t count, int64_t order = 0) {
  wrenfold::StickerPack pack;
  pack.title = title;
  pack.username = username;
  pack.uuid = prefix;
  pack.order = order;
  for (size_t i = 1; i <= count; ++i) {
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    pack.stickers.push_back({prefix + "-" + number, "x", "data:image/svg+xml;base64,PHN2Zy8+", ""});
  }
  return pack;
}

}  // namespace stickertest
