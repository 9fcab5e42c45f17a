/*
 * Turns a channel previewed on the Add channel screen into a pending ChannelRequest. separatorAt
 * classifies one UTF-8 code point at a time. trimmedLink and proposalTerms both walk their text
 * with it, advancing by the byte length it reports, and makeChannelRequest uses proposalTerms to
 * fill the new channel's search terms.
 */
#include "app/ViewControllers/Channel/ChannelProposal.h"

#include <utf8proc.h>

#include "platform/runtime/Uuid.h"

namespace wrenfold {
namespace {

enum class Separator { none, space, lineBreak };

// What the code point at the start of `text` is, and how many bytes it takes (at least one;
// a byte that does not start a UTF-8 sequence counts alone and separates nothing).
Separator separatorAt(std::string_view text, size_t& length) {
  utf8proc_int32_t codePoint = 0;
  // utf8proc_iterate decodes one code point and returns its byte count, or a value of zero or
  // below when the bytes are not valid UTF-8.
  const auto read = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                     static_cast<utf8proc_ssize_t>(text.size()), &codePoint);
  if (read <= 0) {
    // Advancing one byte keeps the callers' loops moving past invalid input, and returning none
    // means those bytes count as content.
    length = 1;
    return Separator::none;
  }
  length = static_cast<size_t>(read);
  if ((codePoint >= 0x0A && codePoint <= 0x0D) || codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029) {
    return Separator::lineBreak;
  }
  if (codePoint == 0x09 || utf8proc_category(codePoint) == UTF8PROC_CATEGORY_ZS) return Separator::space;
  return Separator::none;
}

}  // namespace

std::string trimmedLink(std::string_view text) {
  size_t begin = 0;
  size_t end = 0;  // one past the last byte that is kept
  bool seenContent = false;
  // Only content moves `end`, so separators between pieces of content stay: for "  a b\n" begin is
  // 2, end is 5 and the result is "a b".
  for (size_t at = 0; at < text.size();) {
    size_t length = 0;
    const bool blank = separatorAt(text.substr(at), length) != Separator::none;
    if (!blank) {
      if (!seenContent) begin = at;
      seenContent = true;
      end = at + length;
    }
    at += length;
  }
  return seenContent ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::vector<std::string> proposalTerms(std::string_view title, const std::string& username,
                                       const std::string& categoryTitle) {
  std::vector<std::string> terms;
  size_t pieceStart = 0;
  for (size_t at = 0; at < title.size();) {
    size_t length = 0;
    // Only spaces split, so line breaks stay inside a piece. For "Daily  News" (two spaces) the
    // pieces are "Daily", "" and "News".
    if (separatorAt(title.substr(at), length) == Separator::space) {
      terms.emplace_back(title.substr(pieceStart, at - pieceStart));
      pieceStart = at + length;
    }
    at += length;
  }
  terms.emplace_back(title.substr(pieceStart));
  terms.push_back(username);
  terms.push_back(categoryTitle);
  return terms;
}

ChannelRequest makeChannelRequest(const ChannelInfo& info, const Category& category, const std::string& device,
                                  const std::function<double()>& now) {
  Channel channel;
  channel.id = platform::makeUuid();
  channel.categoryId = category.id;
  channel.terms = proposalTerms(info.title.value_or(""), info.username, category.title);
  channel.username = info.username;
  channel.shareLink = info.shareLink;
  channel.origin = "user";
  // now() is read again for the request below, so the channel's time and the request's time can
  // differ.
  channel.timestamp = now();
  channel.order = 0;
  ChannelRequest request;
  request.channel = std::move(channel);
  request.device = device;
  request.status = ChannelRequest::Status::pending;
  request.timestamp = now();
  return request;
}

}  // namespace wrenfold
