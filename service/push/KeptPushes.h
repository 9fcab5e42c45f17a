#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/Result.h"
#include "service/pg/PgConnection.h"

namespace service::push {

// One kept push, as its stream event.
struct KeptPush {
  int64_t id = 0;
  std::string event;  // pushEvent()'s text
};

// What a stream that reconnects is sent before it goes on live.
struct Replay {
  std::vector<KeptPush> pushes;  // in the order sent
  // The newest push id of any topic that the read could see: pushes up to it were either
  // replayed or left out on purpose, so a live delivery of one of them is a duplicate.
  int64_t newestSeen = 0;
};

// The kept pushes of `topic` with an id above `afterId`, sent within `maxAge`: at most `limit`
// of them, the newest, oldest first. Blocking (one connection of a worker). Fails as
// Unavailable, with the database's message, when the read fails.
platform::Result<Replay> readReplay(pg::PgConnection& connection, const std::string& topic, int64_t afterId, size_t limit,
                                    std::chrono::seconds maxAge);

// Deletes the pushes no stream can be replayed any more: those sent longer than `maxAge` ago,
// and those past the newest `keepPerTopic` of their topic. The number deleted. Blocking.
platform::Result<int64_t> prunePushes(pg::PgConnection& connection, size_t keepPerTopic, std::chrono::seconds maxAge);

}  // namespace service::push
