#include "app/Network/DirectoryImport.h"

#include "app/Models/Category.h"
#include "app/Models/Channel.h"
#include "app/Network/StickerManager.h"
#include "platform/services/database/TreeKeys.h"
#include "platform/services/database/TreeUpdate.h"
#include "platform/services/database/TreeValues.h"

namespace wrenfold {

using platform::json::Object;
using platform::json::Value;
namespace services = platform::services;

const char* const kImportedNodes[3] = {"categories", "channels", "stickers"};

namespace {

bool entryReads(const std::string& node, const std::string& key, const Value& entry) {
  if (node == "categories") return categoryFromEntry(key, entry).has_value();
  if (node == "channels") return channelFromEntry(key, entry).has_value();
  auto packs = StickerManager::packsFromValue(Value::object(Object{{key, entry}}));
  return packs && packs->size() == 1;
}

}  // namespace

std::vector<std::string> directoryImportProblems(const Value& file) {
  std::vector<std::string> problems;
  if (!file.asObject()) return {"the file does not hold a JSON object"};
  for (const char* name : kImportedNodes) {
    const Value* node = file.find(name);
    if (!node) {
      problems.push_back(std::string(name) + ": missing (write {} for an empty node)");
      continue;
    }
    if (auto problem = services::valueProblem(*node, 1)) {
      problems.push_back(std::string(name) + ": " + *problem);
      continue;
    }
    const Value stored = services::storedForm(*node);
    if (stored.isNull()) continue;
    const Object* entries = stored.asObject();
    if (!entries) {
      problems.push_back(std::string(name) + ": not an object of entries");
      continue;
    }
    bool allIntegers = true;
    for (const auto& [key, entry] : *entries) {
      allIntegers = allIntegers && services::integerKey(key).has_value();
      if (!entryReads(name, key, services::readForm(entry))) {
        problems.push_back(std::string(name) + "/" + key + ": not a valid entry (the application would skip it)");
      }
    }
    if (allIntegers) {
      problems.push_back(std::string(name) +
                         ": every key is an integer, so the node would read back as a list; key the entries by name");
    }
  }
  return problems;
}

bool importDirectory(services::TreeStore& store, const Value& file, services::StoreError* error) {
  return store.transaction(
      [&](services::TreeTransaction& tx) {
        for (const char* name : kImportedNodes) {
          const std::string path[] = {name};
          const Value* node = file.find(name);
          tx.set(path, node ? *node : Value());
        }
        return true;
      },
      error);
}

}  // namespace wrenfold
