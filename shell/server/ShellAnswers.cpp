/*
 * Builds the shell's HTTP answers. secure() sets the same protective headers on each, using the
 * page policy for the page's routes and a sandboxing policy for served files. jsonAnswer and
 * errorAnswer wrap JSON bodies. fileAnswer turns a ServedFile and a Range header into a whole,
 * partial or 416 answer, and hasMediaType checks a request's Content-Type.
 */
#include "shell/server/ShellAnswers.h"

namespace shell {

namespace json = platform::json;
namespace net = platform::net;

namespace {

constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; font-src 'self'; "
    "connect-src 'self'; media-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
// A served file opened on its own (an SVG, say) runs nothing.
constexpr const char* kFilePolicy = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

void secure(net::HttpFields& fields, const char* policy) {
  fields.set("Content-Security-Policy", policy);
  fields.set("X-Content-Type-Options", "nosniff");
  fields.set("Referrer-Policy", "no-referrer");
  fields.set("X-Frame-Options", "DENY");
  fields.set("Cross-Origin-Resource-Policy", "same-origin");
  fields.set("Cache-Control", "no-store");
}

// Trims spaces and tabs at both ends, so "application/json ; charset=utf-8", cut at the ';', still
// matches.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

void securePageAnswer(net::HttpFields& fields) { secure(fields, kPagePolicy); }

net::HttpResponse jsonAnswer(int status, const json::Value& body) {
  // If serializing fails, the body falls back to "{}" instead of failing the answer.
  auto answer = net::HttpResponse::withBody(status, json::serialize(body).value_or("{}"), "application/json");
  securePageAnswer(answer.fields);
  return answer;
}

net::HttpResponse errorAnswer(int status, std::string_view message) {
  return jsonAnswer(status, json::Value::object({{"error", json::Value::string(std::string(message))}}));
}

net::HttpResponse fileAnswer(const ServedFile& file, std::optional<std::string_view> range) {
  using Kind = net::ByteRangeRequest::Kind;
  // Held bytes give their own size; a file on disk uses the size found when it was looked up.
  const uint64_t size = file.bytes ? file.bytes->size() : file.size;
  const net::ByteRangeRequest asked = net::parseByteRange(range, size);
  net::HttpResponse answer;
  if (asked.kind == Kind::Unsatisfiable) {
    // The 416 answer also carries a Content-Range built from the parsed request and the size.
    answer = errorAnswer(416, "the range asked lies past the file's end");
    answer.fields.set("Content-Range", net::contentRange(asked, size));
    return answer;
  }
  // Any kind other than Part serves the whole thing from offset 0 with status 200.
  const uint64_t offset = asked.kind == Kind::Part ? asked.offset : 0;
  const uint64_t length = asked.kind == Kind::Part ? asked.length : size;
  answer.status = asked.kind == Kind::Part ? 206 : 200;
  if (file.bytes) {
    // A part of held bytes is copied out: offset 100 and length 50 give bytes 100 to 149. A whole
    // answer reuses the held string.
    answer.body = asked.kind == Kind::Part
                      ? std::make_shared<const std::string>(file.bytes->substr(static_cast<size_t>(offset), length))
                      : file.bytes;
  } else {
    // A file on disk is not read here; the answer names the path and the span to stream.
    answer.file = net::HttpResponse::FilePart{file.path, offset, length};
  }
  answer.fields.set("Content-Type", file.mimeType);
  answer.fields.set("Accept-Ranges", "bytes");
  if (asked.kind == Kind::Part) answer.fields.set("Content-Range", net::contentRange(asked, size));
  if (!file.downloadName.empty()) answer.fields.set("Content-Disposition", "inline");
  // Files get the sandboxing policy, not the page's, so an image or SVG opened on its own runs
  // nothing.
  secure(answer.fields, kFilePolicy);
  return answer;
}

bool hasMediaType(const net::HttpRequestHead& head, std::string_view mediaType) {
  const auto type = head.fields.first("Content-Type");
  // A missing Content-Type, or one sent more than once, never matches.
  if (!type || head.fields.count("Content-Type") != 1) return false;
  return net::equalsIgnoringCase(trimmed(type->substr(0, type->find(';'))), mediaType);
}

}  // namespace shell
