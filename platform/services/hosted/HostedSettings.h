#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace platform::services {

// Where the hosted services are and how long a request may take. The addresses are those of
// the hosted services' REST interfaces, or of one directory service (`wrenfold serve`) that
// speaks the same forms.
struct HostedSettings {
  // The realtime database: "/PATH.json" is appended ("https://PROJECT.firebaseio.com").
  std::string databaseUrl;
  // Anonymous sign-up ("https://identitytoolkit.googleapis.com/v1/accounts:signUp").
  std::string signUpUrl;
  // Token refresh ("https://securetoken.googleapis.com/v1/token").
  std::string tokenRefreshUrl;
  // Sent as "?key=" with sign-up and refresh.
  std::string apiKey;
  // The storage bucket: "/o/NAME?alt=media" is appended
  // ("https://firebasestorage.googleapis.com/v0/b/BUCKET").
  std::string storageBucketUrl;
  // The push stream (server-sent events); none where the service offers devices none.
  std::optional<std::string> pushStreamUrl;
  // Every request (but the push stream) fails once it has taken this long in all. An operation
  // answered 429 tries once more only when the wait its Retry-After asks for leaves time within
  // this limit, counted from the operation's start; the retry gets what is left.
  std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
  // Name lookup, connection and TLS handshake; counts toward requestTimeout.
  std::chrono::milliseconds connectTimeout = std::chrono::seconds(10);
  // A push stream that delivers nothing for this long (the service sends a keep-alive comment
  // every 15 seconds) is taken as lost and opened again.
  std::chrono::seconds streamIdleTimeout{45};
};

// The settings of a directory service at `baseUrl` ("http://127.0.0.1:8080"): its database,
// sign-in, storage and push routes on one host. `baseUrl` must be http or https with a host
// and nothing after it but an optional "/"; none otherwise.
std::optional<HostedSettings> directoryServiceSettings(const std::string& baseUrl, const std::string& apiKey);

}  // namespace platform::services
