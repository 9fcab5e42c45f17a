/*
 * Tests how DebugLog::write formats a line, as collected by DebugLogCapture. Each write gives one
 * line. Text items are quoted and escaped, numbers and bools appear bare, and items are separated
 * by single spaces.
 */
#include <gtest/gtest.h>

#include "platform/runtime/DebugLog.h"

namespace {

using platform::DebugLog;
using platform::DebugLogCapture;

TEST(DebugLogTest, QuotesTextItemsAndSeparatesItemsWithOneSpace) {
  DebugLogCapture capture;
  DebugLog::write("API Failing");
  DebugLog::write("Subscribed to", std::string("all"), "topic");
  DebugLog::write("count", 3, true);
  // Quotes, backslashes, newlines and tabs are each escaped with a backslash.
  DebugLog::write("say \"hi\"\\\n\tend");
  DebugLog::write(std::string_view("bell\x07"));
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "\"API Failing\"",
                                 "\"Subscribed to\" \"all\" \"topic\"",
                                 "\"count\" 3 true",
                                 "\"say \\\"hi\\\"\\\\\\n\\tend\"",
                                 "\"bell\\u{7}\"",
                             }));
}

TEST(DebugLogTest, KeepsUtf8TextAsItIs) {
  DebugLogCapture capture;
  // Non-ASCII UTF-8 passes through unescaped.
  DebugLog::write("Ünïcode ✓");
  EXPECT_EQ(capture.lines().at(0), "\"Ünïcode ✓\"");
}

}  // namespace
