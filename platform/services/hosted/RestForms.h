#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/services/hosted/HostedSettings.h"

namespace platform::services {

// One HTTP request of the hosted REST forms, ready to send.
struct HttpCall {
  std::string method;  // "GET", "PATCH", "POST"
  std::string url;     // with its query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A body longer than this fails the call; 0 for no limit of the call's own.
  size_t maxBodyBytes = 0;
  // The call fails once it has taken this long in all; 0 for the transport's total limit.
  std::chrono::milliseconds timeout{0};
};

// The request forms of the hosted realtime database, sign-in, storage and push stream. Pure
// functions; every key, value and token is percent-encoded where it stands, so that none can
// change the path or add a parameter.
namespace rest {

// GET DATABASE/a/b.json, with `orderBy="CHILD"` when ordered, `equalTo=VALUE` (JSON-encoded:
// strings quoted, numbers plain) when bounded, and `auth=ID_TOKEN`.
HttpCall read(const HostedSettings& settings, const std::vector<std::string>& path, const std::string& orderByChild,
              const json::Value* equalTo, const std::string& idToken);
// PATCH DATABASE/a/b.json?auth=ID_TOKEN with the object as its body: a multi-path update.
HttpCall update(const HostedSettings& settings, const std::vector<std::string>& path, const json::Object& values,
                const std::string& idToken);
// POST SIGNUP?key=API_KEY {"returnSecureToken": true}.
HttpCall signUp(const HostedSettings& settings);
// POST REFRESH?key=API_KEY grant_type=refresh_token&refresh_token=TOKEN (a form).
HttpCall refresh(const HostedSettings& settings, const std::string& refreshToken);
// GET BUCKET/o/NAME?alt=media with "Authorization: Firebase ID_TOKEN"; NAME encoded whole
// ("config%2Fadmin.json"). A body over `maxSize` fails the call.
HttpCall download(const HostedSettings& settings, const std::string& name, size_t maxSize, const std::string& idToken);
// GET PUSH?topic=TOPIC&auth=ID_TOKEN, "Accept: text/event-stream", and "Last-Event-ID" when
// an event was seen before.
HttpCall pushStream(const std::string& streamUrl, const std::string& topic, const std::string& idToken,
                    const std::string& lastEventId);

// The tokens of a sign-up or refresh answer (either shape: "idToken", "refreshToken",
// "expiresIn", "localId" or "id_token", "refresh_token", "expires_in", "user_id").
struct SignInAnswer {
  std::string idToken;
  std::string refreshToken;
  double expiresInSeconds = 0;
  std::string userId;
};
std::optional<SignInAnswer> signInAnswer(const std::string& body);

// The message of an error answer ({"error": "…"} or {"error": {"message": "…"}}); empty when
// the body holds none.
std::string errorMessage(const std::string& body);

}  // namespace rest
}  // namespace platform::services
