// Who a request comes from: addresses and their ranges, X-Forwarded-For, the PROXY protocol
// header, and the count and rate of connections per address.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/ConnectionRatePerAddress.h"
#include "platform/net/ConnectionsPerAddress.h"
#include "platform/net/ForwardedFor.h"
#include "platform/net/IpAddress.h"
#include "platform/net/ProxyProtocol.h"

namespace {

namespace net = platform::net;
using Status = net::ProxyHeaderRead::Status;
using namespace std::chrono_literals;

std::string textOf(const std::optional<net::IpAddress>& address) { return address ? address->text() : "none"; }

TEST(IpAddressTest, ReadsEachFamilyStrictlyAndShowsMappedAddressesAsIPv4) {
  struct Case {
    std::string text;
    std::string shown;  // "none": refused
  };
  const std::vector<Case> cases = {
      {"192.0.2.1", "192.0.2.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
      {"::1", "::1"},
      {"::ffff:192.0.2.1", "192.0.2.1"},
      {"::ffff:c000:201", "192.0.2.1"},
      {"fe80::1", "fe80::1"},
      {"256.0.0.1", "none"},
      {"192.0.2.01", "none"},
      {"192.0.2", "none"},
      {"192.0.2.1.", "none"},
      {"192.0.2.1.5", "none"},
      {".192.0.2", "none"},
      {"192.0..2", "none"},
      {"1234.0.2.1", "none"},
      {"+1.0.2.1", "none"},
      {"192.0.2.1 ", "none"},
      {"", "none"},
      {"fe80::1%eth0", "none"},
      {"[::1]", "none"},
      {"2001:db8::1::2", "none"},
      {"1:2:3:4:5:6:7:8:9", "none"},
      {"unknown", "none"},
      {std::string(200, ':'), "none"},
      {std::string("192.0.2.1\0", 10), "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(textOf(net::IpAddress::parse(c.text)), c.shown) << c.text;
  EXPECT_FALSE(net::IpAddress::parseV4("::1"));
  EXPECT_FALSE(net::IpAddress::parseV6("192.0.2.1"));
  EXPECT_EQ(textOf(net::IpAddress::parseV6("::ffff:10.0.0.1")), "10.0.0.1");
  EXPECT_TRUE(net::IpAddress::parse("::ffff:10.0.0.1")->isV4());
}

TEST(AddressSetTest, HoldsAddressesAndRangesOfEachFamily) {
  const auto set = net::AddressSet::parse(
      {"203.0.113.7", "10.0.0.0/8", "172.16.0.0/12", "2001:db8::/32", "::1", "::ffff:192.168.0.0/112"});
  ASSERT_TRUE(set.ok()) << set.error();
  const std::vector<std::pair<std::string, bool>> cases = {
      {"203.0.113.7", true}, {"203.0.113.8", false},    {"10.0.0.0", true},     {"10.255.255.255", true},
      {"11.0.0.0", false},   {"172.31.255.255", true},  {"172.32.0.0", false},  {"172.15.255.255", false},
      {"2001:db8::1", true}, {"2001:db8:ffff::", true}, {"2001:db9::", false},  {"::1", true},
      {"::2", false},        {"192.168.4.5", true},     {"192.169.0.1", false}, {"::ffff:10.1.2.3", true},
      {"::a00:1", false},  // IPv4-compatible, not mapped: an IPv6 address
  };
  for (const auto& [text, held] : cases) EXPECT_EQ(set.value().contains(*net::IpAddress::parse(text)), held) << text;

  const auto everything = net::AddressSet::parse({"0.0.0.0/0", "::/0"});
  ASSERT_TRUE(everything.ok());
  EXPECT_TRUE(everything.value().contains(*net::IpAddress::parse("198.51.100.1")));
  EXPECT_TRUE(everything.value().contains(*net::IpAddress::parse("2001:db8::5")));
  EXPECT_FALSE(net::AddressSet().contains(*net::IpAddress::parse("127.0.0.1")));
}

TEST(AddressSetTest, RefusesABadEntryByName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"localhost", "\"localhost\" is not an IP address or an address/prefix range"},
      {"", "\"\" is not an IP address or an address/prefix range"},
      {" 10.0.0.1", "\" 10.0.0.1\" is not an IP address or an address/prefix range"},
      {"10.0.0.0/33", "\"10.0.0.0/33\" has a prefix length outside 0-32"},
      {"10.0.0.0/", "\"10.0.0.0/\" has a prefix length outside 0-32"},
      {"10.0.0.0/08", "\"10.0.0.0/08\" has a prefix length outside 0-32"},
      {"10.0.0.0/-1", "\"10.0.0.0/-1\" has a prefix length outside 0-32"},
      {"10.0.0.0/8/8", "\"10.0.0.0/8/8\" has a prefix length outside 0-32"},
      {"2001:db8::/129", "\"2001:db8::/129\" has a prefix length outside 0-128"},
      {"::ffff:10.0.0.0/64",
       "\"::ffff:10.0.0.0/64\" has a prefix length outside 0-128 (at least 96 for an IPv4-mapped range)"},
      {"10.1.0.0/8", "\"10.1.0.0/8\" has address bits set past its /8 prefix"},
      {"2001:db8::1/32", "\"2001:db8::1/32\" has address bits set past its /32 prefix"},
  };
  for (const auto& [entry, message] : cases) {
    const auto set = net::AddressSet::parse({"127.0.0.1", entry});
    ASSERT_FALSE(set.ok()) << entry;
    EXPECT_EQ(set.kind(), platform::ErrorKind::Invalid);
    EXPECT_EQ(set.error(), message);
  }
}

TEST(ForwardedForTest, BelievesOnlyWhatTrustedProxiesAdded) {
  const auto trusted = net::AddressSet::parse({"127.0.0.1", "10.0.0.0/8", "2001:db8:1::/48"}).value();
  struct Case {
    std::string nearest;
    std::vector<std::string> fields;  // X-Forwarded-For values, in order
    std::string client;
  };
  const std::vector<Case> cases = {
      // An untrusted peer names no one, whatever it says.
      {"192.0.2.9", {"198.51.100.1"}, "192.0.2.9"},
      {"2001:db8:2::9", {"198.51.100.1"}, "2001:db8:2::9"},
      // A trusted peer: its last entry, unless that is a trusted proxy too.
      {"127.0.0.1", {}, "127.0.0.1"},
      {"127.0.0.1", {""}, "127.0.0.1"},
      {"127.0.0.1", {"198.51.100.1"}, "198.51.100.1"},
      {"127.0.0.1", {"198.51.100.1, 10.0.0.2"}, "198.51.100.1"},
      {"127.0.0.1", {"198.51.100.1,10.1.2.3,10.0.0.2"}, "198.51.100.1"},
      // Entries the client wrote itself come first (left): they are never reached.
      {"127.0.0.1", {"6.6.6.6, 1.1.1.1, 198.51.100.1"}, "198.51.100.1"},
      {"127.0.0.1", {"10.0.0.7, 198.51.100.1, 10.0.0.2"}, "198.51.100.1"},
      // Several fields are one list, in order.
      {"127.0.0.1", {"6.6.6.6", "198.51.100.1", "10.0.0.2"}, "198.51.100.1"},
      {"127.0.0.1", {"198.51.100.1, 10.0.0.3", "10.0.0.2"}, "198.51.100.1"},
      // Every entry trusted: the left-most.
      {"127.0.0.1", {"10.0.0.3, 10.0.0.2"}, "10.0.0.3"},
      // Malformed: the walk ends at the last good address (or the peer).
      {"127.0.0.1", {"unknown"}, "127.0.0.1"},
      {"127.0.0.1", {"198.51.100.1, unknown"}, "127.0.0.1"},
      {"127.0.0.1", {"198.51.100.1, garbage, 10.0.0.2"}, "10.0.0.2"},
      {"127.0.0.1", {"198.51.100.1, 10.0.0.2, _hidden"}, "127.0.0.1"},
      {"127.0.0.1", {"198.51.100.01"}, "127.0.0.1"},
      {"127.0.0.1", {"\"198.51.100.1\""}, "127.0.0.1"},
      {"127.0.0.1", {"for=198.51.100.1"}, "127.0.0.1"},
      // Spaces, empty entries and ports.
      {"127.0.0.1", {"  198.51.100.1\t,  ,"}, "198.51.100.1"},
      {"127.0.0.1", {"198.51.100.1:4711"}, "198.51.100.1"},
      {"127.0.0.1", {"198.51.100.1:99999"}, "127.0.0.1"},
      {"127.0.0.1", {"198.51.100.1:"}, "127.0.0.1"},
      // IPv6, plain and bracketed, and mapped.
      {"127.0.0.1", {"2001:db8:2::5"}, "2001:db8:2::5"},
      {"127.0.0.1", {"[2001:db8:2::5]"}, "2001:db8:2::5"},
      {"127.0.0.1", {"[2001:db8:2::5]:4711"}, "2001:db8:2::5"},
      {"127.0.0.1", {"[2001:db8:2::5]x"}, "127.0.0.1"},
      {"127.0.0.1", {"[2001:db8:2::5"}, "127.0.0.1"},
      {"127.0.0.1", {"[198.51.100.1]"}, "127.0.0.1"},
      {"127.0.0.1", {"::ffff:198.51.100.1"}, "198.51.100.1"},
      {"127.0.0.1", {"2001:db8:2::5, 2001:db8:1::1"}, "2001:db8:2::5"},
      {"2001:db8:1::7", {"198.51.100.1"}, "198.51.100.1"},
      {"::ffff:10.0.0.4", {"198.51.100.1"}, "198.51.100.1"},
  };
  for (const Case& c : cases) {
    net::HttpFields fields{{"Host", "example.org"}};
    for (const std::string& value : c.fields) fields.add(c.fields.size() % 2 ? "X-Forwarded-For" : "x-forwarded-for", value);
    fields.add("Forwarded", "for=203.0.113.1");
    EXPECT_EQ(net::forwardedClient(fields, *net::IpAddress::parse(c.nearest), trusted).text(), c.client)
        << c.nearest << " " << (c.fields.empty() ? "" : c.fields.back());
  }
}

TEST(ForwardedForTest, WalksAHeadFullOfEntriesOnce) {
  const auto trusted = net::AddressSet::parse({"10.0.0.0/8"}).value();
  std::string many;
  for (int i = 0; i < 4000; ++i) many += "10.0.0.1,";
  EXPECT_EQ(net::forwardedClient({{"X-Forwarded-For", "198.51.100.1," + many}}, *net::IpAddress::parse("10.0.0.2"), trusted)
                .text(),
            "198.51.100.1");
}

// A PROXY v2 header: `command` (0 LOCAL, 1 PROXY), `family` byte, then `block`.
std::string proxyV2(uint8_t command, uint8_t family, const std::string& block, uint8_t version = 2) {
  std::string header("\r\n\r\n\0\r\nQUIT\n", 12);
  header += static_cast<char>(version << 4 | command);
  header += static_cast<char>(family);
  header += static_cast<char>(block.size() >> 8);
  header += static_cast<char>(block.size() & 0xff);
  return header + block;
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int value : values) out += static_cast<char>(value);
  return out;
}

TEST(ProxyProtocolTest, ReadsBothVersionsAndRefusesWhatBreaksThem) {
  const std::string v4Block = bytes({192, 0, 2, 7, 127, 0, 0, 1, 0x13, 0x88, 0, 80});
  const std::string v6Block = bytes({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}) + std::string(16, '\0') +
                              bytes({0x13, 0x88, 0, 80});
  const std::string tlv = bytes({0x05, 0, 4}) + "abcd";
  struct Case {
    std::string name;
    std::string bytes;
    Status status;
    size_t length = 0;
    std::string client = "none";
  };
  const std::string v1 = "PROXY TCP4 192.0.2.7 127.0.0.1 5000 80\r\n";
  const std::string worstV1 =
      "PROXY UNKNOWN ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff 65535 65535\r\n";
  ASSERT_EQ(worstV1.size(), 107u);
  const std::vector<Case> cases = {
      {"http", "GET / HTTP/1.1\r\n", Status::Absent},
      {"post", "POST / HTTP/1.1\r\n", Status::Absent},
      {"crlf before a request", "\r\n\r\nGET /", Status::Absent},
      {"nothing yet", "", Status::Incomplete},
      {"v1 begun", "PROX", Status::Incomplete},
      {"v1 without its end", "PROXY TCP4 192.0.2.7 127.0.0.1 5000 80\r", Status::Incomplete},
      {"v1 tcp4", v1 + "GET /", Status::Complete, v1.size(), "192.0.2.7"},
      {"v1 tcp6", "PROXY TCP6 2001:db8::7 ::1 5000 80\r\n", Status::Complete, 36, "2001:db8::7"},
      {"v1 unknown", "PROXY UNKNOWN\r\nGET", Status::Complete, 15},
      {"v1 unknown with addresses", worstV1, Status::Complete, 107},
      {"v1 line too long", worstV1.substr(0, 105) + "ff\r\n", Status::Malformed},
      {"v1 never ending", "PROXY UNKNOWN " + std::string(200, 'f'), Status::Malformed},
      {"v1 lf alone", "PROXY TCP4 192.0.2.7 127.0.0.1 5000 80\n", Status::Malformed},
      {"v1 cr alone", "PROXY TCP4 192.0.2.7 127.0.0.1 5000 80\rX", Status::Malformed},
      {"v1 two spaces", "PROXY TCP4  192.0.2.7 127.0.0.1 5000 80\r\n", Status::Malformed},
      {"v1 leading zero port", "PROXY TCP4 192.0.2.7 127.0.0.1 05000 80\r\n", Status::Malformed},
      {"v1 port too big", "PROXY TCP4 192.0.2.7 127.0.0.1 65536 80\r\n", Status::Malformed},
      {"v1 family mismatch", "PROXY TCP4 2001:db8::7 ::1 5000 80\r\n", Status::Malformed},
      {"v1 tcp6 with ipv4", "PROXY TCP6 192.0.2.7 127.0.0.1 5000 80\r\n", Status::Malformed},
      {"v1 leading zero address", "PROXY TCP4 192.0.2.07 127.0.0.1 5000 80\r\n", Status::Malformed},
      {"v1 missing port", "PROXY TCP4 192.0.2.7 127.0.0.1 5000\r\n", Status::Malformed},
      {"v1 other protocol", "PROXY UDP4 192.0.2.7 127.0.0.1 5000 80\r\n", Status::Malformed},
      {"v1 lower case", "PROXY tcp4 192.0.2.7 127.0.0.1 5000 80\r\n", Status::Malformed},
      {"v2 signature begun", std::string("\r\n\r\n\0\r\nQU", 9), Status::Incomplete},
      {"v2 fixed part begun", proxyV2(1, 0x11, v4Block).substr(0, 14), Status::Incomplete},
      {"v2 block begun", proxyV2(1, 0x11, v4Block).substr(0, 20), Status::Incomplete},
      {"v2 tcp4", proxyV2(1, 0x11, v4Block) + "GET", Status::Complete, 28, "192.0.2.7"},
      {"v2 udp4", proxyV2(1, 0x12, v4Block), Status::Complete, 28, "192.0.2.7"},
      {"v2 tcp6 with a tlv", proxyV2(1, 0x21, v6Block + tlv), Status::Complete, 16 + 36 + 7, "2001:db8::7"},
      {"v2 local", proxyV2(0, 0x00, ""), Status::Complete, 16},
      {"v2 local with an address", proxyV2(0, 0x11, v4Block), Status::Complete, 28},
      {"v2 unspec", proxyV2(1, 0x00, "xyz"), Status::Complete, 19},
      {"v2 unix", proxyV2(1, 0x31, std::string(216, 'u')), Status::Complete, 232},
      {"v2 at the bound", proxyV2(1, 0x11, v4Block + std::string(net::kProxyV2MaxBytes - 28, 'x')), Status::Complete,
       net::kProxyV2MaxBytes, "192.0.2.7"},
      {"v2 past the bound", proxyV2(1, 0x11, v4Block + std::string(net::kProxyV2MaxBytes - 27, 'x')), Status::Malformed},
      {"v2 announcing 64 KiB", proxyV2(1, 0x11, v4Block).substr(0, 14) + bytes({0xff, 0xff}), Status::Malformed},
      {"v2 version 1", proxyV2(1, 0x11, v4Block, 1), Status::Malformed},
      {"v2 command 2", proxyV2(2, 0x11, v4Block), Status::Malformed},
      {"v2 family 4", proxyV2(1, 0x41, v4Block), Status::Malformed},
      {"v2 transport 3", proxyV2(1, 0x13, v4Block), Status::Malformed},
      {"v2 block too short", proxyV2(1, 0x11, v4Block.substr(0, 8)), Status::Malformed},
      {"v2 ipv6 block too short", proxyV2(1, 0x21, v4Block), Status::Malformed},
  };
  for (const Case& c : cases) {
    const auto read = net::readProxyHeader(c.bytes);
    EXPECT_EQ(read.status, c.status) << c.name;
    EXPECT_EQ(read.problem.empty(), c.status != Status::Malformed) << c.name;
    if (c.status != Status::Complete) continue;
    EXPECT_EQ(read.header.length, c.length) << c.name;
    EXPECT_EQ(textOf(read.header.client), c.client) << c.name;
  }
}

TEST(ConnectionsPerAddressTest, CountsEachAddressWithinItsBudget) {
  net::ConnectionsPerAddress counter(2);
  auto first = counter.claim("192.0.2.1");
  auto second = counter.claim("192.0.2.1");
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(counter.claim("192.0.2.1"));
  auto other = counter.claim("192.0.2.2");
  EXPECT_TRUE(other);
  EXPECT_EQ(counter.count("192.0.2.1"), 2u);

  // A claim moved is still one place; one given back makes room.
  std::optional<net::ConnectionsPerAddress::Claim> moved = std::move(first);
  EXPECT_EQ(counter.count("192.0.2.1"), 2u);
  moved.reset();
  EXPECT_EQ(counter.count("192.0.2.1"), 1u);
  auto again = counter.claim("192.0.2.1");
  EXPECT_TRUE(again);
  *second = std::move(*again);
  EXPECT_EQ(counter.count("192.0.2.1"), 1u);
  second.reset();
  EXPECT_EQ(counter.count("192.0.2.1"), 0u);

  net::ConnectionsPerAddress none(0);
  EXPECT_FALSE(none.claim("192.0.2.1"));
  EXPECT_EQ(none.count("192.0.2.1"), 0u);
}

TEST(ConnectionRatePerAddressTest, LetsEachAddressBurstThenRefillAndForgetsFullBuckets) {
  // 10 a second (one every 100 ms), 3 at once, at most 3 addresses tracked.
  net::ConnectionRatePerAddress rate(10, 3, 3);
  const auto start = net::ConnectionRatePerAddress::Clock::time_point{} + 1h;
  struct Step {
    int at;  // ms from the start
    const char* address;
    bool admitted;
    size_t tracked;  // after the step
  };
  const std::vector<Step> steps = {
      // A burst of 3, then nothing until a token is back.
      {0, "192.0.2.1", true, 1},
      {0, "192.0.2.1", true, 1},
      {0, "192.0.2.1", true, 1},
      {0, "192.0.2.1", false, 1},
      {99, "192.0.2.1", false, 1},
      {100, "192.0.2.1", true, 1},
      {100, "192.0.2.1", false, 1},
      {150, "192.0.2.1", false, 1},
      // Refusals took nothing: one more each 100 ms.
      {200, "192.0.2.1", true, 1},
      // Another address has its own bucket.
      {200, "192.0.2.2", true, 2},
      {200, "192.0.2.2", true, 2},
      // At 400 192.0.2.2's bucket is full again: forgotten, as one that never connected.
      {400, "192.0.2.3", true, 2},
      {1000, "192.0.2.1", true, 1},
      // A time that goes back counts as the latest.
      {500, "192.0.2.1", true, 1},
      {500, "192.0.2.1", true, 1},
      {500, "192.0.2.1", false, 1},
      // Past 3 addresses the fullest is forgotten: 192.0.2.4 (one token taken), so that it may
      // burst whole again, while 192.0.2.1 stays spent.
      {1000, "192.0.2.4", true, 2},
      {1000, "192.0.2.5", true, 3},
      {1000, "192.0.2.5", true, 3},
      {1000, "192.0.2.6", true, 3},
      {1000, "192.0.2.1", false, 3},
      {1000, "192.0.2.4", true, 3},
      {1000, "192.0.2.4", true, 3},
      {1000, "192.0.2.4", true, 3},
      {1000, "192.0.2.4", false, 3},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    EXPECT_EQ(rate.admit(step.address, start + std::chrono::milliseconds(step.at)), step.admitted)
        << "step " << i << ": " << step.address << " at " << step.at << " ms";
    EXPECT_EQ(rate.tracked(), step.tracked) << "step " << i;
  }
}

TEST(ConnectionRatePerAddressTest, StaysWithinItsBoundUnderFloods) {
  net::ConnectionRatePerAddress rate(200, 400, 1000);
  const auto start = net::ConnectionRatePerAddress::Clock::time_point{} + 1h;
  // One address as fast as it can for a second, its ends included: the burst, then the rate.
  size_t admitted = 0;
  for (int i = 0; i <= 100'000; ++i) admitted += rate.admit("192.0.2.1", start + std::chrono::microseconds(10 * i)) ? 1 : 0;
  EXPECT_EQ(admitted, 400u + 200u);
  // A hundred thousand more addresses at once are all let in, never more than the bound is
  // tracked, and the fullest buckets are the ones forgotten: the spent address is still held
  // to its rate, however many crowd in.
  for (int i = 0; i < 100'000; ++i) {
    const std::string address =
        "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255);
    ASSERT_TRUE(rate.admit(address, start + 1s)) << address;
  }
  EXPECT_EQ(rate.tracked(), 1000u);
  EXPECT_FALSE(rate.admit("192.0.2.1", start + 1s));
  EXPECT_TRUE(rate.admit("192.0.2.1", start + 1005ms));
  // Once every bucket is full again, each admit forgets more than it adds.
  for (int i = 0; i < 1000; ++i) rate.admit("192.0.2.9", start + 1h + std::chrono::seconds(i));
  EXPECT_EQ(rate.tracked(), 1u);

  net::ConnectionRatePerAddress unbounded(0, 0, 0);
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(unbounded.admit("192.0.2.1", start));
  EXPECT_EQ(unbounded.tracked(), 0u);
}

}  // namespace
