#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/runtime/ReadFile.h"
#include "tests/support/TempDir.h"

namespace {

using platform::ErrorKind;
using platform::readFile;

void write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(ReadFileTest, ReadsEveryByteToTheEnd) {
  testsupport::TempDir dir;
  std::string large(300 * 1024, 'x');
  large[1] = '\0';
  large.back() = 'z';
  const std::string cases[] = {"", std::string("a\0b\r\n", 5), large};
  for (const std::string& bytes : cases) {
    write(dir / "file", bytes);
    const auto read = readFile(dir / "file");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), bytes);
    EXPECT_TRUE(readFile(dir / "file", bytes.size()).ok()) << "a limit of exactly the size";
  }
  // Files of the system report no size, yet have content.
  const auto status = readFile("/proc/self/status");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_NE(status.value().find("Name:"), std::string::npos);
}

TEST(ReadFileTest, FailuresSayWhichKindAndWhere) {
  testsupport::TempDir dir;
  write(dir / "file", "0123456789");
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::filesystem::path path;
    size_t maxBytes;
    ErrorKind kind;
  };
  const Case cases[] = {
      {dir / "missing", SIZE_MAX, ErrorKind::NotFound},
      {dir / "file" / "below", SIZE_MAX, ErrorKind::NotFound},
      {dir / "folder", SIZE_MAX, ErrorKind::NotFound},
      {dir / "file", 9, ErrorKind::Invalid},
      // Opens, then fails at the first read: the start of the address space is never mapped.
      {"/proc/self/mem", SIZE_MAX, ErrorKind::Unavailable},
  };
  for (const Case& c : cases) {
    const auto read = readFile(c.path, c.maxBytes);
    ASSERT_FALSE(read.ok()) << c.path;
    EXPECT_EQ(read.kind(), c.kind) << c.path << ": " << read.error();
    EXPECT_NE(read.error().find(c.path.string()), std::string::npos) << read.error();
  }
  // A limit is kept while reading too, for files that report no size.
  EXPECT_EQ(readFile("/proc/self/status", 16).kind(), ErrorKind::Invalid);
  if (::geteuid() != 0) {
    ::chmod((dir / "file").c_str(), 0);
    EXPECT_EQ(readFile(dir / "file").kind(), ErrorKind::Unavailable);
  }
}

}  // namespace
