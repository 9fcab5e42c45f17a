/*
 * Carries out the operator's moderation of channel requests on the embedded tree store, and
 * provides pure helpers that work on nodes already read. Requests are read either one entry at a
 * time from the store or from a node in memory, and in both cases pass through requestFromEntry
 * and come out sorted newest first. decideRequest does everything in one transaction: it reads the
 * request and checks approvalConflict against the channels node. It then writes the status and, on
 * approval, the channel entry at the next order of its category, taken from nextOrderIn.
 */
#include "app/Network/Moderation.h"

#include <algorithm>

#include "app/Network/NetworkHandler.h"
#include "platform/runtime/QuotedText.h"
#include "platform/services/database/TreeKeys.h"

namespace wrenfold {

using platform::json::Array;
using platform::json::Object;
using platform::json::Value;
using platform::services::StoreError;
using platform::services::TreeStore;
using platform::services::TreeTransaction;

namespace {

void sortNewestFirst(std::vector<StoredRequest>& requests) {
  std::stable_sort(requests.begin(), requests.end(), [](const StoredRequest& a, const StoredRequest& b) {
    return a.request.timestamp > b.request.timestamp;
  });
}

}  // namespace

std::optional<std::vector<StoredRequest>> storedRequests(TreeStore& store, StoreError* error) {
  std::vector<StoredRequest> out;
  const std::string node[] = {"channelRequest"};
  const bool read = store.forEachChild(node, [&](const std::string& key, const Value& value) {
    // Entries that requestFromEntry rejects are skipped, so a damaged request never stops the
    // listing.
    if (auto request = requestFromEntry(key, value)) out.push_back({key, std::move(*request)});
  }, error);
  // A failed read discards what was collected so far rather than returning a partial list.
  if (!read) return std::nullopt;
  sortNewestFirst(out);
  return out;
}

std::vector<StoredRequest> requestsIn(const Value& requestsNode) {
  std::vector<StoredRequest> out;
  if (const Object* entries = requestsNode.asObject()) {
    for (const auto& [key, value] : *entries) {
      if (auto request = requestFromEntry(key, value)) out.push_back({key, std::move(*request)});
    }
  }
  sortNewestFirst(out);
  return out;
}

int64_t nextOrderIn(const Value& channelsNode, const std::string& categoryId) {
  const Object* channels = channelsNode.asObject();
  if (!channels) return 0;
  std::optional<int64_t> last;
  for (const auto& [key, value] : *channels) {
    const std::string* category = value.findString("categoryId");
    const Value* order = value.find("order");
    // Channels of another category, or without a category or order, are skipped, and an order that
    // is not an exact 64-bit integer is ignored. E.g. orders 0, 2 and 5 in the category give 6.
    if (!category || !order || *category != categoryId) continue;
    if (auto o = order->exactInt64()) last = std::max(last.value_or(*o), *o);
  }
  return last ? *last + 1 : 0;
}

Value channelEntry(const Channel& channel, int64_t order) {
  Array terms;
  for (const auto& term : channel.terms) terms.push_back(Value::string(term));
  Object entry;
  entry.appendUnique("username", Value::string(channel.username));
  entry.appendUnique("categoryId", Value::string(channel.categoryId));
  entry.appendUnique("origin", Value::string(channel.origin));
  entry.appendUnique("shareLink", Value::string(channel.shareLink));
  entry.appendUnique("terms", Value::array(std::move(terms)));
  entry.appendUnique("timestamp", Value::number(channel.timestamp));
  entry.appendUnique("order", Value::integer(order));
  return Value::object(std::move(entry));
}

namespace {

bool equalInAsciiCase(std::string_view a, std::string_view b) {
  // Only A to Z are folded; bytes outside ASCII compare exactly, so letters that differ only in a
  // non-ASCII case are not equal.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string listedUsernameOf(const Value& entry) {
  const std::string* username = entry.findString("username");
  return username ? *username : std::string();
}

}  // namespace

std::optional<ApprovalConflict> approvalConflict(const std::string& key, const Channel& channel, const Value& channelsNode) {
  const Object* channels = channelsNode.asObject();
  if (!channels) return std::nullopt;
  // The key is checked first: an entry at the request's key is reported as listedKey even when the
  // username also matches elsewhere.
  if (const Value* listed = channelsNode.find(key)) {
    return ApprovalConflict{ApprovalConflict::Kind::listedKey, key, listedUsernameOf(*listed)};
  }
  // The first username match in the object's iteration order is reported; entries without a string
  // username never match.
  for (const auto& [listedKey, entry] : *channels) {
    const std::string* username = entry.findString("username");
    if (username && equalInAsciiCase(*username, channel.username)) {
      return ApprovalConflict{ApprovalConflict::Kind::listedUsername, listedKey, *username};
    }
  }
  return std::nullopt;
}

std::string describeApprovalConflict(const std::string& key, const ApprovalConflict& conflict) {
  // The username part is left out when the listed entry had none, so the text never shows an empty
  // username.
  const std::string listed = "the listed channel " + platform::quoted(conflict.channelKey) +
                             (conflict.username.empty() ? "" : " (username " + platform::quoted(conflict.username) + ")");
  std::string why;
  switch (conflict.kind) {
    case ApprovalConflict::Kind::listedKey: why = listed + " has its key"; break;
    case ApprovalConflict::Kind::listedUsername: why = "its username is listed already as " + listed; break;
  }
  return "request " + platform::quoted(key) + " cannot be approved: " + why +
         "; nothing changed, the request is still pending";
}

std::string_view approvalConflictName(ApprovalConflict::Kind kind) {
  switch (kind) {
    case ApprovalConflict::Kind::listedKey: return "listedKey";
    case ApprovalConflict::Kind::listedUsername: return "listedUsername";
  }
  return "listedKey";
}

std::optional<ApprovalConflict::Kind> approvalConflictKind(std::string_view name) {
  // Walks both kinds through approvalConflictName, so the two directions always agree; an unknown
  // name gives none.
  for (const auto kind : {ApprovalConflict::Kind::listedKey, ApprovalConflict::Kind::listedUsername}) {
    if (approvalConflictName(kind) == name) return kind;
  }
  return std::nullopt;
}

namespace {

// The channels of `categoryId`, read through the store's categoryId index (never the whole node).
int64_t nextOrderIn(TreeTransaction& tx, const std::string& categoryId) {
  const std::string node[] = {"channels"};
  const auto channels = tx.query(node, "categoryId", categoryId);
  // The indexed query returns only matching channels, but the shared nextOrderIn still filters by
  // categoryId; an empty query result starts the category at 0.
  return channels ? wrenfold::nextOrderIn(*channels, categoryId) : 0;
}

}  // namespace

ModerationOutcome decideRequest(TreeStore& store, const std::string& key, ChannelRequest::Status decision, StoreError* error,
                                ApprovalConflict* conflict) {
  // An invalid key is refused before any path is built from it, with no transaction opened.
  if (!platform::services::isValidKey(key)) return ModerationOutcome::unknownKey;
  // Each early exit below sets `outcome` before returning false; the last line reports it only
  // when transaction returns true, and reports failed otherwise.
  ModerationOutcome outcome = ModerationOutcome::decided;
  const bool written = store.transaction(
      [&](TreeTransaction& tx) {
        const std::string requestPath[] = {"channelRequest", key};
        const auto entry = tx.read(requestPath);
        auto request = entry ? requestFromEntry(key, *entry) : std::nullopt;
        if (!request) {
          outcome = ModerationOutcome::unknownKey;
          return false;
        }
        if (request->status != ChannelRequest::Status::pending) {
          outcome = ModerationOutcome::alreadyDecided;
          return false;
        }
        if (decision == ChannelRequest::Status::approved) {
          const std::string channelsPath[] = {"channels"};
          const auto channels = tx.read(channelsPath);
          // A failed read would leave `channels` empty and let the conflict check pass, so the
          // transaction stops instead.
          if (tx.failed()) return false;
          if (auto found = channels ? approvalConflict(key, request->channel, *channels) : std::nullopt) {
            outcome = ModerationOutcome::listedAlready;
            if (conflict) *conflict = std::move(*found);
            return false;
          }
        }
        const std::string statusPath[] = {"channelRequest", key, "status"};
        // Both writes come after every check, so a refusal writes nothing. The order is computed
        // inside the same transaction that read the channels for the conflict check.
        tx.set(statusPath, Value::string(std::string(statusText(decision))));
        if (decision == ChannelRequest::Status::approved) {
          const std::string channelPath[] = {"channels", key};
          tx.set(channelPath, channelEntry(request->channel, nextOrderIn(tx, request->channel.categoryId)));
        }
        return true;
      },
      error);
  return written ? outcome : ModerationOutcome::failed;
}

}  // namespace wrenfold
