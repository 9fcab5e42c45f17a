#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/Result.h"

namespace {

using platform::Error;
using platform::ErrorKind;
using platform::Result;

struct TooLong {
  size_t length = 0;
  std::string message;
};

TEST(ResultTest, HoldsAValueOrAFailureWithItsKindAndMessage) {
  Result<std::string> value = std::string("kept");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value(), "kept");
  EXPECT_EQ(value.error(), "");
  EXPECT_EQ(std::move(value).value(), "kept");

  const struct {
    Error error;
    ErrorKind kind;
  } cases[] = {
      {platform::notFound("no such file"), ErrorKind::NotFound},
      {platform::refused("already taken"), ErrorKind::Refused},
      {platform::invalid("not JSON"), ErrorKind::Invalid},
      {platform::unavailable("the disk failed"), ErrorKind::Unavailable},
  };
  for (const auto& c : cases) {
    const Result<int> failed = c.error;
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.kind(), c.kind);
    EXPECT_EQ(failed.error(), c.error.message);
    EXPECT_EQ(failed.failure().message, c.error.message);
  }
}

TEST(ResultTest, VoidResultsAndDomainFailuresKeepTheirDetail) {
  const Result<void> done;
  EXPECT_TRUE(done.ok());
  const Result<void> refused = platform::refused("the name is taken");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.kind(), ErrorKind::Refused);
  EXPECT_EQ(refused.error(), "the name is taken");

  const Result<std::string, TooLong> tooLong = TooLong{12, "12 bytes, at most 8"};
  EXPECT_EQ(tooLong.failure().length, 12u);
  EXPECT_EQ(tooLong.error(), "12 bytes, at most 8");
}

TEST(ResultDeathTest, ReadingTheWrongSideStopsTheProcessWithTheReason) {
  const Result<int> failed = platform::notFound("no such channel");
  EXPECT_DEATH((void)failed.value(), "value\\(\\) of a failed result: no such channel");
  const Result<int> value = 3;
  EXPECT_DEATH((void)value.failure(), "failure\\(\\) of a successful result");
  const Result<void> done;
  EXPECT_DEATH((void)done.failure(), "failure\\(\\) of a successful result");
}

}  // namespace
