#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

// The file-system steps of a store kept in one SQLite file: its identity, its rollback journal,
// durable copies and renames, the names of kept copies, and the temporary files of runs that
// were killed. Blocking disk work, any thread; nothing here opens the store with SQLite.
//
// A process must not open and close the store file itself while one of its SQLite connections
// to that file holds a lock: closing any descriptor of a file drops the process's POSIX locks on
// it. Only copyDurably() opens files, and its callers use it on a store no connection of theirs
// has in a transaction.
namespace platform::services::storefiles {

// What a name stands for on its file system; two names of one file have the same identity.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `file` names now (following symbolic links); none when there is none.
std::optional<FileIdentity> identityOf(const std::filesystem::path& file);

// Whether `a` and `b` name one file: the same identity, or the same absolute name when neither
// exists yet.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The rollback journal SQLite keeps beside `file` during a write: "<file>-journal".
std::filesystem::path journalOf(const std::filesystem::path& file);

// Whether anything (a file, a symbolic link, a folder) has the name `file`.
bool anythingAt(const std::filesystem::path& file);

// The current time as a part of a file name that sorts by time: "20250131T142501.123Z" (UTC).
std::string timeForName();

// A hidden name beside `file` that no other process picks: ".<name>.new-<pid>-<random>".
std::filesystem::path temporaryBeside(const std::filesystem::path& file);

// Removes what killed runs left beside `file`: the temporary files temporaryBeside(file) and
// temporaryBeside("<file>.<anything>") named (with their journals) whose process is no longer
// running. Files of running processes stay. Looks at no more than 100,000 entries of the folder.
void removeLeftoverTemporaries(const std::filesystem::path& file);

// Makes the folder's entries (a file put in place, renamed or removed) durable.
bool syncFolder(const std::filesystem::path& folder);

// The folder holding `file` ("." for a bare name).
std::filesystem::path folderOf(const std::filesystem::path& file);

// Copies `from` to the new name `to` (which must not exist), on disk before it returns: written
// under a temporary name, synced and renamed into place, so that `to` never holds part of a copy.
// False with `why` set (the system's reason) on failure; nothing is left at `to` then.
bool copyDurably(const std::filesystem::path& from, const std::filesystem::path& to, std::string* why);

// A name "<stem><time>" in `folder` (another millisecond while one is taken) that names
// nothing yet and has no journal beside it.
std::filesystem::path unusedNameWithTime(const std::filesystem::path& folder, const std::string& stem);

// Renames `from` to a new name "<stem><time>" beside it (`stem` + timeForName(), another
// millisecond when that name is taken), without replacing anything. The new name; none with
// `why` set on failure.
std::optional<std::filesystem::path> renameWithTime(const std::filesystem::path& from, const std::string& stem,
                                                    std::string* why);

// Removes the oldest of the files named "<prefix><time>" in `folder` (with their journals) so
// that at most `keep` remain; the time in the name gives the order.
void keepNewest(const std::filesystem::path& folder, const std::string& prefix, size_t keep);

// An advisory lock on a store's folder (flock), held while it lives, that orders the steps
// which put a file at a store's name or roll its journal back among the processes doing them.
// SQLite's own locks are on the store file and are not touched. Waits up to `patience` for
// another holder; held() is false when the wait ran out or the file system has no such locks
// (the caller then goes on without it, as before this lock existed).
class FolderLock {
 public:
  FolderLock(const std::filesystem::path& folder, std::chrono::milliseconds patience);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace platform::services::storefiles
