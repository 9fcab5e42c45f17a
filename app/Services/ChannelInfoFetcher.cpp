/*
 * Reads a channel's preview page and turns it into a ChannelInfo. fetchChannelInfo makes a serial
 * queue for each fetch, checks the link, and has the platform reader download the page back onto
 * that queue. It then runs extractChannelInfo there and hands the record or the failure to the
 * completion through deliver. extractChannelInfo is also called on its own by LinkCheck, so it
 * writes no log line.
 */
#include "app/Services/ChannelInfoFetcher.h"

#include "platform/runtime/DebugLog.h"
#include "platform/runtime/SerialQueue.h"
#include "platform/web/HtmlDocument.h"
#include "platform/web/PageReader.h"
#include "platform/web/Url.h"
#include "platform/web/Utf8.h"

namespace wrenfold {
namespace {

using platform::web::HtmlDocument;
using platform::Result;
using platform::web::Selection;

// The combined text of `selector`'s selection; none when the selection fails.
std::optional<std::string> selectedText(const HtmlDocument& document, std::string_view selector) {
  Result<Selection> selection = document.select(selector);
  // A selection that succeeds but is empty yields present, empty text, not none; the title check
  // below relies on that distinction.
  if (!selection) return std::nullopt;
  return selection.value().text();
}

ChannelInfoFailure failure(ChannelInfoFailure::Kind kind) { return ChannelInfoFailure{kind, 0, {}}; }

// Hands the outcome of a fetch to its completion.
void deliver(const ChannelInfoFetcher::Completion& completion, Result<ChannelInfo, ChannelInfoFailure> info) {
  // An empty completion makes the whole fetch silent; otherwise exactly one of record and failure
  // is passed.
  if (!completion) return;
  if (info) {
    completion(std::move(info).value(), std::nullopt);
  } else {
    completion(std::nullopt, info.failure());
  }
}

}  // namespace

Result<ChannelInfo, ChannelInfoFailure> extractChannelInfo(std::string page, const std::string& link, int64_t order) {
  const std::optional<platform::web::Url> address = platform::web::Url::parse(link);
  // The checks run in this order, so an unparsable link is reported as NotAnAddress whatever the
  // page holds, and a non-UTF-8 body is reported before any parsing.
  if (!address) return failure(ChannelInfoFailure::Kind::NotAnAddress);
  if (!platform::web::isValidUtf8(page)) return failure(ChannelInfoFailure::Kind::NotUtf8);
  Result<HtmlDocument, platform::web::MarkupBreach> document = HtmlDocument::parse(std::move(page));
  if (!document) return ChannelInfoFailure::fromMarkup(document.failure());
  const HtmlDocument& html = document.value();

  ChannelInfo info;
  info.shareLink = link;
  info.order = order;
  // Every field is filled before the title is checked, so a page without a title still costs a
  // full extraction before the record is discarded.
  info.title = selectedText(html, "div.tgme_page_title");
  info.members = selectedText(html, "div.tgme_page_extra");
  info.description = selectedText(html, "div.tgme_page_description");
  // The avatar's address is set only when the image element selects; otherwise imageUrl stays
  // none.
  if (Result<Selection> avatar = html.select("img.tgme_page_photo_image")) {
    info.imageUrl = avatar.value().attribute("src");
  }
  // True exactly when no element has that class, as ChannelInfo documents.
  info.isVerified = html.elementsByClass("verified-icon").empty();
  // The last component of the link's path, e.g. a path "/a/news" gives "news".
  info.username = address->lastPathComponent();
  // A missing or empty title both become NoTitle, which channelIsGone treats as a vanished
  // channel.
  if (!info.title || info.title->empty()) return failure(ChannelInfoFailure::Kind::NoTitle);
  return info;
}

void ChannelInfoFetcher::fetchChannelInfo(const std::string& link, int64_t order, Completion completion) {
  // Each call gets its own queue; the task below captures it, which keeps it alive until the read
  // has been handed it.
  std::shared_ptr<platform::SerialQueue> queue = platform::SerialQueue::create("ChannelInfoFetcher.queue");
  queue->post([queue, link, order, completion = std::move(completion)]() mutable {
    // Checked here as well as in extraction so that a bad link fails without any download and
    // without the debug line.
    if (!platform::web::Url::parse(link)) {
      deliver(completion, failure(ChannelInfoFailure::Kind::NotAnAddress));
      return;
    }
    // The read holds no thread while it waits; its answer comes back to this fetch's queue,
    // which runs nothing else meanwhile.
    platform::web::PageReader::platformDefault()->readOn(
        link, queue,
        [link, order, completion = std::move(completion)](platform::web::PageReader::Answer body) {
          if (!body) {
            platform::DebugLog::write("API Failing");
            deliver(completion, ChannelInfoFailure::fromRead(body.failure()));
            return;
          }
          Result<ChannelInfo, ChannelInfoFailure> info = extractChannelInfo(std::move(body).value(), link, order);
          if (!info) platform::DebugLog::write("API Failing");
          deliver(completion, std::move(info));
        });
  });
}

}  // namespace wrenfold
