#pragma once

#include <optional>
#include <string_view>

#include "platform/runtime/Clock.h"

namespace platform::services {

// Waits longer than this (an hour) are taken as this: a service cannot park a client for ever.
inline constexpr double kLongestRetryAfterSeconds = 3600;

// The wait a Retry-After header asks for, in seconds: delta-seconds ("120") or an HTTP date
// ("Wed, 21 Oct 2015 07:28:00 GMT", and the older forms HTTP allows), measured from `now`
// (wall clock). A date already past is 0; anything longer than kLongestRetryAfterSeconds is
// that. None when the header is empty or neither form. Pure; any thread.
std::optional<double> retryAfterSeconds(std::string_view header, TimeStamp now);

}  // namespace platform::services
