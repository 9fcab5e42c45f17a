#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Models/AdminConfig.h"
#include "app/Models/Category.h"
#include "app/Models/Channel.h"
#include "app/Models/ChannelRequest.h"
#include "platform/json/JsonValue.h"
#include "platform/runtime/Result.h"
#include "platform/services/ServiceError.h"
#include "platform/services/ServiceSet.h"

namespace wrenfold {

// The content gateway: reads categories, channels and channel requests from the database,
// writes new requests after checking for duplicates, and downloads the remote configuration.
// Keeps nothing between calls. Every completion runs exactly once, on the main queue. Used on
// the main thread only. The shared handler lives for the process; one made elsewhere (a
// test's) must outlive the completions it has pending.
class NetworkHandler {
 public:
  enum class SubmitOutcome { success, duplicate, failure };

  // Over the configured services (platform::services::services()), created on first use.
  static NetworkHandler& shared();
  explicit NetworkHandler(platform::services::ServiceSet services) : services_(std::move(services)) {}

  // The database root and the storage root, obtained on first use and kept. A set without the
  // service stops the process with its name (platform::services::requireService).
  const platform::services::DatabaseReference& ref();
  const platform::services::StorageReference& storageRef();

  // The sorted categories of a value holding the root's "categories" node; the empty list
  // when the value is absent, not an object, or its "categories" is not an entry collection.
  static std::vector<Category> categoriesFromRoot(const std::optional<platform::json::Value>& value);

  // Every channel, sorted by ascending order.
  void fetchChannels(std::function<void(std::vector<Channel>)> completion);
  // Whether a listed channel has exactly the channel's username.
  void channelExists(const Channel& channel, std::function<void(bool)> completion);
  // The requests of `device`, newest first. The error is always empty.
  void fetchRequests(
      const std::string& device,
      std::function<void(std::vector<ChannelRequest>, std::optional<platform::services::ServiceError>)> completion);
  // Duplicate when the username is listed already or this device requested it before
  // (whatever that request's status); otherwise writes `object` under
  // channelRequest/<channel id>: success, or failure when the write fails. A check that could
  // not be made (its read failed or timed out) is no pass: failure, and nothing is written.
  void submitRequest(const ChannelRequest& request, const platform::json::Value& object,
                     std::function<void(SubmitOutcome)> completion);
  // The remote "config/admin.json" (at most 1 MiB), else the packaged "admin.json"; none when
  // neither decodes.
  void fetchAdminConfig(std::function<void(std::optional<AdminConfig>)> completion);

 private:
  // Whether a listed channel has exactly the channel's username, or why the read failed.
  void readListed(const Channel& channel, std::function<void(platform::Result<bool>)> completion);
  // The requests of `device`, newest first, or why the read failed.
  void readRequestsOf(const std::string& device,
                      std::function<void(platform::Result<std::vector<ChannelRequest>>)> completion);

  platform::services::ServiceSet services_;
  std::optional<platform::services::DatabaseReference> ref_;
  std::optional<platform::services::StorageReference> storageRef_;
};

// The entries of an entry collection converted with `convert`, dropping entries that give
// nothing; empty when `value` is absent, not an object, or has a member that is not an object.
template <typename Record, typename Convert>
std::vector<Record> recordsFromCollection(const std::optional<platform::json::Value>& value, Convert convert) {
  std::vector<Record> out;
  const platform::json::Object* object = value ? value->asObject() : nullptr;
  if (!object) return out;
  for (const auto& member : *object) {
    if (!member.second.asObject()) return {};
  }
  out.reserve(object->size());
  for (const auto& [key, member] : *object) {
    if (auto record = convert(key, member)) out.push_back(std::move(*record));
  }
  return out;
}

}  // namespace wrenfold
