#include "platform/services/keystore/KeyStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/json/JsonFile.h"
#include "platform/json/JsonValue.h"
#include "platform/runtime/Paths.h"

namespace platform::services {

std::map<std::string, std::string> FileKeyStore::load() {
  std::map<std::string, std::string> items;
  const auto parsed = json::readJsonFile(file_);
  if (!parsed.ok() || !parsed.value().asObject()) return items;
  for (const auto& [key, value] : *parsed.value().asObject()) {
    if (const std::string* s = value.asString()) items[key] = *s;
  }
  return items;
}

std::optional<std::string> FileKeyStore::read(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto items = load();
  auto it = items.find(key);
  if (it == items.end()) return std::nullopt;
  return it->second;
}

bool FileKeyStore::write(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  platform::createPrivateFolder(file_.parent_path());
  const std::string lockPath = file_.string() + ".lock";
  const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) return false;
  ::flock(lockFd, LOCK_EX);
  auto items = load();
  items[key] = value;
  json::Object object;
  for (const auto& [k, v] : items) object.appendUnique(k, json::Value::string(v));
  const std::string text = *json::serialize(json::Value::object(std::move(object)));
  const std::string temporary = file_.string() + ".new";
  bool ok = false;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ok = ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
         ::fsync(fd) == 0;
    ::close(fd);
    ok = ok && ::rename(temporary.c_str(), file_.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
  }
  if (ok) {
    const int dir = ::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  ::flock(lockFd, LOCK_UN);
  ::close(lockFd);
  return ok;
}

std::optional<std::string> MemoryKeyStore::read(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(key);
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

bool MemoryKeyStore::write(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  items_[key] = value;
  ++writes_;
  return true;
}

}  // namespace platform::services
