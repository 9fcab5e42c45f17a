#pragma once

#include <memory>

#include "platform/services/database/Database.h"
#include "platform/services/hosted/HostedSession.h"

namespace platform::services {

// The realtime database over its REST forms: a read is a GET of the node's ".json" (with
// orderBy and equalTo for a query), a write a multi-path PATCH, both with the session's ID
// token. Main thread; completions exactly once, on the main queue.
//
// A read that fails (no answer within the time limit, a refusal, a body that is no JSON)
// delivers its failure to readChecked() and no value to read(), and is written to the debug log. Nulls are never delivered:
// members that are null are left out, and a list with holes arrives as an object keyed by
// position. A write completes without an error only when the service acknowledged it (2xx);
// anything else, a time limit included, completes with the service's message or the failure.
class HostedDatabase final : public Database {
 public:
  explicit HostedDatabase(std::shared_ptr<HostedSession> session) : session_(std::move(session)) {}

  void readChecked(const DatabaseQuerySpec& query, CheckedReadCompletion completion) override;
  void updateChildren(const std::vector<std::string>& path, json::Object values, WriteCompletion completion) override;

 private:
  std::shared_ptr<HostedSession> session_;
};

// `value` without nulls, as the database interface delivers values: null members dropped, a
// list with null items made an object keyed by position. None when nothing is left.
std::optional<json::Value> withoutNulls(const json::Value& value);

}  // namespace platform::services
