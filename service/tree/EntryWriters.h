#pragma once

#include <optional>
#include <span>
#include <string>

#include "service/pg/DbResult.h"
#include "service/pg/PgConnection.h"

namespace service::tree {

// Who wrote the entries devices make (channelRequest/KEY, stickerOrder/KEY): table
// entry_writers, beside the tree and never in an entry's public form. Works on the caller's
// connection and transaction; not thread-safe, like the connection.
class EntryWriters {
 public:
  explicit EntryWriters(pg::PgConnection& connection) : connection_(connection) {}

  // What one account has written under one node directly below the root.
  struct Counts {
    int64_t lastHour = 0;  // entries written in the last hour
    int64_t pending = 0;   // entries of theirs still there whose "status" is "pending"
    // Seconds until the oldest entry of the last hour is an hour old (0 when there is none).
    int64_t secondsUntilOneFrees = 0;
  };

  // Takes the transaction's lock on the account's entries under `top`, so that two writes by
  // one account are counted one after the other. Take it before TreeTable::lockFor (always in
  // this order, so that transactions cannot wait for each other).
  std::optional<pg::PgError> lock(const std::string& localId, const std::string& top);
  pg::DbResult<Counts> count(const std::string& localId, const std::string& top);
  // Records `localId` as the writer of top/ENTRY for each of `entries` (the latest writer
  // wins).
  std::optional<pg::PgError> record(const std::string& localId, const std::string& top,
                                    std::span<const std::string> entries);

 private:
  pg::PgConnection& connection_;
};

}  // namespace service::tree
