/*
 * Carries out the content gateway's work over the database and storage services. Each read builds
 * a query on the database root, which is obtained on first use. It converts the reply through
 * recordsFromCollection and sorts it with stableSortBy. submitRequest chains two checked reads,
 * first the listed channels by username and then the device's requests, before it writes, and each
 * step ends the chain with a single completion call. The admin configuration falls back from the
 * remote file to the packaged one.
 */
#include "app/Network/NetworkHandler.h"

#include <algorithm>

#include "platform/runtime/Paths.h"
#include "platform/runtime/ReadFile.h"
#include "platform/runtime/ThreadCheck.h"

namespace wrenfold {
namespace {

using platform::json::Value;

// 1 MiB, the largest remote admin configuration downloaded.
constexpr size_t kAdminConfigMaxSize = 1048576;

// Stable sort by `key`, moving each record once: records are large, their keys small.
template <typename Record, typename Key>
void stableSortBy(std::vector<Record>& records, Key key) {
  using KeyType = decltype(key(records.front()));
  std::vector<std::pair<KeyType, uint32_t>> keys;
  keys.reserve(records.size());
  // E.g. orders [2, 1, 2] give the pairs (2,0), (1,1), (2,2), which sort to (1,1), (2,0), (2,2),
  // so the result is records 1, 0, 2.
  for (uint32_t i = 0; i < records.size(); ++i) keys.emplace_back(key(records[i]), i);
  // The index breaks ties, which keeps equal keys in their incoming order.
  std::sort(keys.begin(), keys.end());
  std::vector<Record> sorted;
  sorted.reserve(records.size());
  // Each record is moved out of `records` once into `sorted`, and then the whole vector is
  // replaced.
  for (const auto& entry : keys) sorted.push_back(std::move(records[entry.second]));
  records = std::move(sorted);
}

template <typename Record>
void sortByOrder(std::vector<Record>& records) {
  if (records.empty()) return;
  stableSortBy(records, [](const Record& r) { return r.order; });
}

void sortNewestFirst(std::vector<ChannelRequest>& requests) {
  if (requests.empty()) return;
  // Negating the timestamp makes the ascending sort put the newest first, while equal timestamps
  // keep their incoming order.
  stableSortBy(requests, [](const ChannelRequest& r) { return -r.timestamp; });
}

std::optional<AdminConfig> packagedAdminConfig() {
  const auto text = platform::readFile(platform::appPaths().resources / "admin.json");
  // An unreadable packaged file gives none; a readable one gives whatever decodeAdminConfig makes
  // of it.
  if (!text.ok()) return std::nullopt;
  return decodeAdminConfig(text.value());
}

}  // namespace

NetworkHandler& NetworkHandler::shared() {
  // Allocated once and never deleted, so the shared handler is never destroyed; the function-local
  // static is initialized once even under concurrent first calls.
  static NetworkHandler* handler = new NetworkHandler(platform::services::services());
  return *handler;
}

const platform::services::DatabaseReference& NetworkHandler::ref() {
  // Resolved on the first call and cached, so later calls return the same reference.
  if (!ref_) {
    ref_ = platform::services::DatabaseReference(platform::services::requireService(services_.database, "database"));
  }
  return *ref_;
}

const platform::services::StorageReference& NetworkHandler::storageRef() {
  if (!storageRef_) {
    storageRef_ = platform::services::StorageReference(platform::services::requireService(services_.storage, "storage"));
  }
  return *storageRef_;
}

std::vector<Category> NetworkHandler::categoriesFromRoot(const std::optional<Value>& value) {
  // A missing categories member passes nullopt, which recordsFromCollection turns into the empty
  // list.
  if (!value || !value->asObject()) return {};
  const Value* node = value->find("categories");
  auto categories = recordsFromCollection<Category>(node ? std::optional<Value>(*node) : std::nullopt, categoryFromEntry);
  sortByOrder(categories);
  return categories;
}

void NetworkHandler::fetchChannels(std::function<void(std::vector<Channel>)> completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  ref().child("channels").orderByChild("categoryId").readOnce(
      [completion = std::move(completion)](std::optional<Value> value) {
        auto channels = recordsFromCollection<Channel>(value, channelFromEntry);
        // Re-sorted by each channel's order, whatever order the query delivered.
        sortByOrder(channels);
        completion(std::move(channels));
      });
}

void NetworkHandler::readListed(const Channel& channel, std::function<void(platform::Result<bool>)> completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  ref()
      .child("channels")
      .orderByChild("username")
      .equalTo(channel.username)
      .readOnceChecked([completion = std::move(completion)](platform::Result<std::optional<Value>> value) {
        if (!value.ok()) {
          completion(value.failure());
          return;
        }
        const auto* object = value.value() ? value.value()->asObject() : nullptr;
        bool collection = object && !object->empty();
        if (collection) {
          // True only for a non-empty object whose members are all objects; one non-object member
          // makes the result false.
          for (const auto& member : *object) collection = collection && member.second.asObject();
        }
        completion(collection);
      });
}

void NetworkHandler::channelExists(const Channel& channel, std::function<void(bool)> completion) {
  readListed(channel,
             [completion = std::move(completion)](platform::Result<bool> listed) { completion(listed.valueOr(false)); });
}

void NetworkHandler::readRequestsOf(const std::string& device,
                                    std::function<void(platform::Result<std::vector<ChannelRequest>>)> completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  ref()
      .child("channelRequest")
      .orderByChild("device")
      .equalTo(device)
      .readOnceChecked([completion = std::move(completion)](platform::Result<std::optional<Value>> value) {
        // The failure is passed through so that submitRequest can refuse to write; fetchRequests
        // turns it into an empty list.
        if (!value.ok()) {
          completion(value.failure());
          return;
        }
        auto requests = recordsFromCollection<ChannelRequest>(value.value(), requestFromEntry);
        sortNewestFirst(requests);
        completion(std::move(requests));
      });
}

void NetworkHandler::fetchRequests(
    const std::string& device,
    std::function<void(std::vector<ChannelRequest>, std::optional<platform::services::ServiceError>)> completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  readRequestsOf(device, [completion = std::move(completion)](platform::Result<std::vector<ChannelRequest>> requests) {
    // A failed read yields the empty list, so callers cannot tell it from a device with no
    // requests.
    completion(std::move(requests).valueOr({}), std::nullopt);
  });
}

void NetworkHandler::submitRequest(const ChannelRequest& request, const Value& object,
                                   std::function<void(SubmitOutcome)> completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  // `this` outlives both reads: a handler outlives its pending completions (see the class
  // comment), and the completion must still run exactly once.
  readListed(
      request.channel, [this, request, object, completion = std::move(completion)](platform::Result<bool> listed) mutable {
        // A read failure gives failure and a listed username gives duplicate; only a successful
        // false goes on.
        if (!listed.ok() || listed.value()) {
          completion(listed.ok() ? SubmitOutcome::duplicate : SubmitOutcome::failure);
          return;
        }
        readRequestsOf(request.device, [this, request, object, completion = std::move(completion)](
                                           platform::Result<std::vector<ChannelRequest>> earlier) mutable {
          if (!earlier.ok()) {
            completion(SubmitOutcome::failure);
            return;
          }
          // Compares usernames exactly, across the device's requests of every status.
          const bool requested = std::any_of(earlier.value().begin(), earlier.value().end(), [&](const ChannelRequest& r) {
            return r.channel.username == request.channel.username;
          });
          if (requested) {
            completion(SubmitOutcome::duplicate);
            return;
          }
          const auto* members = object.asObject();
          // An `object` that is not a JSON object cannot be written as child values, so the call
          // ends as failure with nothing written.
          if (!members) {
            completion(SubmitOutcome::failure);
            return;
          }
          // Only the members of `object` are written, under channelRequest/<request.channel.id>;
          // `request` supplies the path and the checks.
          ref()
              .child("channelRequest")
              .child(request.channel.id)
              .updateChildValues(
                  *members, [completion = std::move(completion)](std::optional<platform::services::ServiceError> error) {
                    completion(error ? SubmitOutcome::failure : SubmitOutcome::success);
                  });
        });
      });
}

void NetworkHandler::fetchAdminConfig(std::function<void(std::optional<AdminConfig>)> completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  storageRef().child("config/admin.json").getData(
      kAdminConfigMaxSize, [completion = std::move(completion)](std::optional<std::string> data,
                                                               std::optional<platform::services::ServiceError> error) {
        // The remote file is used only when it downloaded without error and decodes; every other
        // case falls back to the packaged copy.
        if (!error && data) {
          if (auto config = decodeAdminConfig(*data)) {
            completion(config);
            return;
          }
        }
        completion(packagedAdminConfig());
      });
}

}  // namespace wrenfold
