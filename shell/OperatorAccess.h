#pragma once

#include <optional>
#include <string>

#include "service/client/OperatorClient.h"

namespace shell {

// The file in the data folder that holds the operator token of a local directory service
// (written by scripts/serve.sh, mode 0600).
inline constexpr const char* kOperatorTokenFileName = "operator-token";

// A client for the service at `serverUrl` with the operator token: $WRENFOLD_OPERATOR_TOKEN,
// else the token file in the data folder (only when it is a private file of this user).
// None, with the reason on standard error, when there is no token or the address is not an
// http(s) address.
std::optional<service::client::OperatorClient> operatorClient(const std::string& serverUrl);

}  // namespace shell
