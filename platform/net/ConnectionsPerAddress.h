#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform::net {

// How many connections each client address holds open, each within one budget. Thread-safe;
// its memory grows with the addresses that hold a connection now, not with those that did.
class ConnectionsPerAddress {
 public:
  // One of an address's places, given back when destroyed (or reset). Move-only; the
  // ConnectionsPerAddress it came from must outlive it.
  class Claim {
   public:
    Claim(Claim&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), address_(std::move(other.address_)) {}
    Claim& operator=(Claim&& other) noexcept;
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    ~Claim() { release(); }

    const std::string& address() const { return address_; }

   private:
    friend class ConnectionsPerAddress;
    Claim(ConnectionsPerAddress* owner, std::string address) : owner_(owner), address_(std::move(address)) {}
    void release();

    ConnectionsPerAddress* owner_;
    std::string address_;
  };

  explicit ConnectionsPerAddress(size_t budget) : budget_(budget) {}
  ConnectionsPerAddress(const ConnectionsPerAddress&) = delete;
  ConnectionsPerAddress& operator=(const ConnectionsPerAddress&) = delete;

  // A place for one more connection from `address`; none when it holds `budget` already.
  std::optional<Claim> claim(const std::string& address);
  // How many places `address` holds now.
  size_t count(const std::string& address) const;

 private:
  void release(const std::string& address);

  const size_t budget_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, size_t> open_;
};

}  // namespace platform::net
