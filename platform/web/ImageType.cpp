/*
 * Recognizes raster formats by fixed signatures at the start of the bytes and SVG by scanning
 * markup: hasSvgRoot() skips the byte-order mark, blanks and non-element constructs up to the
 * first tag, then judges that tag's local name.
 */
#include "platform/web/ImageType.h"

#include "platform/web/Ascii.h"

namespace platform::web {
namespace {

using ascii::isBlank;

// Position just past `terminator` at or after `from`; npos when it never comes.
size_t skipPast(std::string_view text, size_t from, std::string_view terminator) {
  const size_t at = text.find(terminator, from);
  return at == std::string_view::npos ? std::string_view::npos : at + terminator.size();
}

bool hasSvgRoot(std::string_view text) {
  size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  // npos from a failed skip ends the loop: an unclosed comment, instruction or document type is
  // not SVG.
  while (i != std::string_view::npos && i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i >= text.size() || text[i] != '<') return false;
    const std::string_view rest = text.substr(i);
    if (rest.substr(0, 4) == "<!--") {
      i = skipPast(text, i + 4, "-->");
    } else if (rest.substr(0, 2) == "<?") {
      i = skipPast(text, i + 2, "?>");
    } else if (rest.substr(0, 2) == "<!") {
      // A document type; an internal subset in brackets may hold ">" of its own.
      const size_t close = text.find('>', i);
      const size_t bracket = text.find('[', i);
      // For <!DOCTYPE svg [<!ENTITY e "a>b">]>, the skip goes past "]" and then ">", so the ">"
      // inside the subset is not taken as the end.
      i = bracket != std::string_view::npos && bracket < close ? skipPast(text, skipPast(text, bracket, "]"), ">")
                                                               : skipPast(text, i, ">");
    } else {
      size_t end = i + 1;
      while (end < text.size() && !isBlank(text[end]) && text[end] != '>' && text[end] != '/') ++end;
      const std::string_view name = text.substr(i + 1, end - i - 1);
      const size_t colon = name.rfind(':');
      // The local name after the last colon counts, so <svg:svg> qualifies; end < size rejects a
      // name that runs to the end of the bytes.
      return (colon == std::string_view::npos ? name : name.substr(colon + 1)) == "svg" && end < text.size();
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> imageTypeOf(std::string_view bytes) {
  if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return "image/png";
  if (bytes.substr(0, 3) == "\xFF\xD8\xFF") return "image/jpeg";
  if (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a") return "image/gif";
  // The length check keeps substr(8, 4) from being called past the end, where it would throw.
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return "image/webp";
  if (hasSvgRoot(bytes)) return "image/svg+xml";
  return std::nullopt;
}

}  // namespace platform::web
