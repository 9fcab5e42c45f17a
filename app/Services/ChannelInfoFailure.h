#pragma once

#include <string>

namespace platform::web {
struct ReadFailure;
struct MarkupBreach;
}  // namespace platform::web

namespace wrenfold {

// Why a channel's details could not be read from its web preview page. A plain value: the
// fetch delivers it beside an absent record, and whoever shows, keeps or reports a failed
// channel decides from it whether the channel is gone or only out of reach now.
struct ChannelInfoFailure {
  enum class Kind {
    NotAnAddress,      // the link is no address
    RefusedScheme,     // not http or https, at first or after a redirect
    ConnectionFailed,  // no connection, a refused or broken one, a TLS failure, no HTTP reply
    TooManyRedirects,  // the page kept redirecting
    Status,            // the page answered a status other than 2xx; see `status`
    TooLarge,          // the body, or the markup it would make, is larger than is read
    TooDeep,           // markup the parser refuses: nested too deeply, too many attributes in a tag
    TimedOut,          // the connection or the whole read took too long
    NotUtf8,           // the body is not UTF-8 text
    NoTitle,           // the page was read but names no channel (no title text)
  };

  Kind kind = Kind::ConnectionFailed;
  long status = 0;     // the HTTP status, for Kind::Status; 0 otherwise
  std::string detail;  // what the reader or the parser said, for people; may be empty

  // The reader's and the parser's reasons, in the application's kinds.
  static ChannelInfoFailure fromRead(const platform::web::ReadFailure& failure);
  static ChannelInfoFailure fromMarkup(const platform::web::MarkupBreach& breach);

  // True when the channel itself is gone: its page was read but names no channel, or answered
  // 404. Every other failure says nothing of the channel, only that its page cannot be read
  // now.
  bool channelIsGone() const;

  // The reason in a few words ("status 404", "timed out", "no channel title"), followed by
  // ": " and the detail when there is one.
  std::string reason() const;

  bool operator==(const ChannelInfoFailure&) const = default;
};

}  // namespace wrenfold
