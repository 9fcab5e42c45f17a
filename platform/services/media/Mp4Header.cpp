#include "platform/services/media/Mp4Header.h"

#include <array>
#include <cstdint>
#include <fstream>

namespace platform::services {
namespace {

constexpr uint32_t fourCc(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
         uint32_t(uint8_t(text[3]));
}

// A box: its type and where its contents lie in the file.
struct Box {
  uint32_t type = 0;
  uint64_t start = 0;  // after its header
  uint64_t end = 0;
};

class Reader {
 public:
  explicit Reader(const std::filesystem::path& file) : in_(file, std::ios::binary) {
    std::error_code error;
    size_ = std::filesystem::file_size(file, error);
    if (error) size_ = 0;
  }
  uint64_t size() const { return size_; }

  // `count` big-endian bytes at `at`; none past the end.
  std::optional<uint64_t> number(uint64_t at, int count) {
    std::array<unsigned char, 8> bytes{};
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    if (!in_.read(reinterpret_cast<char*>(bytes.data()), count)) return std::nullopt;
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[static_cast<size_t>(i)];
    return value;
  }

  // The box at `at`, which must end by `limit`.
  std::optional<Box> box(uint64_t at, uint64_t limit) {
    const auto size = number(at, 4);
    const auto type = number(at + 4, 4);
    if (!size || !type) return std::nullopt;
    Box box{static_cast<uint32_t>(*type), at + 8, 0};
    uint64_t length = *size;
    if (length == 1) {
      const auto large = number(at + 8, 8);
      if (!large) return std::nullopt;
      length = *large;
      box.start = at + 16;
    } else if (length == 0) {
      length = limit - at;
    }
    if (length < box.start - at || length > limit - at) return std::nullopt;
    box.end = at + length;
    return box;
  }

  // The first box of `type` among those from `start` to `end`.
  std::optional<Box> find(uint64_t start, uint64_t end, uint32_t type) {
    for (uint64_t at = start; at + 8 <= end;) {
      const auto next = box(at, end);
      if (!next) return std::nullopt;
      if (next->type == type) return next;
      at = next->end;
    }
    return std::nullopt;
  }

 private:
  std::ifstream in_;
  uint64_t size_ = 0;
};

// Whether the track box `trak` is a video track (its media handler is "vide").
bool isVideoTrack(Reader& reader, const Box& trak) {
  const auto media = reader.find(trak.start, trak.end, fourCc("mdia"));
  const auto handler = media ? reader.find(media->start, media->end, fourCc("hdlr")) : std::nullopt;
  // Version and flags, a field kept at zero, then the handler's type.
  const auto type = handler && handler->start + 12 <= handler->end ? reader.number(handler->start + 8, 4) : std::nullopt;
  return type && *type == fourCc("vide");
}

}  // namespace

std::optional<double> mp4Duration(const std::filesystem::path& file) {
  Reader reader(file);
  if (reader.size() < 8) return std::nullopt;
  // An ISO base media file opens with its type box.
  const auto first = reader.box(0, reader.size());
  if (!first || first->type != fourCc("ftyp")) return std::nullopt;
  const auto movie = reader.find(0, reader.size(), fourCc("moov"));
  if (!movie) return std::nullopt;
  const auto header = reader.find(movie->start, movie->end, fourCc("mvhd"));
  if (!header) return std::nullopt;
  const auto version = reader.number(header->start, 1);
  if (!version || *version > 1) return std::nullopt;
  // Version 1 has 64-bit times and duration; version 0 32-bit ones.
  const uint64_t timescaleAt = header->start + (*version == 1 ? 20 : 12);
  const int durationBytes = *version == 1 ? 8 : 4;
  if (timescaleAt + 4 + static_cast<uint64_t>(durationBytes) > header->end) return std::nullopt;
  const auto timescale = reader.number(timescaleAt, 4);
  const auto duration = reader.number(timescaleAt + 4, durationBytes);
  const uint64_t unknown = *version == 1 ? UINT64_MAX : UINT32_MAX;
  if (!timescale || !duration || *timescale == 0 || *duration == 0 || *duration == unknown) return std::nullopt;

  bool hasVideo = false;
  for (uint64_t at = movie->start; at + 8 <= movie->end && !hasVideo;) {
    const auto track = reader.find(at, movie->end, fourCc("trak"));
    if (!track) break;
    hasVideo = isVideoTrack(reader, *track);
    at = track->end;
  }
  if (!hasVideo) return std::nullopt;
  return static_cast<double>(*duration) / static_cast<double>(*timescale);
}

}  // namespace platform::services
