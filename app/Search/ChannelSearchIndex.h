#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/Models/ChannelList.h"

namespace wrenfold {

// The channels' search terms prepared once, so that a search answers without normalising or
// segmenting any term again. Its answers equal channelsMatchingLinearly over the list it was
// built from (same channels, same order, each once).
//
// Each distinct term is kept once, in canonical composed form (NFC), in one sorted table with
// the offsets where its user-perceived characters end and the positions of the channels that
// carry it. A query, in the same form, begins a term exactly when its bytes begin the term's
// bytes and the term has a character boundary where the query ends: every other boundary of
// that common start is the same in both texts, since where a character ends depends only on
// the text before it and the code point after it. So a search is a binary search for the
// first term at or after the query, then a walk over the terms that start with its bytes.
//
// The index copies the terms it needs and shares the list it was built from, so its answers
// are lists of that list's records, copying none. A plain value once built; const member
// functions may run on any thread.
class ChannelSearchIndex {
 public:
  // Prepares the terms of `channels`. Terms that are not valid UTF-8 are kept out of the
  // table: only the empty query begins them.
  explicit ChannelSearchIndex(const ChannelList& channels);

  // Whether `channels` is the very list this index was built from (ChannelList::isSameListAs).
  // The directory replaces its channel list as a whole on every load, so an index is used only
  // until then; whoever keeps one builds a new one with each load (the Home screen does, on
  // each completion).
  bool isBuiltFrom(const ChannelList& channels) const { return source_.isSameListAs(channels); }

  // The positions, ascending, in the list the index was built from, of the channels having at
  // least one term that `query` begins (query as given: the caller trims it).
  std::vector<size_t> positionsMatching(std::string_view query) const;

  // The channels at positionsMatching(query) of the list the index was built from, in order,
  // sharing its records: the answer costs the positions, no copy of any record.
  ChannelList channelsMatching(std::string_view query) const;

  // How many distinct terms the index holds.
  size_t termCount() const { return terms_.size(); }

 private:
  struct Term {
    uint64_t key;            // the first eight bytes, big-endian, zero-padded: a quick order
    size_t offset;           // of the canonical text in text_
    uint32_t length;         // of the canonical text, in bytes
    uint32_t boundaryCount;  // kEveryByte when every byte is a character of its own
    size_t boundaries;       // first of the term's inner character ends in boundaries_
    size_t channels;         // first of the term's channel positions in channelsOfTerms_
    uint32_t channelCount;
  };
  static constexpr uint32_t kEveryByte = UINT32_MAX;

  std::string_view textOf(const Term& term) const { return std::string_view(text_).substr(term.offset, term.length); }
  bool endsCharacterAt(const Term& term, size_t offset) const;
  bool precedes(const Term& term, uint64_t key, std::string_view text) const;

  std::string text_;
  std::vector<uint32_t> boundaries_;
  std::vector<uint32_t> channelsOfTerms_;
  std::vector<Term> terms_;
  std::vector<size_t> channelsWithTerms_;
  ChannelList source_;
};

}  // namespace wrenfold
