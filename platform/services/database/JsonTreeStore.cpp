/*
 * Keeps a JSON tree as an append-only log of checksummed text records, one per change, shared
 * across processes. Writers take an in-process mutex, then an exclusive flock. They follow the
 * file if compaction replaced it, replay records others appended and cut off any damaged tail,
 * then append and fdatasync one record built from the current tree. Readers replay new records
 * without the file lock. Each record is first applied to a copy of the tree, so only records that
 * replay cleanly are written, and open() may rewrite the log as a single record through a
 * temporary file and a rename.
 */
#include "platform/services/database/JsonTreeStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/services/database/JsonTree.h"

namespace platform::services {
namespace {

using json::Object;
using json::Value;

uint32_t crc32(std::string_view data) {
  // The lookup table is built once, on the first call, by a static local initializer.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  // Processes one byte per step, indexing the table with the low byte of the running value mixed
  // with the input byte.
  for (unsigned char byte : data) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// One record is one line: "<payload length> <crc32 in hex> <payload>\n", the payload being
// compact JSON {"op":"u"|"s","path":[…],"value":…}. JSON text never holds a raw line break.
std::string encodeRecord(const std::string& payload) {
  char header[32];
  // Example: a 5-byte payload gets the header "5 ", then its checksum as eight lowercase hex
  // digits and a space, then the payload and a newline.
  const int n = std::snprintf(header, sizeof header, "%zu %08x ", payload.size(), crc32(payload));
  std::string record(header, static_cast<size_t>(n));
  record += payload;
  record += '\n';
  return record;
}

struct Decoded {
  size_t consumed = 0;  // bytes of the record, 0 when the bytes hold no complete record
  std::string_view payload;
};

Decoded decodeRecord(std::string_view bytes) {
  const size_t space1 = bytes.find(' ');
  // The length field must be 1 to 20 digits followed by a space; anything else is treated as no
  // record.
  if (space1 == std::string_view::npos || space1 == 0 || space1 > 20) return {};
  size_t length = 0;
  auto parsed = std::from_chars(bytes.data(), bytes.data() + space1, length);
  // The whole length field must parse, so a stray character before the space rejects the record.
  if (parsed.ec != std::errc() || parsed.ptr != bytes.data() + space1) return {};
  // Needs room for the space, eight hex digits and the space after them.
  if (bytes.size() < space1 + 10) return {};
  uint32_t crc = 0;
  parsed = std::from_chars(bytes.data() + space1 + 1, bytes.data() + space1 + 9, crc, 16);
  if (parsed.ec != std::errc() || parsed.ptr != bytes.data() + space1 + 9 || bytes[space1 + 9] != ' ') return {};
  const size_t start = space1 + 10;
  // Example: "5 <8 hex> hello\n" has space1 1, checksum digits at 2..9, a space at 10, start 11,
  // payload at 11..15 and the newline at 16, so consumed is 17. A shorter buffer is an incomplete
  // record, not an error.
  if (bytes.size() - start < length + 1 || bytes[start + length] != '\n') return {};
  const std::string_view payload = bytes.substr(start, length);
  // A checksum mismatch is treated like an incomplete record and ends the trusted part of the log.
  if (crc32(payload) != crc) return {};
  return {start + length + 1, payload};
}

// Whether `bytes` begin like a record header: digits, a space, eight hex digits (as far as
// the bytes go).
bool looksLikeRecordStart(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
  // Example: "12 ab" passes as a header cut short, while text starting with "{" fails at once.
  if (i == 0) return false;
  // Digits running to the end of the bytes may still be a header cut short.
  if (i == bytes.size()) return true;
  if (bytes[i] != ' ') return false;
  for (size_t k = i + 1; k < bytes.size() && k < i + 9; ++k) {
    if (!std::isxdigit(static_cast<unsigned char>(bytes[k]))) return false;
  }
  return true;
}

bool pathFrom(const Value* items, std::vector<std::string>& path) {
  const json::Array* array = items ? items->asArray() : nullptr;
  if (!array) return false;
  for (const Value& item : *array) {
    // Every path element must be a string; otherwise the record is not a tree change.
    if (!item.asString()) return false;
    path.push_back(*item.asString());
  }
  return true;
}

Value pathValue(const std::vector<std::string>& path) {
  json::Array items;
  for (const std::string& key : path) items.push_back(Value::string(key));
  return Value::array(std::move(items));
}

bool applyPayload(Value& root, std::string_view payload) {
  auto parsed = json::parse(payload);
  if (!parsed.ok()) return false;
  const Value& record = parsed.value();
  const std::string* op = record.find("op") ? record.find("op")->asString() : nullptr;
  if (!op) return false;
  // "m" records hold several node replacements. They are applied in order to a copy and committed
  // only when all are valid, so a bad change leaves root untouched.
  if (*op == "m") {
    const json::Array* changes = record.find("changes") ? record.find("changes")->asArray() : nullptr;
    if (!changes) return false;
    Value next = root;
    for (const Value& change : *changes) {
      std::vector<std::string> path;
      const Value* value = change.find("value");
      if (!pathFrom(change.find("path"), path) || !value) return false;
      next = withNodeSet(next, path, normalizedTree(*value));
    }
    root = std::move(next);
    return true;
  }
  std::vector<std::string> path;
  const Value* value = record.find("value");
  // "s" and "u" records share the path; an "s" record without a value sets null, which removes the
  // node.
  if (!pathFrom(record.find("path"), path)) return false;
  const Value nothing;
  if (*op == "s") {
    root = withNodeSet(root, path, normalizedTree(value ? *value : nothing));
    return true;
  }
  if (*op == "u") {
    const Object* values = value ? value->asObject() : nullptr;
    // An update needs an object of children; anything else is rejected.
    if (!values) return false;
    root = withChildrenUpdated(root, path, *values);
    return true;
  }
  return false;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  // Loops over short writes and retries on EINTR until every byte is written or write fails.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool syncDirectory(const std::filesystem::path& file) {
  // An fsync on the directory makes a created or renamed entry durable.
  const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool ok = ::fsync(dir) == 0;
  ::close(dir);
  return ok;
}

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

class FileLock {
 public:
  FileLock(int fd, int operation) : fd_(fd) {
    // Retries flock only while a signal interrupts it.
    while (::flock(fd_, operation) != 0 && errno == EINTR) {
    }
  }
  // Unlocks when the guard leaves scope, including on continue and early return.
  ~FileLock() { ::flock(fd_, LOCK_UN); }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<JsonTreeStore> JsonTreeStore::open(const std::filesystem::path& file, std::string* error) {
  std::unique_ptr<JsonTreeStore> store(new JsonTreeStore());
  store->path_ = file;
  std::lock_guard lock(store->mutex_);
  // The Locked helpers are called with mutex_ held, as they require.
  if (!store->reloadLocked(error)) return nullptr;
  store->compactIfWorthwhileLocked();
  return store;
}

std::unique_ptr<JsonTreeStore> JsonTreeStore::inMemory(Value initial) {
  std::unique_ptr<JsonTreeStore> store(new JsonTreeStore());
  store->root_ = normalizedTree(initial);
  // A non-empty initial tree counts as one record, so seedIfEmpty will not overwrite it.
  store->records_ = store->root_.isNull() ? 0 : 1;
  return store;
}

JsonTreeStore::~JsonTreeStore() {
  if (fd_ >= 0) ::close(fd_);
}

bool JsonTreeStore::reloadLocked(std::string* error) {
  // O_CREAT turns a missing log into an empty one.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = systemError("cannot open " + path_.string());
    return false;
  }
  // Makes the directory entry of a just-created file durable; a failure here is not reported.
  syncDirectory(path_);
  struct stat info {};
  ::fstat(fd, &info);
  // The previous descriptor is replaced only after the new one has opened, so a failed open keeps
  // the old file.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  inode_ = info.st_ino;
  // Reloading replays the new file from its start into an empty tree.
  offset_ = 0;
  records_ = 0;
  root_ = Value();
  if (!catchUpLocked(error)) return false;
  if (offset_ == 0 && info.st_size > 0) {
    // Nothing readable: either the first record was cut short by a crash, or the file is not
    // a log at all, and then it must not be written over.
    char head[32] = {};
    const ssize_t n = ::pread(fd_, head, sizeof head, 0);
    // A header prefix is taken as a torn first record, which the next writer cuts off. Any other
    // content refuses the open, so the file is never truncated.
    if (n <= 0 || !looksLikeRecordStart(std::string_view(head, static_cast<size_t>(n)))) {
      if (error) *error = path_.string() + " is not a store log";
      return false;
    }
  }
  return true;
}

bool JsonTreeStore::followReplacementLocked(std::string* error) {
  if (fd_ < 0) return true;
  struct stat onDisk {};
  // The same inode at path_ means the open file is still current. A missing path or another inode
  // triggers a reload, which recreates a missing file.
  if (::stat(path_.c_str(), &onDisk) == 0 && onDisk.st_ino == inode_) return true;
  return reloadLocked(error);
}

bool JsonTreeStore::catchUpLocked(std::string* error) {
  if (fd_ < 0) return true;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    if (error) *error = systemError("cannot read " + path_.string());
    return false;
  }
  if (info.st_size <= offset_) return true;
  std::string bytes(static_cast<size_t>(info.st_size - offset_), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd_, bytes.data() + got, bytes.size() - got, offset_ + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    // A failed read stops here; only the bytes already read are replayed now, and the rest on a
    // later call.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  std::string_view rest(bytes.data(), got);
  while (!rest.empty()) {
    const Decoded record = decodeRecord(rest);
    // An incomplete or damaged record ends what can be trusted; a writer cuts it off.
    if (record.consumed == 0) break;
    if (!applyPayload(root_, record.payload)) {
      if (error) *error = path_.string() + " holds a record that is not a tree change";
      return false;
    }
    // offset_ advances only past whole, applied records, so the next catch-up resumes at the first
    // undecoded byte.
    offset_ += static_cast<off_t>(record.consumed);
    ++records_;
    rest.remove_prefix(record.consumed);
  }
  return true;
}

Value JsonTreeStore::snapshot() {
  std::lock_guard lock(mutex_);
  // Errors are ignored here; on failure, the tree last replayed is returned.
  followReplacementLocked(nullptr);
  catchUpLocked(nullptr);
  return root_;
}

bool JsonTreeStore::update(const std::vector<std::string>& path, const Object& values, std::string* error) {
  const Value payload = Value::object(
      Object{{"op", Value::string("u")}, {"path", pathValue(path)}, {"value", Value::object(values)}});
  // The payload does not depend on the current tree, but append still validates it against that
  // tree before writing.
  return append([&](const Value&) { return std::optional<Value>(payload); }, error);
}

bool JsonTreeStore::set(const std::vector<std::string>& path, const Value& value, std::string* error) {
  const Value payload = Value::object(Object{{"op", Value::string("s")}, {"path", pathValue(path)}, {"value", value}});
  return append([&](const Value&) { return std::optional<Value>(payload); }, error);
}

bool JsonTreeStore::seedIfEmpty(const Value& tree, std::string* error) {
  const Value payload = Value::object(Object{{"op", Value::string("s")}, {"path", pathValue({})}, {"value", tree}});
  // records_ is read after catching up under the file lock, so a record from any process
  // suppresses seeding. Returning none makes the call succeed without writing.
  return append([&](const Value&) { return records_ > 0 ? std::nullopt : std::optional<Value>(payload); }, error);
}

bool JsonTreeStore::transaction(const std::function<std::optional<std::vector<Change>>(const Value& root)>& decide,
                                std::string* error) {
  return append(
      [&](const Value& root) -> std::optional<Value> {
        // decide runs under mutex_ and, for a file store, the exclusive file lock, so no other
        // writer changes the tree between its read and the record.
        auto changes = decide(root);
        if (!changes) return std::nullopt;
        json::Array items;
        for (const Change& change : *changes) {
          items.push_back(Value::object(Object{{"path", pathValue(change.path)}, {"value", change.value}}));
        }
        return Value::object(Object{{"op", Value::string("m")}, {"changes", Value::array(std::move(items))}});
      },
      error);
}

bool JsonTreeStore::append(const std::function<std::optional<Value>(const Value& root)>& makePayload,
                           std::string* error) {
  std::lock_guard lock(mutex_);
  // Returns a pair with empty text when there is nothing to do, none on failure, or otherwise the
  // record text and the tree it yields.
  auto commit = [&](std::string* failure) -> std::optional<std::pair<std::string, Value>> {
    const auto payload = makePayload(root_);
    if (!payload) return std::pair<std::string, Value>{};
    const auto text = json::serialize(*payload);
    if (!text) {
      if (failure) *failure = "the value holds a number that is not finite";
      return std::nullopt;
    }
    Value next = root_;
    // Replaying the serialized text on a copy ensures the written record replays the same way for
    // every reader.
    if (!applyPayload(next, *text)) {
      if (failure) *failure = "the change is not a tree change";
      return std::nullopt;
    }
    return std::pair<std::string, Value>{*text, std::move(next)};
  };
  // An in-memory store has no file, so the change applies to root_ directly.
  if (fd_ < 0) {
    auto result = commit(error);
    if (!result) return false;
    if (result->first.empty()) return true;
    root_ = std::move(result->second);
    ++records_;
    return true;
  }
  // Lock the file that is current at path_: a compaction may replace it while we wait.
  while (true) {
    if (!followReplacementLocked(error)) return false;
    FileLock fileLock(fd_, LOCK_EX);
    struct stat onDisk {};
    // A compaction renamed a new file over path_ while this call waited. The guard unlocks the old
    // file, and the loop retries on the new one.
    if (::stat(path_.c_str(), &onDisk) != 0 || onDisk.st_ino != inode_) continue;
    if (!catchUpLocked(error)) return false;
    struct stat info {};
    ::fstat(fd_, &info);
    // Bytes past offset_ are a damaged or cut-short record. They are truncated so the new record
    // starts right after the last good one.
    if (info.st_size > offset_ && ::ftruncate(fd_, offset_) != 0) {
      if (error) *error = systemError("cannot cut a damaged record off " + path_.string());
      return false;
    }
    auto result = commit(error);
    if (!result) return false;
    if (result->first.empty()) return true;
    const std::string record = encodeRecord(result->first);
    // fdatasync makes the record durable before success is reported.
    if (::lseek(fd_, offset_, SEEK_SET) < 0 || !writeAll(fd_, record) || ::fdatasync(fd_) != 0) {
      const std::string message = systemError("cannot write " + path_.string());
      // Leave no partial record behind for others to stumble over.
      if (::ftruncate(fd_, offset_) == 0) ::fdatasync(fd_);
      if (error) *error = message;
      return false;
    }
    offset_ += static_cast<off_t>(record.size());
    ++records_;
    // root_ takes the tree computed from the record only after the record is on disk.
    root_ = std::move(result->second);
    return true;
  }
}

void JsonTreeStore::compactIfWorthwhileLocked() {
  // Logs with fewer than 64 records are left as they are.
  if (fd_ < 0 || records_ < 64) return;
  const int old = fd_;
  // Locked without FileLock so that the release can come before the old descriptor is closed.
  while (::flock(old, LOCK_EX) != 0 && errno == EINTR) {
  }
  // Other processes wait on the old file's lock; they find the new file once it is released.
  struct Unlock {
    int fd;
    ~Unlock() { ::flock(fd, LOCK_UN); }
  } unlock{old};
  // Catches up under the lock so the rewritten tree includes every record.
  if (!catchUpLocked(nullptr)) return;
  const auto payload = json::serialize(Value::object(Object{
      {"op", Value::string("s")}, {"path", Value::array({})}, {"value", root_}}));
  if (!payload) return;
  const std::string record = encodeRecord(*payload);
  // Rewrites only when the log is at least twice the size of the single record: a 3000-byte record
  // compacts a 10000-byte log, a 6000-byte one does not.
  if (static_cast<off_t>(record.size()) * 2 > offset_) return;
  const std::filesystem::path temporary = path_.string() + ".compact";
  // Writing a temporary file and renaming it over path_ replaces the log in one step; any failure
  // leaves the old log in place.
  const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (!writeAll(fd, record) || ::fsync(fd) != 0 || ::rename(temporary.c_str(), path_.c_str()) != 0) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return;
  }
  // Makes the rename durable.
  syncDirectory(path_);
  struct stat info {};
  ::fstat(fd, &info);
  fd_ = fd;
  inode_ = info.st_ino;
  offset_ = static_cast<off_t>(record.size());
  // The new file holds exactly one record.
  records_ = 1;
  ::flock(old, LOCK_UN);
  // The unlock was done by hand, so the guard is disarmed before the old descriptor closes.
  unlock.fd = -1;
  ::close(old);
}

size_t JsonTreeStore::recordCount() {
  std::lock_guard lock(mutex_);
  // Catches up first, so records appended by other processes are counted.
  catchUpLocked(nullptr);
  return records_;
}

}  // namespace platform::services
