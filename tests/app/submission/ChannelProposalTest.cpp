/*
 * Tests the plain helpers behind a channel proposal, with no fixture; the clock is a lambda passed
 * in. The expectations show that proposalTerms splits the title at every single space-like
 * character but not at line breaks or zero-width spaces, then appends the username and the
 * category title. They also show that trimmedLink strips only leading and trailing blanks.
 * makeChannelRequest builds a pending request with a random version-4 id and two successive clock
 * readings.
 */
#include "app/ViewControllers/Channel/ChannelProposal.h"

#include <gtest/gtest.h>

#include <regex>

namespace wrenfold {
namespace {

using Terms = std::vector<std::string>;

TEST(ChannelProposalTest, TermsSplitTheTitleAtSpacesButNotAtLineBreaks) {
  struct Case {
    const char* name;
    std::string title;
    Terms expected;
  };
  const std::vector<Case> cases = {
      {"two spaces keep an empty term", "A  B", {"A", "", "B", "u", "C"}},
      {"no title gives one empty term", "", {"", "u", "C"}},
      {"one word", "Word", {"Word", "u", "C"}},
      {"tab", "A\tB", {"A", "B", "u", "C"}},
      {"no-break space", "A\u00A0B", {"A", "B", "u", "C"}},
      {"em space and ideographic space", "A\u2003B\u3000C", {"A", "B", "C", "u", "C"}},
      {"spaces at both ends", " A ", {"", "A", "", "u", "C"}},
      {"line feed is no separator", "A\nB", {"A\nB", "u", "C"}},
      {"CR LF, NEL and line separator are no separators", "A\r\nB\u0085C\u2028D", {"A\r\nB\u0085C\u2028D", "u", "C"}},
      {"zero-width space is no separator", "A\u200BB", {"A\u200BB", "u", "C"}},
      {"text beyond ASCII is kept whole", "🔥 Горячие новости", {"🔥", "Горячие", "новости", "u", "C"}},
      {"a byte that is not UTF-8 stays in its piece", "A\xFF B", {"A\xFF", "B", "u", "C"}},
  };
  // Every expected list ends with the username "u" and the category title "C" passed here.
  for (const Case& c : cases) EXPECT_EQ(proposalTerms(c.title, "u", "C"), c.expected) << c.name;
}

TEST(ChannelProposalTest, LinksLoseOnlyTheBlanksAtBothEnds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://t.me/durov", "https://t.me/durov"},
      {"  https://t.me/durov \n", "https://t.me/durov"},
      {"\r\n\thttps://t.me/durov\u2028\u00A0", "https://t.me/durov"},
      {"https://t.me/a b", "https://t.me/a b"},
      {" @Durov ", "@Durov"},
      {"T.ME/X", "T.ME/X"},
      {" \n\u3000 ", ""},
      {"", ""},
      {"\xFF link \xFF", "\xFF link \xFF"},
  };
  for (const auto& [typed, expected] : cases) EXPECT_EQ(trimmedLink(typed), expected) << typed;
}

TEST(ChannelProposalTest, ARequestIsPendingFromThisDeviceWithTwoReadingsOfTheClock) {
  ChannelInfo info;
  info.shareLink = "https://t.me/club";
  info.username = "club";
  info.title = "Tom  Club";
  const Category tech{"tech", "Tech", "", "", 1, 4};
  double time = 1700000000.0;
  // Each reading adds 0.25 and returns the new value: the first request reads 1700000000.25 for
  // the channel and then 1700000000.5 for the request, and the second request reads .75 and
  // 1700000001.0.
  const auto tick = [&time] { return time += 0.25; };

  const ChannelRequest request = makeChannelRequest(info, tech, "DEVICE-A", tick);
  const ChannelRequest again = makeChannelRequest(info, tech, "DEVICE-A", tick);

  // An uppercase version-4 UUID, whose variant digit is 8, 9, A or B.
  EXPECT_TRUE(std::regex_match(request.channel.id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << request.channel.id;
  // The same inputs give a different id on each call.
  EXPECT_NE(request.channel.id, again.channel.id);
  // The id is copied from the result because it is random. "Tom  Club" gives terms "Tom", "",
  // "Club", followed by the username and the category title; the origin is "user" and the order is
  // 0.
  ChannelRequest expected{Channel{request.channel.id, "tech", {"Tom", "", "Club", "club", "Tech"}, "club",
                                  "https://t.me/club", "user", 1700000000.25, 0},
                          "DEVICE-A", ChannelRequest::Status::pending, 1700000000.5};
  EXPECT_EQ(request, expected);

  info.title.reset();
  // With no title, the terms start with a single empty term, as for an empty title.
  EXPECT_EQ(makeChannelRequest(info, tech, "DEVICE-A", tick).channel.terms, (Terms{"", "club", "Tech"}));
}

}  // namespace
}  // namespace wrenfold
