#pragma once

#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace service::auth {

// One account whose sessions were ended, and when (seconds since 1970, by the database's clock).
struct Revocation {
  std::string localId;
  int64_t revokedAt = 0;
};

// The accounts whose ID tokens this process refuses: those revoked within the last
// kRememberSeconds. An account revoked earlier has no ID token left that has not expired (and
// can get no new one: its sessions are gone), so it is forgotten; the list holds at most the
// accounts revoked in that window. Thread-safe; isRevoked() is cheap (a shared lock and one
// lookup).
class RevocationList {
 public:
  // An ID token's lifetime and then some, for clocks of processes that differ a little.
  static constexpr int64_t kRememberSeconds = 3600 + 300;

  // Adds `revocation`; `now` is this process's clock (seconds since 1970).
  void add(const Revocation& revocation, int64_t now);
  // Puts `revocations` in place of everything held (a reload after a lost listening connection).
  void replace(const std::vector<Revocation>& revocations, int64_t now);
  bool isRevoked(std::string_view localId, int64_t now) const;
  // Accounts held, forgotten ones that were not yet swept out included.
  size_t size() const;

 private:
  void addLocked(const Revocation& revocation, int64_t now);

  mutable std::shared_mutex mutex_;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  // Account → the time from which it is forgotten.
  std::unordered_map<std::string, int64_t, Hash, std::equal_to<>> forgetAt_;
  // When the map reaches this size, forgotten accounts are swept out first: each sweep at
  // least halves what is left to sweep, so adding costs O(1) amortized and the map stays below
  // twice the accounts still remembered.
  size_t sweepAt_ = 64;
};

}  // namespace service::auth
