#include "shell/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shell {
namespace {

struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string sizeText(uint64_t bytes) {
  if (bytes % (uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

platform::Result<std::string> readRegularFile(const std::string& path, uint64_t mostBytes) {
  int fd;
  do {
    // O_NONBLOCK: a FIFO opens at once, without waiting for a writer, and is refused below.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return platform::notFound(std::strerror(error));
    return platform::unavailable(std::strerror(error));
  }
  const Descriptor file{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return platform::unavailable(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return platform::invalid(std::string("it is ") + kindOf(info.st_mode) + ", not a regular file");
  const auto tooLarge = [&] { return platform::invalid("it is larger than " + sizeText(mostBytes)); };
  if (static_cast<uint64_t>(info.st_size) > mostBytes) return tooLarge();
  std::string contents;
  contents.reserve(static_cast<size_t>(info.st_size));
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return platform::unavailable(std::strerror(errno));
    if (got == 0) return contents;
    if (static_cast<uint64_t>(got) > mostBytes - contents.size()) return tooLarge();
    contents.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace shell
