#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service::api {

// `bytes` in gzip form (zlib, default level); none when zlib fails.
std::optional<std::string> gzip(std::string_view bytes);

// Whether an Accept-Encoding value takes gzip (and does not refuse it with q=0).
bool acceptsGzip(std::string_view acceptEncoding);

}  // namespace service::api
