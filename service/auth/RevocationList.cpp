#include "service/auth/RevocationList.h"

#include <algorithm>
#include <mutex>

namespace service::auth {

void RevocationList::add(const Revocation& revocation, int64_t now) {
  std::unique_lock lock(mutex_);
  addLocked(revocation, now);
}

void RevocationList::replace(const std::vector<Revocation>& revocations, int64_t now) {
  std::unique_lock lock(mutex_);
  forgetAt_.clear();
  sweepAt_ = 64;
  for (const Revocation& revocation : revocations) addLocked(revocation, now);
}

void RevocationList::addLocked(const Revocation& revocation, int64_t now) {
  const int64_t forget = revocation.revokedAt + kRememberSeconds;
  if (forget <= now) return;
  if (forgetAt_.size() >= sweepAt_) {
    std::erase_if(forgetAt_, [now](const auto& entry) { return entry.second <= now; });
    sweepAt_ = std::max<size_t>(64, forgetAt_.size() * 2);
  }
  auto [at, added] = forgetAt_.try_emplace(revocation.localId, forget);
  if (!added) at->second = std::max(at->second, forget);
}

bool RevocationList::isRevoked(std::string_view localId, int64_t now) const {
  std::shared_lock lock(mutex_);
  const auto found = forgetAt_.find(localId);
  return found != forgetAt_.end() && found->second > now;
}

size_t RevocationList::size() const {
  std::shared_lock lock(mutex_);
  return forgetAt_.size();
}

}  // namespace service::auth
