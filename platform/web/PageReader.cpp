#include "platform/web/PageReader.h"

#include "platform/web/CurlPageReader.h"

namespace platform::web {

std::shared_ptr<PageReader> PageReader::platformDefault() {
  static const auto* reader = new std::shared_ptr<PageReader>(std::make_shared<CurlPageReader>());
  return *reader;
}

}  // namespace platform::web
