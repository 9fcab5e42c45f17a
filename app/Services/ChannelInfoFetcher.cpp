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
  if (!platform::web::Url::parse(link)) return std::nullopt;
  Result<std::string> body = platform::web::PageReader::platformDefault()->read(link);
  std::optional<ChannelInfo> info = body ? extractChannelInfo(std::move(body).value(), link, order) : std::nullopt;
  if (!info) platform::DebugLog::write("API Failing");
  return info;
}

}  // namespace

std::optional<ChannelInfo> extractChannelInfo(std::string page, const std::string& link, int64_t order) {
  const std::optional<platform::web::Url> address = platform::web::Url::parse(link);
  if (!address || !platform::web::isValidUtf8(page)) return std::nullopt;
  Result<HtmlDocument> document = HtmlDocument::parse(std::move(page));
  if (!document) return std::nullopt;
  const HtmlDocument& html = document.value();

  ChannelInfo info;
  info.shareLink = link;
  info.order = order;
  info.title = selectedText(html, "div.tgme_page_title");
  info.members = selectedText(html, "div.tgme_page_extra");
  info.description = selectedText(html, "div.tgme_page_description");
  if (Result<Selection> avatar = html.select("img.tgme_page_photo_image")) {
    info.imageUrl = avatar.value().attribute("src");
  }
  info.isVerified = html.elementsByClass("verified-icon").empty();
  info.username = address->lastPathComponent();
  if (!info.title || info.title->empty()) return std::nullopt;
  return info;
}

void ChannelInfoFetcher::fetchChannelInfo(const std::string& link, int64_t order, Completion completion) {
  platform::SerialQueue::create("ChannelInfoFetcher.queue")->post([link, order, completion = std::move(completion)] {
    std::optional<ChannelInfo> info = readChannelInfo(link, order);
    if (completion) completion(std::move(info));
  });
}

}  // namespace wrenfold
