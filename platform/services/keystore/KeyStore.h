#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform::services {

// A secure store of small text items by key, kept across launches. Thread-safe.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  virtual std::optional<std::string> read(const std::string& key) = 0;
  // Returns whether the item was stored durably.
  virtual bool write(const std::string& key, const std::string& value) = 0;
};

// Items in one JSON file readable by its owner only (mode 0600), replaced atomically on every
// write under a file lock, so a crash leaves the old or the new file and processes sharing it
// lose no item.
class FileKeyStore final : public KeyStore {
 public:
  explicit FileKeyStore(std::filesystem::path file) : file_(std::move(file)) {}
  std::optional<std::string> read(const std::string& key) override;
  bool write(const std::string& key, const std::string& value) override;

 private:
  std::map<std::string, std::string> load();
  std::filesystem::path file_;
  std::mutex mutex_;
};

class MemoryKeyStore final : public KeyStore {
 public:
  std::optional<std::string> read(const std::string& key) override;
  bool write(const std::string& key, const std::string& value) override;
  int writeCount() const { return writes_; }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> items_;
  int writes_ = 0;
};

}  // namespace platform::services
