// `wrenfold export` and `wrenfold import` on the embedded store, and approvals on a damaged
// store, through the built `wrenfold` in child processes on real files: damage is never spread
// nor silently removed, an import never drops what was approved since its export, and only a
// regular file of bounded size is read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime/QuotedText.h"
#include "platform/runtime/ReadFile.h"
#include "platform/services/database/TreeStore.h"
#include "tests/support/CommandRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/SeededStore.h"

namespace {

using platform::json::Value;
namespace services = platform::services;
using testsupport::CommandRun;
using testsupport::wrenfold;

// Reads the whole file, giving an empty string when the read fails, so a store that could not be
// read compares equal only to an empty snapshot.
std::string fileBytes(const std::filesystem::path& file) { return platform::readFile(file).valueOr(""); }

// Binary mode with truncation leaves the file holding exactly `bytes`, with no newline
// translation. The stream is a temporary that closes at the end of the statement, so the bytes are
// on disk before the next child process reads them.
void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A parse failure is recorded as a non-fatal failure that shows the error and the text. An empty
// Value is returned so the test can go on and report more.
Value parse(const std::string& text) {
  auto parsed = platform::json::parse(text);
  EXPECT_TRUE(parsed.ok()) << parsed.error() << "\n" << text;
  return parsed.ok() ? parsed.value() : Value();
}

std::string requestJson(const std::string& key) {
  return R"({"device":"D","status":"pending","timestamp":5,"channel":{"id":")" + key + R"(","username":"u)" + key +
         R"(","categoryId":"tech","origin":"user","shareLink":"https://t.me/new)" + key +
         R"(","terms":["T"],"timestamp":4.5,"order":0}})";
}

// It seeds every store through makeStore and is also the well-formed import file. Channel c1
// belongs to the one category, and its link is the marker the damage tests flip.
const char* kDirectory = R"({"categories":{"tech":{"title":"Tech","subtitle":"","icon":"i","timestamp":1,"order":1}},
  "channels":{"c1":{"username":"listed","categoryId":"tech","origin":"admin","shareLink":"https://t.me/listed",
                    "terms":["L"],"timestamp":1,"order":7}},
  "stickers":{}})";

// Members initialise in declaration order: dir before data, data before storeFile. Each path is
// built from the one above it, so reordering the three fields would build paths from unset
// members.
class DirectoryCommandsTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  std::filesystem::path data = dir / "data";
  std::filesystem::path storeFile = data / "store/directory.sqlite";

  // A store holding the directory above and `requests` pending requests R0, R1, ….
  void makeStore(int requests) {
    // Drops the directory's final closing brace and opens a channelRequest node inside the same
    // object. With requests = 2 the tree ends ...,"channelRequest":{"R0":{...},"R1":{...}}}.
    std::string tree = std::string(kDirectory).substr(0, std::string(kDirectory).rfind('}')) + R"(,"channelRequest":{)";
    for (int i = 0; i < requests; ++i) {
      // A comma goes before every entry but the first, so requests = 0 leaves an empty
      // channelRequest object.
      tree += (i ? "," : "") + ("\"R" + std::to_string(i) + "\":") + requestJson("R" + std::to_string(i));
    }
    // The first brace closes channelRequest and the second closes the outer object whose brace was
    // cut off above.
    tree += "}}";
    testsupport::seedStore(storeFile, parse(tree));
  }

  // The whole tree as the store now holds it, used to check what an import actually left behind.
  Value stored() {
    return testsupport::storedTree(storeFile);
  }

  // Writing the same name again overwrites the earlier file, which is how the refusal cases reuse
  // one path.
  std::string file(const std::string& name, const std::string& text) {
    writeBytes(dir / name, text);
    return (dir / name).string();
  }

  // Flips one bit of the store file's first copy of `marker`, `offset` bytes into it.
  void flipByte(const std::string& marker, size_t offset) {
    std::string bytes = fileBytes(storeFile);
    // The first occurrence only. The link markers are chosen to occur once, and the index marker
    // needs its own search in the test below.
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos) << marker;
    bytes[at + offset] ^= 0x01;
    writeBytes(storeFile, bytes);
  }
};

// A bit flipped in a request, in a listed channel, and in an entry of the query index: each of
// five approvals afterwards is refused, or goes ahead and leaves `check`'s report as it was.
TEST_F(DirectoryCommandsTest, ApprovalsOnADamagedStoreNeitherSpreadNorHideTheDamage) {
  struct Flip {
    const char* what;
    std::string marker;
    size_t offset;
  };
  // The marker "channelRequeststatus" is 14 + 6 = 20 bytes long, so offset 20 + 3 lands on the
  // fourth byte right after it, which the comment inside this list places in the digest.
  const std::vector<Flip> flips = {
      {"a request's link", "https://t.me/newR1", 14},
      {"a listed channel's link", "https://t.me/listed", 14},
      // The index entry (channelRequest, status, digest of "pending", R2): a bit of its digest.
      {"an index entry's digest", "channelRequeststatus", 20 + 3},
  };
  for (const Flip& flip : flips) {
    SCOPED_TRACE(flip.what);
    // Each flip starts from a freshly seeded store with five requests, so exactly one byte differs
    // from a good store.
    std::filesystem::remove_all(data);
    makeStore(5);
    if (std::string(flip.what) == "an index entry's digest") {
      // The table's entry of R2: the marker followed by its 8-byte digest and the key.
      std::string bytes = fileBytes(storeFile);
      size_t at = bytes.find(flip.marker);
      // The marker starts every index entry. The search skips entries until the 8 bytes after the
      // marker are followed by "R2", so R2's entry is damaged rather than the first one found.
      while (at != std::string::npos && bytes.compare(at + flip.marker.size() + 8, 2, "R2") != 0) {
        at = bytes.find(flip.marker, at + 1);
      }
      ASSERT_NE(at, std::string::npos);
      bytes[at + flip.offset] ^= 0x01;
      writeBytes(storeFile, bytes);
    } else {
      flipByte(flip.marker, flip.offset);
    }
    // This first report is the reference. Every later check must print exactly the same, so an
    // approval may neither repair nor add to the damage.
    const CommandRun first = wrenfold(data, {"check"});
    ASSERT_EQ(first.status, 1) << "the check finds the damage";
    int refused = 0;
    for (int i = 0; i < 5; ++i) {
      // R0 to R4 are each tried in turn, whether or not earlier approvals were refused.
      const CommandRun approval = wrenfold(data, {"approve", "R" + std::to_string(i)});
      if (approval.status != 0) {
        ++refused;
        // A refusal must name the store file, so the user learns which file is damaged.
        EXPECT_NE(approval.err.find(storeFile.string()), std::string::npos) << approval.err;
      }
      const CommandRun check = wrenfold(data, {"check"});
      EXPECT_EQ(check.status, 1);
      EXPECT_EQ(check.err, first.err) << "after approving R" << i;
    }
    // At least one approval has to meet the damage and be refused. The others may go ahead as long
    // as the report stays the same.
    EXPECT_GE(refused, 1);
  }
}

TEST_F(DirectoryCommandsTest, AnImportRefusesToReplaceDamagedEntriesUnlessToldToDiscardThem) {
  makeStore(1);
  flipByte("https://t.me/listed", 14);
  const std::string good = file("good.json", kDirectory);
  // A snapshot of the damaged bytes, to show the refused import wrote nothing.
  const std::string before = fileBytes(storeFile);
  const CommandRun refused = wrenfold(data, {"import", good});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("nothing changed"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("\"channels/c1\" (fails its checksum)"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--discard-damaged"), std::string::npos) << refused.err;
  EXPECT_TRUE(fileBytes(storeFile) == before) << "the evidence stays";
  EXPECT_EQ(wrenfold(data, {"check"}).status, 1);

  // The same file, now with the flag that drops damaged entries. The run reports each discarded
  // key with its reason before the import summary.
  const CommandRun discarded = wrenfold(data, {"import", "--discard-damaged", good});
  EXPECT_EQ(discarded.status, 0) << discarded.err;
  EXPECT_EQ(discarded.out,
            "Discarded 1 damaged entries:\n  \"channels/c1\": fails its checksum\n"
            "Imported 1 categories, 1 channels and 0 sticker packs; requests and orders were left as they were.\n");
  const CommandRun check = wrenfold(data, {"check"});
  EXPECT_EQ(check.status, 0) << check.err;
  // After the discard, the stored channels equal the file's, so c1 was rewritten from the import
  // rather than kept damaged.
  EXPECT_EQ(*stored().find("channels"), *parse(kDirectory).find("channels"));
}

TEST_F(DirectoryCommandsTest, AnImportOfAnExportRefusesWhenRequestsWereApprovedSince) {
  makeStore(3);
  const std::string exported = (dir / "export.json").string();
  ASSERT_EQ(wrenfold(data, {"export", exported}).status, 0);
  const Value exportedTree = parse(fileBytes(exported));
  // The export carries a $version with a store member. An import compares it with the store to
  // find changes made since the export.
  ASSERT_TRUE(exportedTree.find("$version") && exportedTree.find("$version")->find("store")) << fileBytes(exported);
  // A rejection writes no directory node: the export is still current.
  ASSERT_EQ(wrenfold(data, {"reject", "R2"}).status, 0);
  const CommandRun current = wrenfold(data, {"import", exported});
  // The rejection changed no directory node, so importing the old export goes through.
  EXPECT_EQ(current.status, 0) << current.err;

  // A re-export after the rejection and the import, so the two approvals below are the only
  // changes since this export.
  ASSERT_EQ(wrenfold(data, {"export", exported}).status, 0);
  ASSERT_EQ(wrenfold(data, {"approve", "R0"}).status, 0);
  ASSERT_EQ(wrenfold(data, {"approve", "R1"}).status, 0);
  // The operator's edit of the export: the listed channel dropped.
  const Value edited = parse(fileBytes(exported));
  // The members and channels are copied out, c1 is erased and both are written back, giving a
  // current export minus one channel.
  platform::json::Object members = *edited.asObject();
  platform::json::Object channels = *edited.find("channels")->asObject();
  channels.erase("c1");
  members.set("channels", Value::object(std::move(channels)));
  writeBytes(exported, platform::json::serialize(Value::object(std::move(members))).value());
  const std::string before = fileBytes(storeFile);
  const CommandRun refused = wrenfold(data, {"import", exported});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("nothing changed"), std::string::npos) << refused.err;
  // The approvals are listed by key, and the dropped c1 is counted as the one other channel that
  // differs.
  EXPECT_NE(refused.err.find("requests approved since the export: \"R0\", \"R1\"; 1 other channel differs"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  // The refusal left the store byte for byte as it was.
  EXPECT_TRUE(fileBytes(storeFile) == before);

  const CommandRun forced = wrenfold(data, {"import", "--force", exported});
  EXPECT_EQ(forced.status, 0) << forced.err;
  const Value tree = stored();
  // Forced, the file's directory (no channels left) replaces the stored one.
  EXPECT_EQ(tree.find("channels"), nullptr);
  // R0's approval survives even the forced import: the channelRequest node is not taken from the
  // file.
  EXPECT_EQ(*tree.find("channelRequest")->find("R0")->findString("status"), "approved");

  // A file without a version (written by hand) imports as it always did.
  const CommandRun byHand = wrenfold(data, {"import", file("hand.json", kDirectory)});
  EXPECT_EQ(byHand.status, 0) << byHand.err;
}

TEST_F(DirectoryCommandsTest, AnImportReadsOnlyARegularFileOfAtMost256MiB) {
  makeStore(0);
  const std::filesystem::path large = dir / "large.json";
  writeBytes(large, "{");
  // (256 << 20) + 1 = 268435457 bytes, one byte over the limit named in the expected reason.
  std::filesystem::resize_file(large, (uintmax_t{256} << 20) + 1);  // sparse: nothing is written
  const std::filesystem::path fifo = dir / "fifo.json";
  // No process opens the FIFO for writing, so a reader that opened it without checking its type
  // would block.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {large.string(), "it is larger than 256 MiB"},
      {fifo.string(), "it is a FIFO, not a regular file"},
      {"/dev/zero", "it is a character device, not a regular file"},
      {dir.path().string(), "it is a folder, not a regular file"},
  };
  // One snapshot covers all four cases. Each must leave the store untouched.
  const std::string before = fileBytes(storeFile);
  for (const Case& c : cases) {
    // A command that waited for a writer of the FIFO would be stopped here, failing the case.
    const CommandRun run = wrenfold(data, {"import", c.path}, {{}, [] { ::alarm(60); }});
    EXPECT_EQ(run.status, 1) << c.path;
    // The path is quoted by platform::quoted, the same way the command quotes it, so paths with
    // special characters still match.
    EXPECT_EQ(run.err, "wrenfold: cannot read " + platform::quoted(c.path) + ": " + c.reason + "; nothing changed\n");
  }
  EXPECT_TRUE(fileBytes(storeFile) == before);
}

// Every problem in a file is listed, one per indented line, under a single heading. The third case
// reports both categories and stickers.
TEST_F(DirectoryCommandsTest, AnImportRefusesNodesThatAreNotObjectsAndChannelsOfUnknownCategories) {
  makeStore(0);
  const std::string category = R"({"tech":{"title":"Tech","subtitle":"","icon":"i","timestamp":1,"order":1}})";
  const std::string channel =
      R"({"c1":{"username":"a","categoryId":"nope","origin":"admin","shareLink":"https://t.me/a","terms":["a"],
                                 "timestamp":1,"order":1}})";
  struct Case {
    std::string text;
    const char* problem;
  };
  // All but the second case of the table are refused for the file's shape or contents before the
  // store is read. Only `null`, `[]` and a non-whole-number store version are shown as bad; `{}`
  // is the accepted empty node.
  const std::vector<Case> cases = {
      {R"({"categories":)" + category + R"(,"channels":null,"stickers":{}})",
       "  channels: not an object of entries (write {} for an empty node)\n"},
      {R"({"categories":)" + category + R"(,"channels":[],"stickers":{}})",
       "  channels: not an object of entries (write {} for an empty node)\n"},
      {R"({"categories":[],"channels":{},"stickers":null})",
       "  categories: not an object of entries (write {} for an empty node)\n"
       "  stickers: not an object of entries (write {} for an empty node)\n"},
      {R"({"categories":)" + category + R"(,"channels":)" + channel + R"(,"stickers":{}})",
       "  channels/c1: its category nope is not one of the file's categories\n"},
      {R"({"categories":{},"channels":{},"stickers":{},"$version":{"store":"7"}})",
       "  $version: not a version an export writes (an object with a whole number named store or service); remove it to "
       "import the "
       "file without comparing versions\n"},
  };
  const std::string before = fileBytes(storeFile);
  for (const Case& c : cases) {
    const std::string path = file("refused.json", c.text);
    const CommandRun run = wrenfold(data, {"import", path});
    EXPECT_EQ(run.status, 1) << c.text;
    EXPECT_EQ(run.err, "wrenfold: " + platform::quoted(path) + " cannot be imported; nothing changed:\n" + c.problem);
  }
  EXPECT_TRUE(fileBytes(storeFile) == before);
}

}  // namespace
