#include "Search/ChannelSearchIndex.h"

#include <algorithm>
#include <optional>

#include "Search/UnicodeText.h"

namespace wrenfold {
namespace {

uint64_t orderKey(std::string_view text) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    key = (key << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  }
  return key;
}

}  // namespace

ChannelSearchIndex::ChannelSearchIndex(const std::vector<Channel>& channels)
    : source_(channels.data()), sourceSize_(channels.size()) {
  for (size_t position = 0; position < channels.size(); ++position) {
    const std::vector<std::string>& channelTerms = channels[position].terms;
    if (!channelTerms.empty()) channelsWithTerms_.push_back(position);
    for (const std::string& term : channelTerms) {
      std::optional<std::string> canonical;
      if (!isSingleByteCharacters(term)) {
        canonical = canonicalForm(term);
        if (!canonical) continue;
      }
      const std::string_view text = canonical ? std::string_view(*canonical) : std::string_view(term);
      Term entry{orderKey(text), text_.size(), static_cast<uint32_t>(text.size()), static_cast<uint32_t>(position),
                 boundaries_.size(), kEveryByte};
      if (!isSingleByteCharacters(text)) {
        std::vector<size_t> ends = graphemeClusterEnds(text);
        if (!ends.empty()) ends.pop_back();  // the term's own end needs no entry
        for (size_t end : ends) boundaries_.push_back(static_cast<uint32_t>(end));
        entry.boundaryCount = static_cast<uint32_t>(ends.size());
      }
      text_.append(text);
      terms_.push_back(entry);
    }
  }
  std::sort(terms_.begin(), terms_.end(), [this](const Term& a, const Term& b) {
    if (a.key != b.key) return a.key < b.key;
    return textOf(a) < textOf(b);
  });
}

bool ChannelSearchIndex::isBuiltFrom(const std::vector<Channel>& channels) const {
  return channels.data() == source_ && channels.size() == sourceSize_;
}

bool ChannelSearchIndex::endsCharacterAt(const Term& term, size_t offset) const {
  if (offset == term.length || term.boundaryCount == kEveryByte) return true;
  const auto first = boundaries_.begin() + static_cast<std::ptrdiff_t>(term.boundaries);
  return std::binary_search(first, first + term.boundaryCount, static_cast<uint32_t>(offset));
}

bool ChannelSearchIndex::precedes(const Term& term, uint64_t key, std::string_view text) const {
  if (term.key != key) return term.key < key;
  return textOf(term) < text;
}

std::vector<size_t> ChannelSearchIndex::positionsMatching(std::string_view query) const {
  if (query.empty()) return channelsWithTerms_;
  const std::optional<std::string> canonical = canonicalForm(query);
  if (!canonical) return {};
  const std::string_view wanted = *canonical;
  const uint64_t key = orderKey(wanted);
  auto it = std::lower_bound(terms_.begin(), terms_.end(), wanted,
                             [&](const Term& term, std::string_view text) { return precedes(term, key, text); });

  std::vector<uint32_t> hits;
  for (; it != terms_.end(); ++it) {
    const std::string_view text = textOf(*it);
    if (!text.starts_with(wanted)) break;
    if (endsCharacterAt(*it, wanted.size())) hits.push_back(it->channel);
  }

  std::vector<size_t> positions;
  // Many hits: mark and sweep in list order; few: sort them.
  if (hits.size() > sourceSize_ / 16) {
    std::vector<uint8_t> marked(sourceSize_, 0);
    for (uint32_t channel : hits) marked[channel] = 1;
    for (size_t position = 0; position < sourceSize_; ++position) {
      if (marked[position]) positions.push_back(position);
    }
  } else {
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    positions.assign(hits.begin(), hits.end());
  }
  return positions;
}

std::vector<Channel> ChannelSearchIndex::channelsMatching(const std::vector<Channel>& channels,
                                                          std::string_view query) const {
  std::vector<Channel> found;
  for (size_t position : positionsMatching(query)) {
    if (position < channels.size()) found.push_back(channels[position]);
  }
  return found;
}

}  // namespace wrenfold
