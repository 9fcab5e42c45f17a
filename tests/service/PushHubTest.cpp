// The push streams of one process: their bounds per account and per address, their ends.
#include "service/push/PushHub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using service::push::PushHub;
using service::push::StreamBounds;
using service::push::StreamTerms;
using namespace std::chrono_literals;

// A stream that records what reached it.
class RecordingSubscriber : public service::push::PushSubscriber {
 public:
  bool send(int64_t id, const std::string&) override {
    if (closed || gone) return false;
    ids.push_back(id);
    return true;
  }
  void close() override {
    ++closes;
    closed = true;
  }

  std::vector<int64_t> ids;
  int closes = 0;
  bool closed = false;
  bool gone = false;  // its reader has left: sends fail
};

const PushHub::Clock::time_point kStart{};

StreamTerms terms(const std::string& account, const std::string& address, std::string topic = "all",
                  PushHub::Clock::duration left = 1h) {
  return {std::move(topic), account, address, kStart + left};
}

TEST(PushHubTest, OneAccountHoldsItsShareAndItsOldestStreamsMakeRoom) {
  PushHub hub;
  const StreamBounds bounds{2, 100};
  std::vector<std::shared_ptr<RecordingSubscriber>> streams;
  // As the flood that was seen: one token opening thousands of streams.
  for (int i = 0; i < 3000; ++i) {
    streams.push_back(std::make_shared<RecordingSubscriber>());
    ASSERT_TRUE(hub.add(terms("A", "10.0.0.1"), streams.back(), bounds).ok()) << i;
  }
  EXPECT_EQ(hub.streamCount(), 2u);
  for (size_t i = 0; i + 2 < streams.size(); ++i) ASSERT_EQ(streams[i]->closes, 1) << i;
  EXPECT_FALSE(streams[2998]->closed);
  EXPECT_FALSE(streams[2999]->closed);
  // Another account is not touched.
  auto other = std::make_shared<RecordingSubscriber>();
  ASSERT_TRUE(hub.add(terms("B", "10.0.0.1"), other, bounds).ok());
  EXPECT_EQ(hub.deliver("all", 7, "event"), 3u);
  EXPECT_EQ(other->ids, std::vector<int64_t>{7});
}

TEST(PushHubTest, OneAddressIsRefusedPastItsShareWhileOthersAreServed) {
  PushHub hub;
  const StreamBounds bounds{2, 256};
  size_t refused = 0;
  for (int i = 0; i < 1000; ++i) {
    auto added = hub.add(terms("A" + std::to_string(i), "10.0.0.1"), std::make_shared<RecordingSubscriber>(), bounds);
    if (!added.ok()) {
      EXPECT_EQ(added.kind(), platform::ErrorKind::Refused);
      ++refused;
    }
  }
  EXPECT_EQ(refused, 1000u - 256u);
  EXPECT_EQ(hub.streamCount(), 256u);
  EXPECT_TRUE(hub.add(terms("honest", "10.0.0.2"), std::make_shared<RecordingSubscriber>(), bounds).ok());
  // A refused stream changed nothing: the accounts that were refused hold none.
  EXPECT_EQ(hub.accountsTracked(), 257u);
}

TEST(PushHubTest, AnAccountReconnectingFromAFullAddressReplacesItsOwnStream) {
  PushHub hub;
  const StreamBounds bounds{1, 2};
  auto first = std::make_shared<RecordingSubscriber>();
  ASSERT_TRUE(hub.add(terms("A", "10.0.0.1"), first, bounds).ok());
  ASSERT_TRUE(hub.add(terms("B", "10.0.0.1"), std::make_shared<RecordingSubscriber>(), bounds).ok());
  // The address is full, but A's new stream closes A's old one there: room enough.
  auto again = std::make_shared<RecordingSubscriber>();
  EXPECT_TRUE(hub.add(terms("A", "10.0.0.1"), again, bounds).ok());
  EXPECT_TRUE(first->closed);
  // C has nothing to give up: refused, and nobody is closed for it.
  EXPECT_FALSE(hub.add(terms("C", "10.0.0.1"), std::make_shared<RecordingSubscriber>(), bounds).ok());
  EXPECT_FALSE(again->closed);
  EXPECT_EQ(hub.streamCount(), 2u);
}

TEST(PushHubTest, StreamsEndWithTheirTokensAndWithTheirAccount) {
  PushHub hub;
  const StreamBounds bounds{5, 100};
  auto soon = std::make_shared<RecordingSubscriber>();
  auto later = std::make_shared<RecordingSubscriber>();
  auto revokedOne = std::make_shared<RecordingSubscriber>();
  auto revokedTwo = std::make_shared<RecordingSubscriber>();
  ASSERT_TRUE(hub.add(terms("A", "a", "all", 10s), soon, bounds).ok());
  ASSERT_TRUE(hub.add(terms("A", "a", "all", 60s), later, bounds).ok());
  ASSERT_TRUE(hub.add(terms("R", "b", "all", 60s), revokedOne, bounds).ok());
  ASSERT_TRUE(hub.add(terms("R", "c", "news", 60s), revokedTwo, bounds).ok());

  EXPECT_EQ(hub.closeExpired(kStart + 9s), 0u);
  EXPECT_EQ(hub.closeExpired(kStart + 10s), 1u);
  EXPECT_TRUE(soon->closed);
  EXPECT_FALSE(later->closed);

  EXPECT_EQ(hub.closeAccount("R"), 2u);
  EXPECT_TRUE(revokedOne->closed && revokedTwo->closed);
  EXPECT_EQ(hub.closeAccount("R"), 0u);
  EXPECT_EQ(hub.closeAccount("nobody"), 0u);
  EXPECT_EQ(hub.streamCount(), 1u);
  EXPECT_EQ(hub.closeExpired(kStart + 1h), 1u);
  // Nothing is left behind for the accounts and addresses that have gone.
  EXPECT_EQ(hub.streamCount(), 0u);
  EXPECT_EQ(hub.accountsTracked(), 0u);
  EXPECT_EQ(hub.addressesTracked(), 0u);
}

TEST(PushHubTest, DeliveryGoesToItsTopicAndForgetsStreamsWhoseReaderLeft) {
  PushHub hub;
  const StreamBounds bounds{5, 100};
  auto all = std::make_shared<RecordingSubscriber>();
  auto news = std::make_shared<RecordingSubscriber>();
  auto left = std::make_shared<RecordingSubscriber>();
  const auto allTicket = hub.add(terms("A", "a", "all"), all, bounds);
  ASSERT_TRUE(allTicket.ok());
  ASSERT_TRUE(hub.add(terms("B", "a", "news"), news, bounds).ok());
  ASSERT_TRUE(hub.add(terms("C", "b", "all"), left, bounds).ok());
  left->gone = true;
  EXPECT_EQ(hub.deliver("all", 1, "e"), 1u);
  EXPECT_EQ(hub.streamCount(), 2u) << "the stream whose send failed is forgotten";
  EXPECT_EQ(hub.deliver("news", 2, "e"), 1u);
  EXPECT_EQ(all->ids, std::vector<int64_t>{1});
  EXPECT_EQ(news->ids, std::vector<int64_t>{2});
  hub.remove(allTicket.value());
  hub.remove(allTicket.value());
  EXPECT_EQ(hub.deliver("all", 3, "e"), 0u);
  EXPECT_FALSE(all->closed) << "remove() forgets without closing: the stream has ended already";
}

}  // namespace
