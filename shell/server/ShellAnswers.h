#pragma once

#include <string>
#include <string_view>

#include "platform/json/JsonValue.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "shell/server/ServedFiles.h"

namespace shell {

// The shell's answers, each with the headers every answer of the shell carries: a strict
// Content-Security-Policy (the page runs its own scripts and talks to this server only),
// nosniff, no referrer, no framing, no caching. Plain functions; any thread.

// The fields every answer of the page's routes carries.
void securePageAnswer(platform::net::HttpFields& fields);

platform::net::HttpResponse jsonAnswer(int status, const platform::json::Value& body);
// {"error": message} with `status`.
platform::net::HttpResponse errorAnswer(int status, std::string_view message);
// A served file or image, whole or the one range `range` asks (206, or 416 past its end),
// under a policy that runs nothing even when opened on its own.
platform::net::HttpResponse fileAnswer(const ServedFile& file, std::optional<std::string_view> range);

// Whether a request's Content-Type names exactly `mediaType` ("application/json"), in any
// case, with or without parameters ("; charset=utf-8"). A header sent twice names nothing.
bool hasMediaType(const platform::net::HttpRequestHead& head, std::string_view mediaType);

}  // namespace shell
