/*
 * Tests ChannelList, a list of channel records from which filtered and selected lists can be
 * taken. A taken list shares the records of its source rather than copying them, yet keeps its own
 * order and positions. The tests check record identity through addresses, that records outlive the
 * list they came from, and that selecting past the end stops the program.
 */
#include "app/Models/ChannelList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wrenfold::Channel;
using wrenfold::ChannelList;

// Fills only the two fields these tests read; everything else keeps its default.
Channel named(std::string username, std::string categoryId) {
  Channel c;
  c.username = std::move(username);
  c.categoryId = std::move(categoryId);
  return c;
}

std::vector<std::string> usernames(const ChannelList& list) {
  std::vector<std::string> names;
  for (const Channel& c : list) names.push_back(c.username);
  return names;
}

using Names = std::vector<std::string>;

TEST(ChannelListTest, ListsTakenFromAListShareItsRecordsInTheirOwnOrder) {
  const ChannelList all = {named("a", "x"), named("b", "y"), named("c", "x"), named("d", "x")};
  const ChannelList ofX = all.filter([](const Channel& c) { return c.categoryId == "x"; });
  // Positions {2, 0} refer to ofX's own order (a, c, d), giving d then a.
  const ChannelList picked = ofX.select({2, 0});
  const ChannelList copy = picked;

  EXPECT_EQ(usernames(all), (Names{"a", "b", "c", "d"}));
  EXPECT_EQ(usernames(ofX), (Names{"a", "c", "d"}));
  EXPECT_EQ(usernames(picked), (Names{"d", "a"})) << "positions of a taken list name its own channels";
  // Same address: the taken list points at the original record rather than a copy.
  EXPECT_EQ(&picked[0], &all[3]);
  EXPECT_EQ(&copy[1], &all[0]);
  // A copy counts as the same list as its source, while a filter of a list is a different list
  // even when it shares records.
  EXPECT_TRUE(copy.isSameListAs(picked));
  EXPECT_FALSE(ofX.isSameListAs(all));
  EXPECT_TRUE(all.select({}).empty());
  EXPECT_TRUE(ChannelList().filter([](const Channel&) { return true; }).empty());
}

TEST(ChannelListTest, ATakenListOutlivesTheListItWasTakenFrom) {
  auto all = std::make_unique<ChannelList>(std::vector<Channel>{named("a", "x"), named("b", "y")});
  const ChannelList ofY = all->select({1});
  *all = ChannelList({named("new", "y")});  // replaced whole, as a reload does
  all.reset();
  EXPECT_EQ(usernames(ofY), (Names{"b"}));
}

TEST(ChannelListDeathTest, APositionPastTheEndIsAProgramFault) {
  const ChannelList all = {named("a", "x")};
  // The message gives the bad position and the length of the list being selected from.
  EXPECT_DEATH(all.select({0, 1}), "ChannelList::select: position 1 of a list of 1");
  // In a chained select, the bound is the taken list's own length (1), not the original's.
  EXPECT_DEATH(all.select({0}).select({1}), "position 1 of a list of 1");
}

}  // namespace
