#pragma once

#include <optional>
#include <string>

#include "service/api/ReadCache.h"
#include "service/auth/IdTokens.h"
#include "service/auth/SignUpQuota.h"
#include "service/push/PushHub.h"
#include "service/ServiceLimits.h"
#include "service/rules/RulesFile.h"

namespace service {

// What every route of one service process shares. Made at start, before the first request;
// its members are thread-safe (or immutable) from then on.
struct ServiceContext {
  rules::RulesFile rules;
  auth::IdTokens tokens;
  // The API key sign-in asks for; none: any key is taken.
  std::optional<std::string> apiKey;
  ServiceLimits limits;
  api::ReadCache reads;
  push::PushHub pushes;
  // Sign-ups of this process by client address.
  auth::SignUpQuota signUps;
};

}  // namespace service
