#include "service/push/KeptPushes.h"

#include "platform/json/JsonValue.h"
#include "service/push/PushMessages.h"

namespace service::push {

namespace json = platform::json;

platform::Result<Replay> readReplay(pg::PgConnection& connection, const std::string& topic, int64_t afterId, size_t limit,
                                    std::chrono::seconds maxAge) {
  // The newest id first, then the replay up to it: a push committed between the two (its id
  // taken earlier) is either in the replay or no duplicate of it.
  auto newest = connection.exec("SELECT coalesce(max(id), 0) FROM pushes");
  if (!newest.ok()) return platform::unavailable(newest.error().message);
  Replay replay;
  replay.newestSeen = newest.integer(0, 0).value_or(0);
  if (afterId >= replay.newestSeen || limit == 0) return replay;
  auto kept = connection.exec(
      "SELECT id, message::text FROM ("
      "  SELECT id, message FROM pushes"
      "  WHERE topic = $1 AND id > $2::bigint AND id <= $3::bigint"
      "    AND sent_at > now() - $4::bigint * interval '1 second'"
      "  ORDER BY id DESC LIMIT $5::bigint) newest "
      "ORDER BY id",
      {topic, std::to_string(afterId), std::to_string(replay.newestSeen), std::to_string(maxAge.count()),
       std::to_string(limit)});
  if (!kept.ok()) return platform::unavailable(kept.error().message);
  replay.pushes.reserve(static_cast<size_t>(kept.rows()));
  for (int row = 0; row < kept.rows(); ++row) {
    const auto id = kept.integer(row, 0);
    auto message = json::parse(kept.text(row, 1));
    if (!id || !message.ok()) continue;
    replay.pushes.push_back({*id, pushEvent(*id, message.value())});
  }
  return replay;
}

platform::Result<int64_t> prunePushes(pg::PgConnection& connection, size_t keepPerTopic, std::chrono::seconds maxAge) {
  auto pruned = connection.exec(
      "DELETE FROM pushes WHERE sent_at <= now() - $1::bigint * interval '1 second' OR id IN ("
      "  SELECT id FROM ("
      "    SELECT id, row_number() OVER (PARTITION BY topic ORDER BY id DESC) AS newer FROM pushes) ranked"
      "  WHERE newer > $2::bigint)",
      {std::to_string(maxAge.count()), std::to_string(keepPerTopic)});
  if (!pruned.ok()) return platform::unavailable(pruned.error().message);
  return pruned.affectedRows();
}

}  // namespace service::push
