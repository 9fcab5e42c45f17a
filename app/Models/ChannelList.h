#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "app/Models/Channel.h"

namespace wrenfold {

// A list of channels that shares its records. Copying a list, or taking some of its channels
// (a category's, a search's results), copies no record: every list taken from another holds
// the same records, kept alive for as long as any list holds them, and names them by position.
// The records cannot change once a list is made; a list is replaced as a whole, never edited in
// place.
//
// A plain value. The records are immutable, so lists sharing them may be used on different
// threads; one list object is not for concurrent assignment.
class ChannelList {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Channel;
    using difference_type = std::ptrdiff_t;
    using pointer = const Channel*;
    using reference = const Channel&;

    Iterator() = default;
    reference operator*() const { return (*list_)[index_]; }
    pointer operator->() const { return &(*list_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_ && list_ == other.list_; }
    // The position this iterator stands at.
    size_t index() const { return index_; }

   private:
    friend class ChannelList;
    Iterator(const ChannelList* list, size_t index) : list_(list), index_(index) {}
    const ChannelList* list_ = nullptr;
    size_t index_ = 0;
  };

  ChannelList() = default;
  // Takes the records of `channels`, in that order. Implicit, so that a list of records can be
  // handed wherever a ChannelList is wanted.
  ChannelList(std::vector<Channel> channels);  // NOLINT(google-explicit-constructor)
  ChannelList(std::initializer_list<Channel> channels) : ChannelList(std::vector<Channel>(channels)) {}

  size_t size() const { return positions_ ? positions_->size() : records_ ? records_->size() : 0; }
  bool empty() const { return size() == 0; }
  // The channel at `index`, which must be below size().
  const Channel& operator[](size_t index) const {
    return positions_ ? (*records_)[(*positions_)[index]] : (*records_)[index];
  }
  const Channel& front() const { return (*this)[0]; }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

  // The channels at `positions` of this list, in the order given, sharing this list's records.
  // A position at or past size() is a program fault: the process stops.
  ChannelList select(std::vector<size_t> positions) const;

  // The channels of this list for which `keep` holds, in order, sharing this list's records.
  template <typename Predicate>
  ChannelList filter(Predicate keep) const {
    std::vector<size_t> kept;
    for (size_t index = 0; index < size(); ++index) {
      if (keep((*this)[index])) kept.push_back(index);
    }
    return select(std::move(kept));
  }

  // Whether `other` is this very list: the same records, and the same positions of them (not
  // merely equal channels). A list replaced by another is never the same, even when equal.
  bool isSameListAs(const ChannelList& other) const {
    return records_ == other.records_ && positions_ == other.positions_;
  }

  // Copies of the channels, in order.
  std::vector<Channel> copies() const { return std::vector<Channel>(begin(), end()); }

 private:
  std::shared_ptr<const std::vector<Channel>> records_;
  // Positions in records_, in list order; null when the list is every record in order.
  std::shared_ptr<const std::vector<size_t>> positions_;
};

}  // namespace wrenfold
