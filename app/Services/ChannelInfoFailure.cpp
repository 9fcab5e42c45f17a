/*
 * Turns the page reader's and the markup parser's failure kinds into ChannelInfoFailure kinds, and
 * turns a failure into short text for people. words gives the fixed phrase for each kind, and
 * reason appends the detail. channelIsGone separates a channel that no longer exists from a page
 * that only cannot be read now.
 */
#include "app/Services/ChannelInfoFailure.h"

#include "platform/web/MarkupLimits.h"
#include "platform/web/PageReader.h"

namespace wrenfold {
namespace {

using Kind = ChannelInfoFailure::Kind;

// Falls through to "unknown" only for a value outside the listed enumerators.
std::string words(const ChannelInfoFailure& failure) {
  switch (failure.kind) {
    case Kind::NotAnAddress:
      return "not an address";
    case Kind::RefusedScheme:
      return "refused scheme";
    case Kind::ConnectionFailed:
      return "connection failed";
    case Kind::TooManyRedirects:
      return "too many redirects";
    case Kind::Status:
      // The status is part of the phrase, e.g. 503 gives "status 503".
      return "status " + std::to_string(failure.status);
    case Kind::TooLarge:
      return "too large";
    case Kind::TooDeep:
      return "too deep";
    case Kind::TimedOut:
      return "timed out";
    case Kind::NotUtf8:
      return "not UTF-8";
    case Kind::NoTitle:
      return "no channel title";
  }
  return "unknown";
}

// NotUtf8 and NoTitle never come from the reader; extractChannelInfo produces them. A reader kind
// not listed here becomes ConnectionFailed.
Kind kindOf(platform::web::ReadFailure::Kind kind) {
  using Read = platform::web::ReadFailure::Kind;
  switch (kind) {
    case Read::NotAnAddress:
      return Kind::NotAnAddress;
    case Read::RefusedScheme:
      return Kind::RefusedScheme;
    case Read::ConnectionFailed:
      return Kind::ConnectionFailed;
    case Read::TooManyRedirects:
      return Kind::TooManyRedirects;
    case Read::Status:
      return Kind::Status;
    case Read::TooLarge:
      return Kind::TooLarge;
    case Read::TimedOut:
      return Kind::TimedOut;
  }
  return Kind::ConnectionFailed;
}

Kind kindOf(platform::web::MarkupBreach::Kind kind) {
  using Breach = platform::web::MarkupBreach::Kind;
  switch (kind) {
    // Too many nodes is reported as too large, because it grows with the page's size.
    case Breach::TooLarge:
    case Breach::TooManyNodes:
      return Kind::TooLarge;
    case Breach::TooDeep:
    // Too many attributes in one tag is grouped with nesting as markup the parser refuses.
    case Breach::TooManyAttributes:
      return Kind::TooDeep;
  }
  return Kind::TooDeep;
}

}  // namespace

ChannelInfoFailure ChannelInfoFailure::fromRead(const platform::web::ReadFailure& failure) {
  const Kind kind = kindOf(failure.kind);
  // A status says all there is to say; the reader's words would only repeat it.
  return {kind, failure.status, kind == Kind::Status ? std::string() : failure.message};
}

ChannelInfoFailure ChannelInfoFailure::fromMarkup(const platform::web::MarkupBreach& breach) {
  return {kindOf(breach.kind), 0, breach.message};
}

// Only a 404 counts as gone; 410, 500 or a 429 count as out of reach.
bool ChannelInfoFailure::channelIsGone() const {
  return kind == Kind::NoTitle || (kind == Kind::Status && status == 404);
}

std::string ChannelInfoFailure::reason() const {
  std::string text = words(*this);
  // E.g. TimedOut with detail "after 30 s" gives "timed out: after 30 s"; an empty detail adds
  // nothing, so a status gives just "status 404".
  if (!detail.empty()) text += ": " + detail;
  return text;
}

}  // namespace wrenfold
