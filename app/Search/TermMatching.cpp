/*
 * Implements the search rule directly. Both texts are put in canonical form and split into
 * user-perceived characters, and the query's characters are compared one by one with the first
 * characters of the term. channelsMatchingLinearly applies this to every term of every channel.
 */
#include "app/Search/TermMatching.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app/Search/UnicodeText.h"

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
  // Checked before validity, so the empty query begins even a term that is not valid UTF-8.
  if (query.empty()) return true;
  const std::optional<std::string> canonicalTerm = canonicalForm(term);
  const std::optional<std::string> canonicalQuery = canonicalForm(query);
  if (!canonicalTerm || !canonicalQuery) return false;
  const std::vector<std::string_view> termClusters = clustersOf(*canonicalTerm);
  const std::vector<std::string_view> queryClusters = clustersOf(*canonicalQuery);
  // For example, term "é" and query "e": both have one character, but they differ, so the result
  // is false.
  if (queryClusters.size() > termClusters.size()) return false;
  for (size_t i = 0; i < queryClusters.size(); ++i) {
    if (queryClusters[i] != termClusters[i]) return false;
  }
  return true;
}

ChannelList channelsMatchingLinearly(const ChannelList& channels, std::string_view query) {
  return channels.filter([query](const Channel& channel) {
    return std::any_of(channel.terms.begin(), channel.terms.end(),
                       [query](const std::string& term) { return termBeginsWith(term, query); });
  });
}

}  // namespace wrenfold
