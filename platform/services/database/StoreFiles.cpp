/*
 * Carries out the file-system steps around a single-file store with plain POSIX calls. These cover
 * identity and time-based names, copies that appear whole or not at all, renames that never
 * replace, pruning of old copies, removal of dead processes' temporaries, and a lock on the
 * folder. Copies go through a hidden temporary name and then link, and renames use
 * RENAME_NOREPLACE. Steps that change the folder finish with an fsync of the folder. Each
 * temporary name carries the id of the process that made it, and that id is how
 * removeLeftoverTemporaries tells a dead run's file from a live one.
 */
#include "platform/services/database/StoreFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace platform::services::storefiles {
namespace {

constexpr size_t kMostEntriesLookedAt = 100000;

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process id in a name made by temporaryBeside(), with or without "-journal"; none when the
// name is not one.
std::optional<pid_t> temporaryOwner(std::string_view name) {
  // For example, ".s.db.new-4321-987654-journal" loses "-journal", the text after the last ".new-"
  // is "4321-987654", and 4321 is returned. Both parts must be non-empty digits and the id at most
  // nine digits, so stol cannot overflow.
  if (name.ends_with("-journal")) name.remove_suffix(8);
  const size_t marker = name.rfind(".new-");
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string_view rest = name.substr(marker + 5);
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !allDigits(rest.substr(0, dash)) || !allDigits(rest.substr(dash + 1)) || dash > 9) {
    return std::nullopt;
  }
  return static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
}

// Signal 0 only checks that the process exists. Success, or EPERM (the process exists but belongs
// to someone else), both count as running. Ids of 0 and below are refused because kill would then
// address process groups.
bool processRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// The entries of `folder`, at most kMostEntriesLookedAt of them.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // Any error while iterating ends the listing quietly, so a folder that cannot be read yields
  // whatever was gathered, possibly nothing.
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator() && names.size() < kMostEntriesLookedAt; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

bool writeAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, bytes, size);
    if (wrote < 0) {
      // A write cut short by a signal is retried, and short writes loop until every byte is out.
      if (errno == EINTR) continue;
      return false;
    }
    bytes += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

bool copyBytes(int from, int to) {
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (!writeAll(to, buffer, static_cast<size_t>(got))) return false;
  }
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto first = identityOf(a);
  const auto second = identityOf(b);
  if (first && second) return *first == *second;
  if (first || second) return false;
  std::error_code ec;
  // This comparison is reached only when neither name exists; one existing and one missing was
  // already answered false.
  const auto canonicalA = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec), ec);
  const auto canonicalB = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec), ec);
  return !ec && canonicalA == canonicalB;
}

std::filesystem::path journalOf(const std::filesystem::path& file) { return file.string() + "-journal"; }

bool anythingAt(const std::filesystem::path& file) {
  struct stat status {};
  // lstat does not follow links, so a dangling symbolic link counts. Any error other than ENOENT,
  // such as EACCES, also counts, so the name is never taken as free.
  return ::lstat(file.c_str(), &status) == 0 || errno != ENOENT;
}

std::string timeForName() {
  const auto now = std::chrono::system_clock::now();
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const time_t seconds = static_cast<time_t>(milliseconds / 1000);
  struct tm utc {};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  const size_t length = std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
  // strftime writes 15 characters. The milliseconds are then padded to three digits, so 7 ms gives
  // ".007Z", for 20 characters in all.
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(milliseconds % 1000));
  return text;
}

std::filesystem::path temporaryBeside(const std::filesystem::path& file) {
  std::random_device random;
  // Appended piece by piece: GCC 12 warns of overlapping copies for "." + text.
  std::string name = ".";
  name += file.filename().string();
  name += ".new-";
  // temporaryOwner reads the process id back from here, and the random_device value keeps two
  // names made by one process apart.
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(random());
  return file.parent_path() / name;
}

void removeLeftoverTemporaries(const std::filesystem::path& file) {
  const std::filesystem::path folder = folderOf(file);
  const std::string prefix = "." + file.filename().string() + ".";
  for (const std::string& name : namesIn(folder)) {
    if (!name.starts_with(prefix)) continue;
    const auto owner = temporaryOwner(name);
    if (owner && !processRuns(*owner)) ::unlink((folder / name).c_str());
  }
}

bool syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
  return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

bool copyDurably(const std::filesystem::path& from, const std::filesystem::path& to, std::string* why) {
  const std::filesystem::path temporary = temporaryBeside(to);
  // O_NOFOLLOW refuses a symbolic link as the source, and O_EXCL with mode 0600 creates a fresh
  // temporary file.
  const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (source < 0) {
    *why = "cannot read " + from.string() + ": " + std::strerror(errno);
    return false;
  }
  const int target = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (target < 0) {
    *why = "cannot write beside " + to.string() + ": " + std::strerror(errno);
    ::close(source);
    return false;
  }
  bool ok = copyBytes(source, target) && ::fsync(target) == 0;
  // errno is saved before the closes can change it, so the reason reported comes from the copy or
  // the fsync.
  int failure = errno;
  ::close(source);
  if (::close(target) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  // Unlike rename, link fails with EEXIST when `to` exists, so nothing is replaced. The temporary
  // name is then removed in every case, leaving the data only at `to` on success.
  if (ok && ::link(temporary.c_str(), to.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  ::unlink(temporary.c_str());
  if (!ok) {
    *why = "cannot write " + to.string() + ": " + std::strerror(failure);
    return false;
  }
  syncFolder(folderOf(to));
  return true;
}

std::filesystem::path unusedNameWithTime(const std::filesystem::path& folder, const std::string& stem) {
  while (true) {
    const std::filesystem::path name = folder / (stem + timeForName());
    // A name with a journal beside it is skipped too, because SQLite would play that journal into
    // a file made there. The 1 ms sleep moves the clock on to the next name.
    if (!anythingAt(name) && !anythingAt(journalOf(name))) return name;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::optional<std::filesystem::path> renameWithTime(const std::filesystem::path& from, const std::string& stem,
                                                    std::string* why) {
  while (true) {
    const std::filesystem::path to = unusedNameWithTime(folderOf(from), stem);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      syncFolder(folderOf(from));
      return to;
    }
    // EEXIST means the name was taken after it was checked, so a fresh time is tried.
    if (errno == EEXIST) continue;
    *why = "cannot rename " + from.string() + " to " + to.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
}

void keepNewest(const std::filesystem::path& folder, const std::string& prefix, size_t keep) {
  std::vector<std::string> copies;
  for (std::string& name : namesIn(folder)) {
    // Journals are left out so they are not counted as copies; each is removed along with its copy
    // below.
    if (name.starts_with(prefix) && !name.ends_with("-journal")) copies.push_back(std::move(name));
  }
  if (copies.size() <= keep) return;
  // Every name shares the prefix, so sorting in descending order puts the newest time first. For
  // example, with keep 2 and five copies, the last three are removed along with their journals.
  std::sort(copies.begin(), copies.end(), std::greater<>());
  for (size_t i = keep; i < copies.size(); ++i) {
    ::unlink((folder / copies[i]).c_str());
    ::unlink(journalOf(folder / copies[i]).c_str());
  }
  syncFolder(folder);
}

FolderLock::FolderLock(const std::filesystem::path& folder, std::chrono::milliseconds patience) {
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened leaves held_ false.
  if (fd_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    if (errno == EINTR) continue;
    // EINTR retries at once. Any other error, such as a file system without flock, gives up
    // unlocked, as does passing the deadline. Otherwise it polls every 5 ms.
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // the lock goes with the descriptor
}

}  // namespace platform::services::storefiles
