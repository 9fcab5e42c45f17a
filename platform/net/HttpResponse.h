#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/HttpFields.h"

namespace platform::net {

// One answer. The server adds Content-Length (from the body) and the connection's own fields;
// everything else, Content-Type among them, is the caller's.
struct HttpResponse {
  // Part of a file, read as it is sent (a file that ends early ends the connection).
  struct FilePart {
    std::filesystem::path path;
    uint64_t offset = 0;
    uint64_t length = 0;
  };

  int status = 200;
  HttpFields fields;
  // The body: bytes held in memory (shared, never copied), or part of a file; neither for
  // an empty body.
  std::shared_ptr<const std::string> body;
  std::optional<FilePart> file;
  // Ends the connection after this answer, whatever the request asked.
  bool closeConnection = false;

  // An answer of `status` with `bytes` of type `contentType`.
  static HttpResponse withBody(int status, std::string bytes, std::string contentType);
  static HttpResponse withShared(int status, std::shared_ptr<const std::string> bytes, std::string contentType);
  uint64_t bodySize() const;
};

// The one range of bytes that a Range header asks of a resource, as the answer gives it.
struct ByteRangeRequest {
  enum class Kind {
    Whole,          // no range asked (or one this server does not serve in part): 200, all of it
    Part,           // 206 with Content-Range, `offset` and `length`
    Unsatisfiable,  // 416: the range lies past the end
  };
  Kind kind = Kind::Whole;
  uint64_t offset = 0;
  uint64_t length = 0;
};

// What `range` (the Range header's value; none without one) asks of `size` bytes. Only a
// single "bytes=" range is served in part; several ranges, another unit or a malformed value
// get the whole resource, as a server may answer.
ByteRangeRequest parseByteRange(std::optional<std::string_view> range, uint64_t size);

// "bytes 0-99/1234" for a part; "bytes */1234" for an unsatisfiable range.
std::string contentRange(const ByteRangeRequest& request, uint64_t size);

}  // namespace platform::net
