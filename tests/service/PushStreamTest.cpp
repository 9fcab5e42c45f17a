// One push stream: what a reconnecting device is sent, in which order, and when it ends.
#include "service/push/PushStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using service::push::KeptPush;
using service::push::PushStream;
using service::push::Replay;

// An HTTP answer that keeps what was sent to it.
class FakeAnswer : public platform::net::ResponseStream {
 public:
  bool send(std::string bytes) override {
    if (closed || gone) return false;
    sent.push_back(std::move(bytes));
    return true;
  }
  void close() override { closed = true; }
  bool isOpen() const override { return !closed && !gone; }

  // The ids of the events sent, in order ("open" for the opening comment).
  std::string ids() const {
    std::string out;
    for (const auto& piece : sent) {
      if (!out.empty()) out += " ";
      out += piece.starts_with("id: ") ? piece.substr(4, piece.find('\n') - 4) : piece == ": open\n\n" ? "open" : "?";
    }
    return out;
  }

  std::vector<std::string> sent;
  bool closed = false;
  bool gone = false;
};

std::string event(int64_t id) { return "id: " + std::to_string(id) + "\nevent: push\ndata: {}\n\n"; }

Replay replayOf(std::vector<int64_t> ids, int64_t newestSeen) {
  Replay replay;
  for (int64_t id : ids) replay.pushes.push_back(KeptPush{id, event(id)});
  replay.newestSeen = newestSeen;
  return replay;
}

TEST(PushStreamTest, ALiveStreamSendsWhatArrivedBeforeItsAnswerThenEachPush) {
  PushStream stream(PushStream::Start::live);
  auto answer = std::make_shared<FakeAnswer>();
  EXPECT_TRUE(stream.send(5, event(5)));
  stream.attach(answer);
  EXPECT_TRUE(stream.send(6, event(6)));
  EXPECT_EQ(answer->ids(), "open 5 6");
}

TEST(PushStreamTest, AReplayComesFirstAndNoPushTwice) {
  // Pushes 10 and 11 were kept; 11 and 12 also arrived live while the replay was read (the
  // stream registered first so that none is missed); the read saw up to 11.
  PushStream stream(PushStream::Start::afterReplay);
  auto answer = std::make_shared<FakeAnswer>();
  stream.attach(answer);
  EXPECT_TRUE(stream.send(11, event(11)));
  EXPECT_TRUE(stream.send(12, event(12)));
  EXPECT_EQ(answer->ids(), "open") << "held until the replay is in";
  stream.replayed(replayOf({10, 11}, 11));
  EXPECT_TRUE(stream.send(11, event(11)));
  EXPECT_TRUE(stream.send(13, event(13)));
  EXPECT_EQ(answer->ids(), "open 10 11 12 13");
}

TEST(PushStreamTest, ALastEventIdBeyondTheKeptPushesLosesNoNewOne) {
  // A device names an id the database never reached (another database, a reset one): nothing
  // is replayed, and the pushes that follow still arrive.
  PushStream stream(PushStream::Start::afterReplay);
  auto answer = std::make_shared<FakeAnswer>();
  stream.attach(answer);
  stream.replayed(replayOf({}, 40));
  EXPECT_TRUE(stream.send(41, event(41)));
  EXPECT_EQ(answer->ids(), "open 41");
}

TEST(PushStreamTest, EndingCases) {
  {
    SCOPED_TRACE("a failed replay read ends the stream: the device asks again");
    PushStream stream(PushStream::Start::afterReplay);
    auto answer = std::make_shared<FakeAnswer>();
    stream.attach(answer);
    stream.replayed(platform::unavailable("down"));
    EXPECT_TRUE(answer->closed);
    EXPECT_FALSE(stream.send(1, event(1)));
  }
  {
    SCOPED_TRACE("too many pushes held during the replay end it rather than grow");
    PushStream stream(PushStream::Start::afterReplay);
    auto answer = std::make_shared<FakeAnswer>();
    stream.attach(answer);
    for (int64_t id = 1; id <= static_cast<int64_t>(PushStream::kMaxHeld) + 10; ++id) stream.send(id, event(id));
    stream.replayed(replayOf({}, 0));
    EXPECT_TRUE(answer->closed);
    EXPECT_EQ(answer->ids(), "open");
  }
  {
    SCOPED_TRACE("closed before its answer came: the answer is closed as it comes");
    PushStream stream(PushStream::Start::live);
    stream.close();
    auto answer = std::make_shared<FakeAnswer>();
    stream.attach(answer);
    EXPECT_TRUE(answer->closed);
    EXPECT_FALSE(stream.send(1, event(1)));
  }
  {
    SCOPED_TRACE("its reader left: the hub is told by a failed send");
    PushStream stream(PushStream::Start::live);
    auto answer = std::make_shared<FakeAnswer>();
    stream.attach(answer);
    answer->gone = true;
    EXPECT_FALSE(stream.send(1, event(1)));
  }
}

}  // namespace
