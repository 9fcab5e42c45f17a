#pragma once

#include <string_view>
#include <vector>

#include "app/Models/ChannelList.h"

namespace wrenfold {

// The search rule, done directly: every call normalises and segments its texts afresh. It is
// the definition that ChannelSearchIndex answers faster. Plain functions: any thread.

// Whether `term` begins with `query`, comparing user-perceived characters (extended grapheme
// clusters) one by one from the start, each up to canonical equivalence (both texts in NFC):
// no case folding, no accent folding, no trimming. So "e" does not begin "é" even when the
// term writes it as "e" plus a combining accent, and a flag or a family emoji is one
// character. The empty query begins every term. A text that is not valid UTF-8 begins no term
// and is begun by no query but the empty one.
bool termBeginsWith(std::string_view term, std::string_view query);

// The channels of `channels`, in that order, having at least one term that `query` begins
// (as given: the caller trims it), sharing the records of `channels`. A channel without terms
// never matches.
ChannelList channelsMatchingLinearly(const ChannelList& channels, std::string_view query);

}  // namespace wrenfold
