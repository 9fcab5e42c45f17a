/*
 * Builds and reads the version member of an export file, and measures how the directory has
 * drifted from a file exported at another version. withVersion stamps an export, and versionOf
 * reads the stamp back on import. driftSince compares the file's channels and requests with the
 * stored ones, and describeDrift turns that comparison into the operator's message. Each
 * comparison runs over key-to-entry maps built once per node.
 */
#include "app/Network/DirectoryVersion.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/runtime/QuotedText.h"
#include "platform/services/database/TreeValues.h"

namespace wrenfold {

using platform::json::Object;
using platform::json::Value;

namespace {

constexpr const char* kStoreSource = "store";
constexpr const char* kServiceSource = "service";
// describeDrift names at most this many keys: with 23 approved since, it names 20 and adds " and 3
// more".
constexpr size_t kMostNamed = 20;

using Entries = std::unordered_map<std::string_view, const Value*>;

// The children of `node` (an object; anything else has none) by key.
Entries entriesOf(const Value* node) {
  Entries entries;
  const Object* object = node ? node->asObject() : nullptr;
  if (!object) return entries;
  entries.reserve(object->size());
  for (const auto& [key, child] : *object) entries.emplace(key, &child);
  return entries;
}

bool sameEntry(const Value* a, const Value* b) {
  // Absent on both sides counts as the same, and absent on one side only counts as a difference,
  // so an added or removed channel is counted.
  if (!a || !b) return a == b;
  // Both in stored form: the file's lists and the directory's stored objects compare alike.
  return platform::services::storedForm(*a) == platform::services::storedForm(*b);
}

}  // namespace

Value withVersion(Value tree, DirectoryVersion version) {
  Object members;
  // A tree that is not an object is exported as one holding only the three nodes and the version.
  if (const Object* object = tree.asObject()) members = *object;
  for (const char* node : {"categories", "channels", "stickers"}) {
    if (!members.find(node)) members.set(node, Value::object({}));
  }
  const char* source = version.source == DirectoryVersion::Source::store ? kStoreSource : kServiceSource;
  members.set(kVersionMember, Value::object({{source, Value::integer(version.writes)}}));
  return Value::object(std::move(members));
}

std::optional<DirectoryVersion> versionOf(const Value& file, std::string* problem) {
  const Value* member = file.find(kVersionMember);
  // An absent member gives none and leaves `problem` unwritten, while a malformed one gives none
  // with `problem` written; that string is the only way a caller tells the two apart.
  if (!member) return std::nullopt;
  const Object* object = member->asObject();
  std::optional<DirectoryVersion> version;
  // Accepted only as a single member named store or service holding a non-negative exact 64-bit
  // integer: {"store": 12} gives store at 12 writes, while {"store": -1}, {"disk": 3} or a
  // two-member object are refused.
  if (object && object->size() == 1) {
    const auto& [source, writes] = *object->begin();
    const auto count = writes.exactInt64();
    if (count && *count >= 0 && (source == kStoreSource || source == kServiceSource)) {
      version = DirectoryVersion{
          source == kStoreSource ? DirectoryVersion::Source::store : DirectoryVersion::Source::service, *count};
    }
  }
  if (!version && problem) {
    *problem = std::string(kVersionMember) +
               ": not a version an export writes (an object with a whole number named store or service); remove it to "
               "import the file "
               "without comparing versions";
  }
  return version;
}

DirectoryDrift driftSince(const Value& file, const Value& storedChannels, const Value& approvedRequests) {
  const Entries fileChannels = entriesOf(file.find("channels"));
  const Entries channels = entriesOf(&storedChannels);
  const Value* fileRequestsNode = file.find("channelRequest");
  const Entries fileRequests = entriesOf(fileRequestsNode);
  // A file whose channelRequest node is absent or not an object has no statuses to compare
  // against, so the channel fallback below is used.
  const bool fileHasRequests = fileRequestsNode && fileRequestsNode->asObject();

  DirectoryDrift drift;
  std::unordered_set<std::string_view> approvedSince;
  for (const auto& [key, request] : entriesOf(&approvedRequests)) {
    bool since;
    if (fileHasRequests) {
      const auto inFile = fileRequests.find(key);
      const std::string* status = inFile == fileRequests.end() ? nullptr : inFile->second->findString("status");
      // The request is approved in the store but is missing from the file's requests or has
      // another status there, so the approval came after the export.
      since = !status || *status != "approved";
    } else {
      // Without requests in the file, an approval shows as a channel that the store lists and the
      // file lacks.
      since = channels.count(key) && !fileChannels.count(key);
    }
    if (since) {
      approvedSince.insert(key);
      drift.approvedSince.emplace_back(key);
    }
  }
  // Sorted so the keys come out in a fixed order whatever the hash-map order was.
  std::sort(drift.approvedSince.begin(), drift.approvedSince.end());
  auto counted = [&](std::string_view key, const Value* stored, const Value* inFile) {
    // Channels whose request was approved since are already reported by key, so they are not
    // counted twice. E.g. stored {a, b}, file {b changed, c}, with a approved since: b and c are
    // counted, giving 2.
    if (!approvedSince.count(key) && !sameEntry(stored, inFile)) ++drift.otherChangedChannels;
  };
  for (const auto& [key, stored] : channels) {
    const auto inFile = fileChannels.find(key);
    counted(key, stored, inFile == fileChannels.end() ? nullptr : inFile->second);
  }
  for (const auto& [key, inFile] : fileChannels) {
    if (!channels.count(key)) counted(key, nullptr, inFile);
  }
  return drift;
}

std::string describeDrift(const DirectoryDrift& drift) {
  std::string text;
  if (!drift.approvedSince.empty()) {
    text = "requests approved since the export: ";
    for (size_t i = 0; i < drift.approvedSince.size() && i < kMostNamed; ++i) {
      if (i) text += ", ";
      text += platform::quoted(drift.approvedSince[i]);
    }
    if (drift.approvedSince.size() > kMostNamed) {
      text += " and " + std::to_string(drift.approvedSince.size() - kMostNamed) + " more";
    }
    text += "; ";
  } else {
    text = "no request was approved since the export; ";
  }
  text += std::to_string(drift.otherChangedChannels) +
          (drift.otherChangedChannels == 1 ? " other channel differs" : " other channels differ") + " from the file's";
  return text;
}

}  // namespace wrenfold
