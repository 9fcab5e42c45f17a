#include "platform/services/hosted/EventStreamParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::services {
namespace {

std::vector<StreamEvent> parseInPieces(const std::string& text, size_t pieceSize) {
  std::vector<StreamEvent> events;
  EventStreamParser parser([&](const StreamEvent& event) { events.push_back(event); });
  for (size_t at = 0; at < text.size(); at += pieceSize) parser.feed(std::string_view(text).substr(at, pieceSize));
  return events;
}

TEST(EventStreamParser, EventsArriveWhateverThePiecesAndLineEnds) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<std::tuple<std::string, std::string, std::string>> events;  // id, event, data
  } cases[] = {
      {"comments and a push",
       ": open\n\nid: 42\nevent: push\ndata: {\"title\":\"t\"}\n\n: keep-alive\n\n",
       {{"42", "push", "{\"title\":\"t\"}"}}},
      {"CRLF and CR line ends",
       "id: 1\r\nevent: push\r\ndata: a\r\n\r\nid: 2\revent: push\rdata: b\r\r",
       {{"1", "push", "a"}, {"2", "push", "b"}}},
      {"data lines joined, no space after the colon", "data:one\ndata: two\n\n", {{"", "message", "one\ntwo"}}},
      {"the id carries over; an event without data is dropped",
       "id: 7\nevent: push\n\nevent: push\ndata: x\n\n",
       {{"7", "push", "x"}}},
      {"an unfinished event is not dispatched", "event: push\ndata: x\n", {}},
      {"unknown fields are skipped", "retry: 10\nfoo: bar\nevent: push\ndata: x\n\n", {{"", "push", "x"}}},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{3}, c.text.size()}) {
      SCOPED_TRACE(std::string(c.why) + ", pieces of " + std::to_string(piece));
      const auto events = parseInPieces(c.text, piece);
      ASSERT_EQ(events.size(), c.events.size());
      for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].id, std::get<0>(c.events[i]));
        EXPECT_EQ(events[i].event, std::get<1>(c.events[i]));
        EXPECT_EQ(events[i].data, std::get<2>(c.events[i]));
      }
    }
  }
}

TEST(EventStreamParser, AnEventSaysWhetherItsIdIsItsOwn) {
  const auto events = parseInPieces("id: 7\nevent: push\ndata: a\n\nevent: push\ndata: b\n\n", 4);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].ownId);
  EXPECT_EQ(events[1].id, "7");
  EXPECT_FALSE(events[1].ownId);
}

TEST(EventStreamParser, OverlongEventsAndIdsAreDroppedAndTheStreamGoesOn) {
  const std::string huge(EventStreamParser::kMaxEventBytes + 10, 'x');
  const std::string longId(EventStreamParser::kMaxIdBytes + 1, '9');
  const std::string text = "id: 1\nevent: push\ndata: " + huge + "\n\n" +                          // one line too long
                           "event: push\ndata: " + huge.substr(0, huge.size() / 2) + "\ndata: " +  // data too long
                           huge.substr(0, huge.size() / 2) + "\n\n" + "id: " + longId + "\nevent: push\ndata: kept\n\n";
  const auto events = parseInPieces(text, 4096);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data, "kept");
  EXPECT_EQ(events[0].id, "1");  // the long id was ignored
  EXPECT_FALSE(events[0].ownId);
}

TEST(EventStreamParser, ARestartForgetsTheUnfinishedEventButKeepsTheLastId) {
  std::vector<StreamEvent> events;
  EventStreamParser parser([&](const StreamEvent& event) { events.push_back(event); });
  parser.feed("id: 5\nevent: push\ndata: a\n\nevent: push\ndata: lost");
  parser.restart();
  parser.feed("\n\nevent: push\ndata: b\n\n");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].data, "b");
  EXPECT_EQ(parser.lastEventId(), "5");
}

}  // namespace
}  // namespace platform::services
