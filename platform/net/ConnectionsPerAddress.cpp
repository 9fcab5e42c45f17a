#include "platform/net/ConnectionsPerAddress.h"

namespace platform::net {

ConnectionsPerAddress::Claim& ConnectionsPerAddress::Claim::operator=(Claim&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
    address_ = std::move(other.address_);
  }
  return *this;
}

void ConnectionsPerAddress::Claim::release() {
  if (owner_) std::exchange(owner_, nullptr)->release(address_);
}

std::optional<ConnectionsPerAddress::Claim> ConnectionsPerAddress::claim(const std::string& address) {
  std::lock_guard lock(mutex_);
  size_t& open = open_[address];
  if (open >= budget_) {
    if (open == 0) open_.erase(address);
    return std::nullopt;
  }
  ++open;
  return Claim(this, address);
}

size_t ConnectionsPerAddress::count(const std::string& address) const {
  std::lock_guard lock(mutex_);
  const auto found = open_.find(address);
  return found == open_.end() ? 0 : found->second;
}

void ConnectionsPerAddress::release(const std::string& address) {
  std::lock_guard lock(mutex_);
  const auto found = open_.find(address);
  if (found == open_.end()) return;
  if (--found->second == 0) open_.erase(found);
}

}  // namespace platform::net
