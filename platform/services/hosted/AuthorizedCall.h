#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/services/hosted/HostedSession.h"
#include "platform/services/hosted/HttpTransport.h"

namespace platform::services {

// Sends the call that `make` builds around a fresh ID token, as one operation. When the service
// refuses the token (401 other than the rules' "Permission denied"), the session drops it and
// the call is made once more with a new one. A 429 is tried once more after its Retry-After
// when that fits within the request time limit counted from this call (BusyRetry, one such
// retry per operation, whatever the 401s); a second 429 completes the call with that answer.
// A token that cannot be had completes the call with its failure (status 0). `completion`
// runs exactly once, on the main queue. Main thread.
void sendAuthorized(const std::shared_ptr<HostedSession>& session, std::function<HttpCall(const std::string& idToken)> make,
                    std::function<void(HttpAnswer)> completion);

}  // namespace platform::services
