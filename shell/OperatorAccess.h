#pragma once

#include <optional>
#include <string>

#include "platform/json/JsonValue.h"
#include "service/client/DamagedEntries.h"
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

// What an operator's read of a node answered.
struct OperatorRead {
  platform::json::Value node;               // null when absent
  service::client::DamagedEntries leftOut;  // the stored entries the service could not read
};

// The node at `path` ("/channelRequest.json"; "/.json" for the whole tree) of the service at
// `serverUrl`, read as the operator. None, with "cannot read WHAT" and the service's reason
// (quoted) on standard error, when it cannot be read.
std::optional<OperatorRead> readAsOperator(const std::string& serverUrl, const std::string& path, const std::string& what);

}  // namespace shell
