#include "shell/OperatorAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/runtime/Paths.h"
#include "platform/runtime/QuotedText.h"
#include "shell/InstalledFiles.h"

namespace shell {

namespace {

std::optional<std::string> tokenFromFile() {
  const auto file = platform::appPaths().data / kOperatorTokenFileName;
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    std::fprintf(stderr,
                 "wrenfold: no operator token: set WRENFOLD_OPERATOR_TOKEN, or keep it in %s "
                 "(scripts/serve.sh writes it there; `wrenfold serve --new-operator-token` makes one)\n",
                 platform::quoted(file.string()).c_str());
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    std::fprintf(stderr, "wrenfold: %s is not a private file of this user (mode 0600); not using it\n",
                 platform::quoted(file.string()).c_str());
    return std::nullopt;
  }
  std::ifstream in(file);
  std::string token;
  std::getline(in, token);
  while (!token.empty() && (token.back() == '\r' || token.back() == ' ')) token.pop_back();
  if (token.empty()) {
    std::fprintf(stderr, "wrenfold: %s is empty\n", platform::quoted(file.string()).c_str());
    return std::nullopt;
  }
  return token;
}

}  // namespace

std::optional<service::client::OperatorClient> operatorClient(const std::string& serverUrl) {
  if (!serverUrl.starts_with("http://") && !serverUrl.starts_with("https://")) {
    std::fprintf(stderr, "wrenfold: --server takes the service's address (http://HOST:PORT), not %s\n",
                 platform::quoted(serverUrl).c_str());
    return std::nullopt;
  }
  std::optional<std::string> token;
  if (const char* fromEnvironment = std::getenv("WRENFOLD_OPERATOR_TOKEN"); fromEnvironment && *fromEnvironment) {
    token = fromEnvironment;
  } else {
    if (!setInstalledAppPaths()) return std::nullopt;
    token = tokenFromFile();
  }
  if (!token) return std::nullopt;
  return service::client::OperatorClient(serverUrl, *token);
}

std::optional<OperatorRead> readAsOperator(const std::string& serverUrl, const std::string& path, const std::string& what) {
  auto client = operatorClient(serverUrl);
  if (!client) return std::nullopt;
  const auto reply = client->call("GET", path);
  auto parsed = platform::json::parse(reply.body);
  if (reply.status != 200 || !parsed.ok()) {
    const std::string reason = reply.status == 200 ? "the answer is not JSON" : reply.errorMessage();
    std::fprintf(stderr, "wrenfold: cannot read %s: %s\n", platform::escaped(what).c_str(),
                 platform::quoted(reason).c_str());
    return std::nullopt;
  }
  return OperatorRead{std::move(parsed.value()), service::client::damagedEntriesOf(reply)};
}

}  // namespace shell
