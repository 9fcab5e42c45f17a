#include "Search/TermMatching.h"

#include <optional>
#include <string>

#include "Search/UnicodeText.h"

namespace wrenfold {
namespace {

std::vector<std::string_view> clustersOf(std::string_view text) {
  std::vector<std::string_view> clusters;
  size_t start = 0;
  for (size_t end : graphemeClusterEnds(text)) {
    clusters.push_back(text.substr(start, end - start));
    start = end;
  }
  return clusters;
}

}  // namespace

bool termBeginsWith(std::string_view term, std::string_view query) {
  if (query.empty()) return true;
  const std::optional<std::string> canonicalTerm = canonicalForm(term);
  const std::optional<std::string> canonicalQuery = canonicalForm(query);
  if (!canonicalTerm || !canonicalQuery) return false;
  const std::vector<std::string_view> termClusters = clustersOf(*canonicalTerm);
  const std::vector<std::string_view> queryClusters = clustersOf(*canonicalQuery);
  if (queryClusters.size() > termClusters.size()) return false;
  for (size_t i = 0; i < queryClusters.size(); ++i) {
    if (queryClusters[i] != termClusters[i]) return false;
  }
  return true;
}

std::vector<Channel> channelsMatchingLinearly(const std::vector<Channel>& channels, std::string_view query) {
  std::vector<Channel> found;
  for (const Channel& channel : channels) {
    for (const std::string& term : channel.terms) {
      if (termBeginsWith(term, query)) {
        found.push_back(channel);
        break;
      }
    }
  }
  return found;
}

}  // namespace wrenfold
