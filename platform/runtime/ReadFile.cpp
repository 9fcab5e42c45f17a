#include "platform/runtime/ReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

std::string reason(int error) { return std::strerror(error); }

}  // namespace

Result<std::string> readFile(const std::filesystem::path& path, size_t maxBytes) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    std::string message = "cannot open " + path.string() + ": " + reason(error);
    if (error == ENOENT || error == ENOTDIR) return notFound(std::move(message));
    return unavailable(std::move(message));
  }
  const Descriptor file{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return unavailable("cannot read " + path.string() + ": " + reason(errno));
  if (S_ISDIR(info.st_mode)) return notFound(path.string() + " is a folder, not a file");
  const auto tooLarge = [&] {
    return invalid(path.string() + " is larger than " + std::to_string(maxBytes) + " bytes");
  };
  if (S_ISREG(info.st_mode) && static_cast<uintmax_t>(info.st_size) > maxBytes) return tooLarge();

  std::string contents;
  // The size is a hint only: the file may change while it is read, and files of the system
  // (/proc) report none.
  if (S_ISREG(info.st_mode) && info.st_size > 0) contents.reserve(static_cast<size_t>(info.st_size));
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return unavailable("cannot read " + path.string() + ": " + reason(errno));
    if (got == 0) return contents;
    if (static_cast<size_t>(got) > maxBytes - contents.size()) return tooLarge();
    contents.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace platform
