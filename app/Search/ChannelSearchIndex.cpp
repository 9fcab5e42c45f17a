/*
 * Builds a prefix-search index over the channels' terms and answers queries from it. The
 * constructor gives each distinct term an id and groups the channel positions of each term into
 * one array with a counting sort. It stores each term's canonical text in one shared string, with
 * its inner character ends, then sorts the entries by key and text. positionsMatching finds the
 * first entry at or after the canonical query, walks the entries it begins, and merges their
 * channel positions into an ascending list without duplicates.
 */
#include "app/Search/ChannelSearchIndex.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "app/Search/UnicodeText.h"

namespace wrenfold {
namespace {

// For example "ab" gives 0x6162000000000000 and "abc" gives 0x6162630000000000. Where two keys
// differ, their order is the byte order of the texts, so sorting by key and then by text is plain
// text order.
uint64_t orderKey(std::string_view text) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    key = (key << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  }
  return key;
}

}  // namespace

ChannelSearchIndex::ChannelSearchIndex(const ChannelList& channels) : source_(channels) {
  // Distinct terms as written, and which channel carries which.
  size_t termTotal = 0;
  for (const Channel& channel : channels) termTotal += channel.terms.size();
  std::unordered_map<std::string_view, uint32_t> idOfTerm;
  idOfTerm.reserve(termTotal / 2);
  std::vector<std::string_view> written;
  std::vector<std::pair<uint32_t, uint32_t>> carriers;  // (term id, channel position)
  carriers.reserve(termTotal);
  for (size_t position = 0; position < channels.size(); ++position) {
    const std::vector<std::string>& channelTerms = channels[position].terms;
    if (!channelTerms.empty()) channelsWithTerms_.push_back(position);
    for (const std::string& term : channelTerms) {
      // Keys are views into the channels' own strings; the map is used only during construction.
      const auto [it, added] = idOfTerm.try_emplace(term, static_cast<uint32_t>(written.size()));
      if (added) written.push_back(term);
      carriers.emplace_back(it->second, static_cast<uint32_t>(position));
    }
  }

  // Each term's channels, in list order, in one array.
  std::vector<size_t> firstChannel(written.size() + 1, 0);
  // Counts per term, then prefix sums give each term's start: counts 2 and 1 give starts 0, 2, 3.
  // Carriers were added by ascending position, so each term's positions stay ascending.
  for (const auto& [id, position] : carriers) ++firstChannel[id + 1];
  for (size_t id = 0; id < written.size(); ++id) firstChannel[id + 1] += firstChannel[id];
  channelsOfTerms_.resize(carriers.size());
  std::vector<size_t> next(firstChannel.begin(), firstChannel.end() - 1);
  for (const auto& [id, position] : carriers) channelsOfTerms_[next[id]++] = position;

  terms_.reserve(written.size());
  for (size_t id = 0; id < written.size(); ++id) {
    std::optional<std::string> canonical;
    if (!isSingleByteCharacters(written[id])) {
      canonical = canonicalForm(written[id]);
      // The term's channel is still in channelsWithTerms_, so the empty query keeps returning it.
      if (!canonical) continue;  // not UTF-8: only the empty query begins it
    }
    // The canonical string is local; its bytes are copied into text_ before it goes out of scope.
    const std::string_view text = canonical ? std::string_view(*canonical) : written[id];
    Term entry{orderKey(text),      text_.size(),     static_cast<uint32_t>(text.size()),
               kEveryByte,          boundaries_.size(), firstChannel[id],
               static_cast<uint32_t>(firstChannel[id + 1] - firstChannel[id])};
    // A canonical text made only of single-byte characters keeps kEveryByte and stores no
    // boundaries.
    if (canonical && !isSingleByteCharacters(text)) {
      std::vector<size_t> ends = graphemeClusterEnds(text);
      if (!ends.empty()) ends.pop_back();  // the term's own end needs no entry
      for (size_t end : ends) boundaries_.push_back(static_cast<uint32_t>(end));
      entry.boundaryCount = static_cast<uint32_t>(ends.size());
    }
    text_.append(text);
    terms_.push_back(entry);
  }
  // The sort moves only Term records; their offsets into text_ stay valid.
  std::sort(terms_.begin(), terms_.end(), [this](const Term& a, const Term& b) {
    if (a.key != b.key) return a.key < b.key;
    return textOf(a) < textOf(b);
  });
}

bool ChannelSearchIndex::endsCharacterAt(const Term& term, size_t offset) const {
  // The term's end is always a character end.
  if (offset == term.length || term.boundaryCount == kEveryByte) return true;
  const auto first = boundaries_.begin() + static_cast<std::ptrdiff_t>(term.boundaries);
  // The stored ends come from graphemeClusterEnds in increasing order, which binary_search needs.
  return std::binary_search(first, first + term.boundaryCount, static_cast<uint32_t>(offset));
}

bool ChannelSearchIndex::precedes(const Term& term, uint64_t key, std::string_view text) const {
  if (term.key != key) return term.key < key;
  return textOf(term) < text;
}

std::vector<size_t> ChannelSearchIndex::positionsMatching(std::string_view query) const {
  // The empty query begins every term, valid UTF-8 or not.
  if (query.empty()) return channelsWithTerms_;
  const std::optional<std::string> canonical = canonicalForm(query);
  if (!canonical) return {};
  const std::string_view wanted = *canonical;
  const uint64_t key = orderKey(wanted);
  // The query's key is computed once, and terms are compared to it as in the sort, giving the
  // first term not before the query.
  auto it = std::lower_bound(terms_.begin(), terms_.end(), wanted,
                             [&](const Term& term, std::string_view text) { return precedes(term, key, text); });

  std::vector<uint32_t> hits;
  for (; it != terms_.end(); ++it) {
    // In text order, all terms that start with the query follow it without a gap, so the first one
    // that does not ends the walk.
    if (!textOf(*it).starts_with(wanted)) break;
    // A term whose first bytes equal the query but with no character end there is skipped: for
    // example a query that is one half of a flag.
    if (!endsCharacterAt(*it, wanted.size())) continue;
    const auto first = channelsOfTerms_.begin() + static_cast<std::ptrdiff_t>(it->channels);
    hits.insert(hits.end(), first, first + it->channelCount);
  }

  std::vector<size_t> positions;
  // Many hits: mark and sweep in list order; few: sort them.
  if (hits.size() > source_.size() / 16) {
    std::vector<uint8_t> marked(source_.size(), 0);
    for (uint32_t position : hits) marked[position] = 1;
    for (size_t position = 0; position < source_.size(); ++position) {
      if (marked[position]) positions.push_back(position);
    }
  } else {
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    positions.assign(hits.begin(), hits.end());
  }
  return positions;
}

ChannelList ChannelSearchIndex::channelsMatching(std::string_view query) const {
  return source_.select(positionsMatching(query));
}

}  // namespace wrenfold
