#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace shell {

struct PageAsset {
  std::string mimeType;
  std::shared_ptr<const std::string> bytes;
};

// Everything the page itself is made of, read once at start into memory: the page's files
// (a fixed list), the font faces, the table of named colours and the application's icon.
// Routes are the fixed names of that list ("", "app.js", "fonts/Montserrat-Bold.woff2",
// "colors", "icon.svg"); nothing a request names is looked up on disk. Immutable after load:
// any thread.
class PageAssets {
 public:
  // The page's files in `pageFolder`, every "<name>.woff2" in `fontFolder`, the named
  // colours (the names in `colorsFile`, valued through the toolkit, plus the toolkit's own)
  // and the icon (an SVG drawing, `iconFile`). A missing page file stops the process (the
  // package is broken); missing fonts, colours or icon only leave the page with fewer.
  static PageAssets load(const std::filesystem::path& pageFolder, const std::filesystem::path& fontFolder,
                         const std::filesystem::path& colorsFile, const std::filesystem::path& iconFile);

  // The asset served at `route`, or null.
  const PageAsset* find(std::string_view route) const;

 private:
  std::map<std::string, PageAsset, std::less<>> assets_;
};

}  // namespace shell
