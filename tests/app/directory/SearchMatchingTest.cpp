#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/Search/ChannelSearchIndex.h"
#include "app/Search/TermMatching.h"
#include "app/Search/UnicodeText.h"
#include "tests/app/directory/DirectoryScreens.h"

namespace wrenfold {
namespace {

struct MatchCase {
  const char* why;
  std::string term;
  std::string query;
  bool begins;
};

// "é" as one code point, and as "e" with a combining acute accent.
const std::string kEAcute = "\xC3\xA9";
const std::string kEPlusAccent = "e\xCC\x81";
const std::string kFlagFrance = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";    // regional indicators F, R
const std::string kFlagGermany = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";   // D, E
const std::string kIndicatorF = "\xF0\x9F\x87\xAB";
const std::string kMan = "\xF0\x9F\x91\xA8";
const std::string kZwj = "\xE2\x80\x8D";
const std::string kFamily = kMan + kZwj + "\xF0\x9F\x91\xA9" + kZwj + "\xF0\x9F\x91\xA7";  // man, woman, girl
const std::string kHangulHan = "\xED\x95\x9C";                                         // 한, one syllable
const std::string kJamoHan = "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB";                   // ᄒ ᅡ ᆫ
const std::string kKelvinSign = "\xE2\x84\xAA";                                        // canonically "K"

const std::vector<MatchCase>& matchCases() {
  static const std::vector<MatchCase> cases = {
      {"a beginning", "Crypto", "Cry", true},
      {"the whole term", "Crypto", "Crypto", true},
      {"another term", "news", "news", true},
      {"other case", "Crypto", "crypto", false},
      {"not a beginning", "news", "ews", false},
      {"longer than the term", "Crypto", "Crypto news", false},
      {"no case folding of capitals", "ÉCOLE", "école", false},
      {"no accent folding", "résumé", "resume", false},
      {"a blank inside, same place", "big news", "big n", true},
      {"a blank inside, doubled", "big news", "big  n", false},
      {"the empty query", "x", "", true},
      {"the empty query on an empty term", "", "", true},
      {"a query on an empty term", "", "x", false},
      {"composed term, decomposed query", "caf" + kEAcute + "s", "caf" + kEPlusAccent, true},
      {"decomposed term, composed query", "caf" + kEPlusAccent + "s", "caf" + kEAcute, true},
      {"e is not the start of e + accent", kEPlusAccent + "cole", "e", false},
      {"e is not the start of é", kEAcute + "cole", "e", false},
      {"e + accent begins with e + accent", kEPlusAccent + "cole", kEPlusAccent, true},
      {"a flag is one character", kFlagFrance + kFlagGermany, kFlagFrance, true},
      {"half a flag is no character of the term", kFlagFrance + "x", kIndicatorF, false},
      {"the second flag follows the first", kFlagFrance + kFlagGermany, kFlagFrance + kFlagGermany, true},
      {"a family is one character", kFamily + " club", kFamily, true},
      {"one member of a family is not", kFamily + " club", kMan, false},
      {"a family followed by text", kFamily + " club", kFamily + " c", true},
      {"Hangul jamo equal the syllable", kHangulHan + "x", kJamoHan, true},
      {"a lone jamo is not the syllable", kHangulHan, "\xE1\x84\x92", false},
      {"a singleton equivalent: Kelvin sign and K", kKelvinSign + "elvin", "Ke", true},
      {"K begins a term written with the Kelvin sign", "Kelvin", kKelvinSign, true},
      {"carriage return and line feed are one character", "\r\nx", "\r", false},
      {"carriage return and line feed, whole", "\r\nx", "\r\n", true},
      {"a term that is not UTF-8, empty query", "\xFFx", "", true},
      {"a term that is not UTF-8", "\xFFx", "\xFF", false},
      {"a query that is not UTF-8", "abc", "a\xFF", false},
  };
  return cases;
}

TEST(TermMatchingTest, QueriesBeginTermsByWholeCanonicalCharacters) {
  for (const MatchCase& c : matchCases()) {
    EXPECT_EQ(termBeginsWith(c.term, c.query), c.begins) << c.why;
  }
}

// The index must answer exactly as the direct rule, for the table's queries and for every
// byte prefix of every term (so also cuts inside characters and inside UTF-8 sequences),
// over channels that hold the terms alone, in pairs, or none at all.
TEST(TermMatchingTest, TheIndexAnswersAsTheDirectRule) {
  std::vector<Channel> records;
  std::vector<std::string> queries;
  const auto& cases = matchCases();
  for (size_t i = 0; i < cases.size(); ++i) {
    records.push_back(directorytest::channel("single" + std::to_string(i), "c", {cases[i].term}, 0));
    records.push_back(directorytest::channel(
        "pair" + std::to_string(i), "c", {cases[i].term, cases[(i + 7) % cases.size()].term}, 0));
    queries.push_back(cases[i].query);
    for (size_t cut = 0; cut <= cases[i].term.size(); ++cut) queries.push_back(cases[i].term.substr(0, cut));
    if (auto canonical = canonicalForm(cases[i].term)) {
      for (size_t cut = 0; cut <= canonical->size(); ++cut) queries.push_back(canonical->substr(0, cut));
    }
  }
  records.push_back(directorytest::channel("termless", "c", {}, 0));

  const ChannelList channels(std::move(records));
  const ChannelSearchIndex index(channels);
  ASSERT_TRUE(index.isBuiltFrom(channels));
  for (const std::string& query : queries) {
    EXPECT_EQ(directorytest::usernamesOf(index.channelsMatching(query)),
              directorytest::usernamesOf(channelsMatchingLinearly(channels, query)))
        << "query \"" << query << "\"";
  }
}

// Terms and queries put together from pieces that meet across character boundaries
// (combining marks, regional indicators, joiners, jamo, CR LF), with repeated terms within
// and across channels: the index must still answer as the direct rule.
TEST(TermMatchingTest, TheIndexAnswersAsTheDirectRuleOnMixedPieces) {
  const std::vector<std::string> pieces = {"e", "\xCC\x81", kEAcute, "\xF0\x9F\x87\xAB", "\xF0\x9F\x87\xB7",
                                           kZwj, kMan, "\r", "\n", "K", kKelvinSign, "a", " ",
                                           "\xE1\x84\x92", "\xE1\x85\xA1", kHangulHan};
  std::mt19937 random(2024);
  const auto text = [&](size_t maxPieces) {
    std::string out;
    for (size_t n = random() % (maxPieces + 1); n > 0; --n) out += pieces[random() % pieces.size()];
    return out;
  };
  std::vector<std::string> termPool;
  for (int i = 0; i < 60; ++i) termPool.push_back(text(5));
  std::vector<Channel> records;
  for (int i = 0; i < 200; ++i) {
    std::vector<std::string> terms;
    for (size_t n = random() % 4; n > 0; --n) terms.push_back(termPool[random() % termPool.size()]);
    records.push_back(directorytest::channel("c" + std::to_string(i), "c", terms, i));
  }
  const ChannelList channels(std::move(records));
  const ChannelSearchIndex index(channels);
  for (int i = 0; i < 600; ++i) {
    const std::string query = i % 2 ? text(3) : termPool[random() % termPool.size()].substr(0, random() % 6);
    ASSERT_EQ(directorytest::usernamesOf(index.channelsMatching(query)),
              directorytest::usernamesOf(channelsMatchingLinearly(channels, query)))
        << "query \"" << query << "\"";
  }
}

TEST(TermMatchingTest, AnIndexKnowsOnlyTheListItWasBuiltFrom) {
  const ChannelList channels = {directorytest::channel("a", "c", {"x"}, 0), directorytest::channel("b", "c", {"y"}, 1)};
  const ChannelList shared = channels;
  const ChannelSearchIndex index(channels);
  EXPECT_TRUE(index.isBuiltFrom(channels));
  EXPECT_TRUE(index.isBuiltFrom(shared)) << "a copy of the list shares its records";
  EXPECT_FALSE(index.isBuiltFrom(ChannelList(channels.copies()))) << "equal records, another list";
  EXPECT_FALSE(index.isBuiltFrom(channels.select({0, 1}))) << "a list taken from it is another list";
}

// Results are the indexed list's own records: a short query that matches most of a large
// directory copies none of them, and they stay readable after the list has been replaced.
TEST(TermMatchingTest, ResultsShareTheRecordsOfTheListSearched) {
  std::vector<Channel> records;
  for (int i = 0; i < 1000; ++i) records.push_back(directorytest::channel("c" + std::to_string(i), "c", {"Music"}, i));
  auto channels = std::make_unique<ChannelList>(std::move(records));
  const ChannelSearchIndex index(*channels);
  const ChannelList indexed = index.channelsMatching("M");
  const ChannelList direct = channelsMatchingLinearly(*channels, "M");
  ASSERT_EQ(indexed.size(), 1000u);
  ASSERT_EQ(direct.size(), 1000u);
  for (size_t i = 0; i < indexed.size(); ++i) {
    ASSERT_EQ(&indexed[i], &(*channels)[i]);
    ASSERT_EQ(&direct[i], &(*channels)[i]);
  }
  channels.reset();
  EXPECT_EQ(indexed[999].username, "c999");
}

TEST(TermMatchingTest, QueriesLoseBlanksAndLineBreaksAtBothEndsOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"  Cry  ", "Cry"},
      {"\t\n Cry\r\n", "Cry"},
      {"Crypto news", "Crypto news"},
      {" Crypto  news ", "Crypto  news"},
      {"\xC2\xA0\xE3\x80\x80" "Cry\xE2\x80\xA8", "Cry"},  // no-break space, ideographic space, line separator
      {"\xC2\x85" "Cry", "Cry"},                          // next line
      {"   ", ""},
      {"", ""},
      {"\xE2\x80\x8B" "Cry", "\xE2\x80\x8B" "Cry"},  // a zero-width space is not a blank
      {" " + kEPlusAccent + " ", kEPlusAccent},
      {" \xFF ", "\xFF"},  // blanks around a byte that is not UTF-8 still go
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(trimmedOfBlanks(c.text)), c.trimmed) << "\"" << c.text << "\"";
}

}  // namespace
}  // namespace wrenfold
