#include <gtest/gtest.h>

#include <fstream>

#include "platform/json/JsonFile.h"
#include "tests/support/TempDir.h"

namespace {

using platform::ErrorKind;
using platform::json::readJsonFile;

TEST(JsonFileTest, ReadsTheDocumentOrSaysWhetherTheFileOrItsTextFailed) {
  testsupport::TempDir dir;
  std::ofstream(dir / "good.json") << R"({"name": "wrenfold", "count": 2})";
  std::ofstream(dir / "bad.json") << R"({"name": )";

  const auto good = readJsonFile(dir / "good.json");
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_EQ(*good.value().findString("name"), "wrenfold");

  const auto bad = readJsonFile(dir / "bad.json");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.kind(), ErrorKind::Invalid);
  EXPECT_EQ(bad.error(), platform::json::parse(R"({"name": )").error()) << "the parser's own reason";

  const auto missing = readJsonFile(dir / "missing.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.kind(), ErrorKind::NotFound);
}

}  // namespace
