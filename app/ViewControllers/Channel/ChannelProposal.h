#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Models/Category.h"
#include "app/Models/ChannelRequest.h"
#include "app/Services/ChannelInfo.h"

namespace wrenfold {

// How a channel proposed on the Add channel screen becomes a request. Pure functions: any
// thread.

// `text` without the white space and line breaks at both ends (Unicode space separators, tab,
// and the line breaks U+000A…U+000D, U+0085, U+2028, U+2029). Nothing else changes. Bytes
// that are not UTF-8 are kept as they are.
std::string trimmedLink(std::string_view text);

// The search terms of a proposed channel: `title` split at every white-space character that
// is not a line break (Unicode space separators and tab), keeping the empty pieces between
// adjacent separators (an empty title gives one empty term); then `username`, then
// `categoryTitle`.
std::vector<std::string> proposalTerms(std::string_view title, const std::string& username,
                                       const std::string& categoryTitle);

// A pending request for the previewed channel `info` in `category`, sent from `device`: the
// channel gets a new random upper-case UUID as id, the terms above, origin "user", order 0
// and the time `now()`; the request's own time is a second reading of `now()`.
ChannelRequest makeChannelRequest(const ChannelInfo& info, const Category& category, const std::string& device,
                                  const std::function<double()>& now);

}  // namespace wrenfold
