#include "service/auth/IdTokens.h"

#include <chrono>

#include "platform/json/JsonValue.h"
#include "service/auth/Crypto.h"

namespace service::auth {

namespace json = platform::json;

namespace {
// A token issued this far in the future still passes, for clocks of processes that differ a
// little.
constexpr int64_t kClockSkewSeconds = 60;
const std::string kHeader = base64url(R"({"alg":"HS256","typ":"JWT"})");
// An account is forgotten by the revocation list only once every token issued before its
// revocation has expired, by any process's clock.
static_assert(RevocationList::kRememberSeconds >= IdTokens::kLifetimeSeconds + 2 * kClockSkewSeconds);
}  // namespace

IdTokens::IdTokens(std::string secret, Clock now, std::shared_ptr<RevocationList> revocations)
    : secret_(std::move(secret)), now_(std::move(now)), revocations_(std::move(revocations)) {}

IdTokens::Clock IdTokens::systemClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
}

std::string IdTokens::issue(const std::string& uid) const {
  const int64_t now = now_();
  const json::Value claims = json::Value::object({
      {"iss", json::Value::string("wrenfold")},
      {"sub", json::Value::string(uid)},
      {"user_id", json::Value::string(uid)},
      {"provider_id", json::Value::string("anonymous")},
      {"iat", json::Value::integer(now)},
      {"exp", json::Value::integer(now + kLifetimeSeconds)},
  });
  const std::string signedPart = kHeader + "." + base64url(json::serialize(claims).value_or("{}"));
  return signedPart + "." + base64url(hmacSha256(secret_, signedPart));
}

IdTokens::Check IdTokens::check(std::string_view token) const {
  const size_t first = token.find('.');
  const size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return {};
  const std::string_view signedPart = token.substr(0, second);
  auto signature = fromBase64url(token.substr(second + 1));
  if (!signature) return {};
  if (token.substr(0, first) != kHeader) return {};
  if (!constantTimeEqual(*signature, hmacSha256(secret_, signedPart))) return {Verdict::forged, {}};
  // Signed by us: what follows can be trusted to be ours, but is still read with care.
  auto payload = fromBase64url(token.substr(first + 1, second - first - 1));
  auto claims = payload ? json::parse(*payload) : platform::Result<json::Value>(platform::invalid("not base64url"));
  if (!claims.ok()) return {};
  const std::string* uid = claims.value().findString("sub");
  const json::Value* issued = claims.value().find("iat");
  const json::Value* expires = claims.value().find("exp");
  const auto iat = issued ? issued->exactInt64() : std::nullopt;
  const auto exp = expires ? expires->exactInt64() : std::nullopt;
  if (!uid || uid->empty() || !iat || !exp) return {};
  const int64_t now = now_();
  if (now >= *exp || *iat > now + kClockSkewSeconds) return {Verdict::expired, {}};
  if (revocations_->isRevoked(*uid, now)) return {Verdict::revoked, {}};
  return {Verdict::valid, *uid, *exp};
}

}  // namespace service::auth
