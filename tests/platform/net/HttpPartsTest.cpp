#include <gtest/gtest.h>

#include <vector>

#include "platform/net/HeadWaitingList.h"
#include "platform/net/HttpFields.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/PercentDecoding.h"

namespace {

namespace net = platform::net;

TEST(ByteRangeTest, ServesOneRangeInPartAndAnythingElseWhole) {
  using Kind = net::ByteRangeRequest::Kind;
  struct Case {
    std::optional<std::string_view> header;
    uint64_t size;
    Kind kind;
    uint64_t offset, length;
    std::string contentRange;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 100, Kind::Whole, 0, 0, ""},
      {"bytes=0-5", 100, Kind::Part, 0, 6, "bytes 0-5/100"},
      {"bytes=90-", 100, Kind::Part, 90, 10, "bytes 90-99/100"},
      {"bytes=90-500", 100, Kind::Part, 90, 10, "bytes 90-99/100"},
      {"bytes=-10", 100, Kind::Part, 90, 10, "bytes 90-99/100"},
      {"bytes=-500", 100, Kind::Part, 0, 100, "bytes 0-99/100"},
      {"bytes=100-", 100, Kind::Unsatisfiable, 0, 0, "bytes */100"},
      {"bytes=-0", 100, Kind::Unsatisfiable, 0, 0, "bytes */100"},
      {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0, "bytes */0"},
      {"bytes=5-3", 100, Kind::Whole, 0, 0, ""},
      {"bytes=0-1,5-6", 100, Kind::Whole, 0, 0, ""},
      {"items=0-5", 100, Kind::Whole, 0, 0, ""},
      {"bytes=a-b", 100, Kind::Whole, 0, 0, ""},
      {"bytes=+1-2", 100, Kind::Whole, 0, 0, ""},
      {"bytes=99999999999999999999-", 100, Kind::Whole, 0, 0, ""},
  };
  for (const Case& c : cases) {
    const auto asked = net::parseByteRange(c.header, c.size);
    const std::string name(c.header.value_or("(none)"));
    EXPECT_EQ(asked.kind, c.kind) << name;
    if (asked.kind == Kind::Whole) continue;
    EXPECT_EQ(asked.offset, c.offset) << name;
    EXPECT_EQ(asked.length, c.length) << name;
    EXPECT_EQ(net::contentRange(asked, c.size), c.contentRange) << name;
  }
}

TEST(PercentDecodingTest, DecodesPathsAndQueriesAndRefusesBrokenEscapes) {
  EXPECT_EQ(net::percentDecode("/a%20b/%2E%2e%2Fc"), "/a b/../c");
  EXPECT_EQ(net::percentDecode("a+b"), "a+b");
  EXPECT_EQ(net::percentDecode("a+b", true), "a b");
  for (const char* broken : {"%", "%2", "%zz", "a%g0", "%%"}) EXPECT_FALSE(net::percentDecode(broken)) << broken;

  EXPECT_EQ(net::queryParameter("name=..%2F..%2Fevil%20name.mp4", "name"), "../../evil name.mp4");
  EXPECT_EQ(net::queryParameter("a=1&name=x+y&name=second", "name"), "x y");
  EXPECT_EQ(net::queryParameter("names=x&name", "name"), "");
  EXPECT_EQ(net::queryParameter("name=%zz", "name"), "");
  EXPECT_EQ(net::queryParameter("", "name"), "");
}

TEST(HttpFieldsTest, FindsNamesInAnyCaseAndCountsCopies) {
  net::HttpFields fields{{"Host", "a"}, {"origin", ""}, {"HOST", "b"}};
  EXPECT_EQ(fields.first("host"), "a");
  EXPECT_EQ(fields.count("Host"), 2u);
  EXPECT_EQ(fields.first("Origin"), "");
  EXPECT_FALSE(fields.first("Referer"));
  fields.set("host", "c");
  EXPECT_EQ(fields.count("Host"), 1u);
  EXPECT_EQ(fields.first("Host"), "c");
}

TEST(HeadWaitingListTest, PushesOutTheLongestWaitingPastItsBudget) {
  net::HeadWaitingList list(2);
  std::vector<int> closed;
  const auto a = list.enter([&] { closed.push_back(1); });
  list.enter([&] { closed.push_back(2); });
  list.leave(a);
  list.enter([&] { closed.push_back(3); });
  EXPECT_TRUE(closed.empty());
  list.enter([&] { closed.push_back(4); });
  list.enter([&] { closed.push_back(5); });
  EXPECT_EQ(closed, (std::vector<int>{2, 3}));
  EXPECT_EQ(list.size(), 2u);
  list.leave(a);  // gone already: ignored
  EXPECT_EQ(list.size(), 2u);
}

}  // namespace
