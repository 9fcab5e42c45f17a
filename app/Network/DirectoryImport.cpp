/*
 * Checks, exports and imports the three directory nodes (categories, channels and stickers) as one
 * JSON file. directoryImportProblems checks a file without a store, using the same readers the
 * application uses. exportDirectory reads the nodes together with the store's write count and
 * stamps that count on the file as its version. importDirectory works in one transaction: it
 * refuses when damaged entries are present, or when the version changed since export unless
 * forced, and otherwise replaces the three nodes whole.
 */
#include "app/Network/DirectoryImport.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "app/Models/Category.h"
#include "app/Models/Channel.h"
#include "app/Network/StickerManager.h"
#include "platform/runtime/QuotedText.h"
#include "platform/services/database/TreeKeys.h"
#include "platform/services/database/TreeUpdate.h"
#include "platform/services/database/TreeValues.h"

namespace wrenfold {

using platform::json::Object;
using platform::json::Value;
namespace services = platform::services;

const char* const kImportedNodes[3] = {"categories", "channels", "stickers"};

std::span<const std::string> importedNodeNames() {
  // Built once from kImportedNodes, so the returned span stays valid for the whole process.
  static const std::string names[] = {kImportedNodes[0], kImportedNodes[1], kImportedNodes[2]};
  return names;
}

namespace {

// The most damaged entries that a refusal message names one by one.
constexpr size_t kMostNamed = 20;

// Whether the entry reads back as the application reads it; a channel's category in `category`.
bool entryReads(const std::string& node, const std::string& key, const Value& entry, std::string* category) {
  // Categories and channels go through their own readers; any other node name is treated as
  // stickers.
  if (node == "categories") return categoryFromEntry(key, entry).has_value();
  if (node == "channels") {
    auto channel = channelFromEntry(key, entry);
    if (channel) *category = channel->categoryId;
    return channel.has_value();
  }
  // The entry is wrapped in a one-member object so the pack reader sees the shape of a whole node;
  // exactly one pack must come out of it.
  auto packs = StickerManager::packsFromValue(Value::object(Object{{key, entry}}));
  return packs && packs->size() == 1;
}

std::string namedList(const std::vector<services::DamagedEntry>& entries) {
  std::string text;
  // For example, 23 entries are named up to the twentieth, followed by " and 3 more".
  for (size_t i = 0; i < entries.size() && i < kMostNamed; ++i) {
    text += (i ? ", " : "") + platform::quoted(entries[i].path) + " (" + entries[i].problem + ")";
  }
  if (entries.size() > kMostNamed) text += " and " + std::to_string(entries.size() - kMostNamed) + " more";
  return text;
}

}  // namespace

std::vector<std::string> directoryImportProblems(const Value& file) {
  std::vector<std::string> problems;
  // A file that is not an object gives this single problem, and no further checks are made.
  if (!file.asObject()) return {"the file does not hold a JSON object"};
  std::string versionProblem;
  // versionOf failing with an empty problem means the file has no version, which is allowed; only
  // a reported problem is listed.
  if (!versionOf(file, &versionProblem) && !versionProblem.empty()) problems.push_back(versionProblem);
  const Value* categoriesNode = file.find("categories");
  std::unordered_set<std::string_view> categories;
  if (const Object* object = categoriesNode ? categoriesNode->asObject() : nullptr) {
    // Category keys are gathered first, so channels can be checked whatever order the file's
    // members are in.
    for (const auto& member : *object) categories.insert(member.first);
  }
  for (const char* name : kImportedNodes) {
    const Value* node = file.find(name);
    if (!node) {
      problems.push_back(std::string(name) + ": missing (write {} for an empty node)");
      continue;
    }
    // A node replaced by anything but an object would be emptied: null and [] are refused.
    const Object* entries = node->asObject();
    if (!entries) {
      problems.push_back(std::string(name) + ": not an object of entries (write {} for an empty node)");
      continue;
    }
    if (auto problem = services::valueProblem(*node, 1)) {
      problems.push_back(std::string(name) + ": " + *problem);
      continue;
    }
    // Starts false for an empty node, so {} is never reported as integer-keyed.
    bool allIntegers = !entries->empty();
    for (const auto& [key, entry] : *entries) {
      // For example, keys "0", "1" and "2" would read back as a list.
      allIntegers = allIntegers && services::integerKey(key).has_value();
      std::string category;
      // Each entry is passed through storedForm and then readForm, so it is checked in the form it
      // would have after storing.
      if (!entryReads(name, key, services::readForm(services::storedForm(entry)), &category)) {
        problems.push_back(std::string(name) + "/" + key + ": not a valid entry (the application would skip it)");
      } else if (std::string_view(name) == "channels" && !categories.count(category)) {
        problems.push_back(std::string(name) + "/" + key + ": its category " + category +
                           " is not one of the file's categories");
      }
    }
    if (allIntegers) {
      problems.push_back(std::string(name) +
                         ": every key is an integer, so the node would read back as a list; key the entries by name");
    }
  }
  return problems;
}

std::optional<Value> exportDirectory(services::TreeStore& store, services::StoreError* error) {
  int64_t writes = 0;
  services::StoreError failure;
  const auto tree = store.readWithVersion({}, importedNodeNames(), &writes, &failure);
  // The caller's error is filled only when it passed one; either way a failed read gives none.
  if (failure) {
    if (error) *error = failure;
    return std::nullopt;
  }
  // Nodes missing from the store give an empty object, which is stamped as a store export at the
  // write count just read.
  return withVersion(tree.value_or(Value::object({})), {DirectoryVersion::Source::store, writes});
}

platform::Result<ImportDone, ImportRefusal> importDirectory(services::TreeStore& store, const Value& file,
                                                            const ImportOptions& options) {
  std::optional<DirectoryVersion> exported = versionOf(file, nullptr);
  // Only a version that came from a store export enables the drift check; any other source is
  // treated as no version.
  if (exported && exported->source != DirectoryVersion::Source::store) exported.reset();
  std::optional<ImportRefusal> refusal;
  ImportDone done;
  services::StoreError error;
  const bool written = store.transaction(
      [&](services::TreeTransaction& tx) {
        // Read before anything here writes: the version the directory had until now.
        const int64_t current = exported && !options.force ? tx.version(importedNodeNames()) : 0;
        std::vector<services::DamagedEntry> damaged;
        for (const char* name : kImportedNodes) {
          auto found = tx.damagedIn(name);
          damaged.insert(damaged.end(), found.begin(), found.end());
        }
        // A failed read ends the transaction without a refusal, so the result becomes a store
        // refusal below.
        if (tx.failed()) return false;
        if (!damaged.empty() && !options.discardDamaged) {
          refusal = ImportRefusal{ImportRefusal::Kind::damaged, {}, damaged, {},
                                  "the store holds " + std::to_string(damaged.size()) +
                                      " damaged entries in the nodes the import replaces: " + namedList(damaged) +
                                      "; import with --discard-damaged to replace them too, or restore a backup"};
          return false;
        }
        for (const char* name : kImportedNodes) {
          // A node holds damage when a damaged path is the node itself or lies below it; the "/"
          // keeps "channelsX" from matching "channels".
          const bool holdsDamage = std::any_of(damaged.begin(), damaged.end(), [&](const services::DamagedEntry& entry) {
            return entry.path == name || entry.path.starts_with(std::string(name) + "/");
          });
          // Damaged nodes are discarded before set replaces them.
          if (holdsDamage) tx.discard(name);
        }
        if (exported && !options.force && current != exported->writes) {
          const std::string channelsPath[] = {"channels"};
          const std::string requestsPath[] = {"channelRequest"};
          const Value channels = tx.read(channelsPath).value_or(Value());
          // Approved channel requests are read so driftSince can compare them, along with the
          // stored channels, against the file.
          const Value approved = tx.query(requestsPath, "status", "approved").value_or(Value());
          if (tx.failed()) return false;
          DirectoryDrift drift = driftSince(file, channels, approved);
          std::string message = "the directory changed since the file was exported (version " +
                                std::to_string(exported->writes) + ", now " + std::to_string(current) +
                                "): " + describeDrift(drift) +
                                "; export again and make the changes there, or import with --force";
          refusal = ImportRefusal{ImportRefusal::Kind::changedSince, std::move(drift), {}, {}, std::move(message)};
          return false;
        }
        for (const char* name : kImportedNodes) {
          const std::string path[] = {name};
          // Each node replaces the stored one as a whole, so entries absent from the file are
          // removed.
          tx.set(path, *file.find(name));
        }
        // Empty unless discardDamaged allowed damaged entries to be replaced.
        done.discarded = std::move(damaged);
        return true;
      },
      &error);
  // Checked before `written`, because a refusal also makes the transaction return false.
  if (refusal) return std::move(*refusal);
  // No refusal and no write means the store itself failed; its error is passed on.
  if (!written) return ImportRefusal{ImportRefusal::Kind::store, {}, {}, error, error.message};
  return done;
}

}  // namespace wrenfold
