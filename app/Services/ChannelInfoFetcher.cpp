#include "Services/ChannelInfoFetcher.h"

#include "platform/runtime/DebugLog.h"
#include "platform/runtime/SerialQueue.h"
#include "platform/web/HtmlDocument.h"
#include "platform/web/PageReader.h"
#include "platform/web/Url.h"
#include "platform/web/Utf8.h"

namespace wrenfold {
namespace {

using platform::web::HtmlDocument;
using platform::web::Result;
using platform::web::Selection;

// The combined text of `selector`'s selection; none when the selection fails.
std::optional<std::string> selectedText(const HtmlDocument& document, std::string_view selector) {
  Result<Selection> selection = document.select(selector);
  if (!selection) return std::nullopt;
  return selection.value().text();
}

std::optional<ChannelInfo> readChannelInfo(const std::string& link, int64_t order) {
  const std::optional<platform::web::Url> address = platform::web::Url::parse(link);
  if (!address) return std::nullopt;

  Result<std::string> body = platform::web::PageReader::platformDefault()->read(link);
  if (!body || !platform::web::isValidUtf8(body.value())) {
    platform::DebugLog::write("API Failing");
    return std::nullopt;
  }
  Result<HtmlDocument> document = HtmlDocument::parse(std::move(body).value());
  if (!document) {
    platform::DebugLog::write("API Failing");
    return std::nullopt;
  }
  const HtmlDocument& page = document.value();

  ChannelInfo info;
  info.shareLink = link;
  info.order = order;
  info.title = selectedText(page, "div.tgme_page_title");
  info.members = selectedText(page, "div.tgme_page_extra");
  info.description = selectedText(page, "div.tgme_page_description");
  if (Result<Selection> avatar = page.select("img.tgme_page_photo_image")) {
    info.imageUrl = avatar.value().attribute("src");
  }
  info.isVerified = page.elementsByClass("verified-icon").empty();
  info.username = address->lastPathComponent();

  if (!info.title || info.title->empty()) {
    platform::DebugLog::write("API Failing");
    return std::nullopt;
  }
  return info;
}

}  // namespace

void ChannelInfoFetcher::fetchChannelInfo(const std::string& link, int64_t order, Completion completion) {
  platform::SerialQueue::create("ChannelInfoFetcher.queue")->post([link, order, completion = std::move(completion)] {
    std::optional<ChannelInfo> info = readChannelInfo(link, order);
    if (completion) completion(std::move(info));
  });
}

}  // namespace wrenfold
