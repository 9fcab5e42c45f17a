#pragma once

#include <string_view>

#include "service/pg/PgConnection.h"

namespace service::pg {

// One transaction on a connection: begun by begin(), rolled back when it goes out of scope
// without commit(). Not thread-safe, like its connection.
class PgTransaction {
 public:
  explicit PgTransaction(PgConnection& connection) : connection_(connection) {}
  ~PgTransaction() {
    if (open_ && !connection_.isBroken()) connection_.rollback();
  }
  PgTransaction(const PgTransaction&) = delete;
  PgTransaction& operator=(const PgTransaction&) = delete;

  // `mode` follows BEGIN ("ISOLATION LEVEL SERIALIZABLE", say).
  PgResult begin(std::string_view mode = {}) {
    PgResult result = connection_.exec(mode.empty() ? std::string("BEGIN") : "BEGIN " + std::string(mode));
    open_ = result.ok();
    return result;
  }
  // A failed commit leaves nothing written (PostgreSQL rolls the transaction back); a lost
  // connection during commit leaves the outcome unknown, and the caller reports a failure.
  PgResult commit() {
    open_ = false;
    return connection_.exec("COMMIT");
  }

 private:
  PgConnection& connection_;
  bool open_ = false;
};

}  // namespace service::pg
