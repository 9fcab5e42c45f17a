#include "shell/EntryListing.h"

#include <cstdio>

#include "platform/runtime/QuotedText.h"

namespace shell {

using platform::json::Value;

bool forEachEntry(const Value& node, const std::function<void(const std::string& key, const Value& entry)>& visit) {
  if (const auto* object = node.asObject()) {
    for (const auto& [key, entry] : *object) visit(key, entry);
    return true;
  }
  if (const auto* list = node.asArray()) {
    for (size_t i = 0; i < list->size(); ++i) {
      if (!(*list)[i].isNull()) visit(std::to_string(i), (*list)[i]);
    }
    return true;
  }
  return node.isNull();
}

void addLeftOutByService(DamagedFindings& findings, const service::client::DamagedEntries& leftOut) {
  for (const std::string& path : leftOut.paths) findings.entries.push_back({path, "the service cannot read it"});
  findings.unnamed += leftOut.count - leftOut.paths.size();
}

void printDamaged(const DamagedFindings& findings, std::string_view what) {
  if (findings.empty()) return;
  std::printf("Damaged entries, not readable as %.*s (`wrenfold delete PATH` removes one):\n", static_cast<int>(what.size()),
              what.data());
  for (const DamagedEntry& entry : findings.entries) {
    std::printf("  %s  %s\n", platform::quoted(entry.path).c_str(), platform::escaped(entry.why).c_str());
  }
  if (findings.unnamed > 0) std::printf("  and %zu more that the service did not name\n", findings.unnamed);
}

}  // namespace shell
