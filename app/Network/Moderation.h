#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Models/ChannelRequest.h"
#include "platform/services/database/TreeStore.h"

namespace wrenfold {

// The operator's side of channel requests on the embedded store: moderation happens outside
// the application, through these operations. Safe while the application and other operator
// commands use the same store.

struct StoredRequest {
  std::string key;
  ChannelRequest request;
};

// Every well-formed request of the store, newest first, read one entry at a time (the
// requests are never all held as a tree). None with `error` set when the store fails.
std::optional<std::vector<StoredRequest>> storedRequests(platform::services::TreeStore& store,
                                                         platform::services::StoreError* error);

// Every well-formed request of `requests` (an object of request entries, as under the node
// `channelRequest`), newest first; none when it is not an object.
std::vector<StoredRequest> requestsIn(const platform::json::Value& requests);

// One past the largest order among the channels of `categoryId` in `channels` (an object of
// channel entries, as under the node `channels`); 0 when it has none.
int64_t nextOrderIn(const platform::json::Value& channels, const std::string& categoryId);

// The entry form of `channel` as listed under `channels` (its id is the entry's key), at `order`.
platform::json::Value channelEntry(const Channel& channel, int64_t order);

// Why a request cannot be approved without changing a listed channel: a channel is listed under
// the request's own key (approving would replace it), or the request's username is listed
// under another key (approving would list one channel twice).
struct ApprovalConflict {
  enum class Kind { listedKey, listedUsername };
  Kind kind = Kind::listedKey;
  std::string channelKey;  // the listed channel's key
  std::string username;    // the listed channel's username as it is listed; empty when it has none
};

// What stands in the way of approving `channel`, filed under `key`, over `channels` (an object
// of channel entries, as under the node `channels`): an entry of any form at `key`, or an
// entry elsewhere whose username equals the channel's in ASCII case (usernames are
// case-insensitive). None when it may be approved. Linear in the channels.
std::optional<ApprovalConflict> approvalConflict(const std::string& key, const Channel& channel,
                                                 const platform::json::Value& channels);

// The operator's words for `conflict` of the request `key`, without a prefix, with every text
// of a device quoted: the same on every store.
std::string describeApprovalConflict(const std::string& key, const ApprovalConflict& conflict);

// The name of the conflict's kind in a service's answer ("listedKey", "listedUsername"), and
// back; none for a name of no kind.
std::string_view approvalConflictName(ApprovalConflict::Kind kind);
std::optional<ApprovalConflict::Kind> approvalConflictKind(std::string_view name);

enum class ModerationOutcome { decided, unknownKey, alreadyDecided, listedAlready, failed };

// Sets the pending request `key` to `decision` (approved or rejected). Approving also lists its
// channel under `channels` with the same key, after the last channel of its category. Both
// changes are one transaction, decided on the store as it is while no other writer can change
// it. A request that is not pending, or an unknown key, changes nothing. Approving a request
// that approvalConflict() refuses changes nothing either: ModerationOutcome::listedAlready, with
// `conflict` set when given, the request left pending. `error` is set for
// ModerationOutcome::failed.
ModerationOutcome decideRequest(platform::services::TreeStore& store, const std::string& key,
                                ChannelRequest::Status decision, platform::services::StoreError* error,
                                ApprovalConflict* conflict = nullptr);

}  // namespace wrenfold
