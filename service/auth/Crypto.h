#pragma once

#include <optional>
#include <string>
#include <string_view>

// Small wrappers over OpenSSL's libcrypto for the service's tokens. Any thread.
namespace service::auth {

// `count` bytes from the system's cryptographic random source. Stops the process when that
// source fails (no token may be made from weak randomness).
std::string randomBytes(size_t count);
std::string sha256(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
// Compares in time that depends only on the lengths.
bool constantTimeEqual(std::string_view a, std::string_view b);

// Base64 with the URL alphabet and no padding (RFC 4648 §5), as tokens carry it.
std::string base64url(std::string_view bytes);
// None when `text` is not such a text.
std::optional<std::string> fromBase64url(std::string_view text);
std::string hex(std::string_view bytes);

}  // namespace service::auth
