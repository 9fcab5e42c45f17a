/*
 * Tests two media services. VideoLibrary works out the user's videos folder from the text of a
 * user-dirs file and lists and finds video files directly in a folder. PickedFileStore turns a
 * suggested name into a safe file name and copies or stores files into their own subfolder of a
 * store directory. Two helpers read a file back (empty when unreadable) and write bytes in binary
 * mode, and each test works inside its own TempDir.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/runtime/ReadFile.h"
#include "platform/services/media/PickedFileStore.h"
#include "platform/services/media/VideoLibrary.h"
#include "tests/support/TempDir.h"

namespace platform::services {
namespace {

namespace fs = std::filesystem;

// valueOr("") makes an unreadable file compare as empty content.
std::string contents(const fs::path& file) { return platform::readFile(file).valueOr(""); }

void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

TEST(VideoLibraryTest, TheVideosFolderComesFromTheUserDirsFile) {
  const fs::path home = "/home/kim";
  // Quoted values with a $HOME prefix are expanded against the given home, absolute paths are
  // kept, an escaped quote is unescaped, and surrounding spaces are ignored.
  const std::pair<std::string, fs::path> cases[] = {
      {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "/home/kim/Videos"},
      {"# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Películas\"\n", "/home/kim/Películas"},
      {"XDG_VIDEOS_DIR=\"/media/films\"", "/media/films"},
      {"  XDG_VIDEOS_DIR=\"$HOME/My\\\"Clips\"  \n", "/home/kim/My\"Clips"},
      // Later lines win, as when the file is sourced.
      {"XDG_VIDEOS_DIR=\"$HOME/a\"\nXDG_VIDEOS_DIR=\"$HOME/b\"\n", "/home/kim/b"},
      // What names no usable folder falls back to ~/Videos.
      {"", "/home/kim/Videos"},
      {"XDG_VIDEOS_DIR=\"$HOME\"\n", "/home/kim/Videos"},
      {"XDG_VIDEOS_DIR=\"$HOME/\"\n", "/home/kim/Videos"},
      {"XDG_VIDEOS_DIR=\"$HOMEWORK/x\"\n", "/home/kim/Videos"},
      {"XDG_VIDEOS_DIR=\"relative/path\"\n", "/home/kim/Videos"},
      {"XDG_VIDEOS_DIR=$HOME/unquoted\n", "/home/kim/Videos"},
      {"# XDG_VIDEOS_DIR=\"$HOME/commented\"\n", "/home/kim/Videos"},
  };
  // Only $HOME followed by a slash and a name, or an absolute path, counts as a folder; $HOMEWORK,
  // relative, unquoted and commented-out values fall back as the cases show.
  for (const auto& [text, folder] : cases) EXPECT_EQ(VideoLibrary::videosFolderFrom(text, home), folder) << text;
}

TEST(VideoLibraryTest, ListsTheVideoFilesNewestFirstAndFindsOnlyThose) {
  testsupport::TempDir folder;
  // The number is a relative age: a larger number means a newer file. The text file and the file
  // named just mp4 are the newest, but they must not be listed.
  const std::pair<const char*, int> files[] = {{"old.mp4", 100}, {"new.MOV", 300}, {"mid.webm", 200},
                                               {"same-b.mkv", 150}, {"same-a.m4v", 150}, {"notes.txt", 400},
                                               {"mp4", 400}};
  for (const auto& [name, age] : files) {
    write(folder / name, name);
    // Sets the modification time to now minus (1000 − age) hours; for example, new.MOV gets now −
    // 700 h and old.mp4 gets now − 900 h.
    fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::hours(1000 - age));
  }
  // A directory named like a video and a video inside a subfolder must both be skipped: only
  // regular files directly in the folder are listed.
  fs::create_directory(folder / "folder.mp4");
  fs::create_directory(folder / "sub");
  write(folder / "sub" / "inner.mp4", "x");

  VideoLibrary library(folder.path());
  std::vector<std::string> names;
  for (const auto& video : library.videos()) names.push_back(video.name + ":" + std::to_string(video.size));
  // Sizes are the byte lengths of the names written as content, e.g. new.MOV is 7. The .MOV match
  // shows extensions are compared without regard to case, and the two files tied at 150 come out
  // in name order.
  EXPECT_EQ(names, (std::vector<std::string>{"new.MOV:7", "mid.webm:8", "same-a.m4v:10", "same-b.mkv:10", "old.mp4:7"}));

  EXPECT_EQ(library.find("mid.webm")->path, folder / "mid.webm");
  const std::string absolute = (folder / "old.mp4").string();
  // find rejects other extensions, names with separators or .., the empty name, directories,
  // missing files and absolute paths, even one that points into the folder.
  for (const std::string& name : {std::string("notes.txt"), std::string("sub/inner.mp4"), std::string("../old.mp4"),
                                  std::string(), std::string("folder.mp4"), std::string("missing.mp4"), absolute}) {
    EXPECT_FALSE(library.find(name)) << name;
  }
  // A folder that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(VideoLibrary(folder / "absent").videos().empty());
}

TEST(PickedFileStoreTest, NamesAreMadeSafe) {
  const std::pair<std::string, std::string> cases[] = {
      {"holiday.mp4", "holiday.mp4"},
      {"My Film (2).mov", "My Film (2).mov"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\kim\\clip.mp4", "clip.mp4"},
      {".hidden.mp4", "hidden.mp4"},
      {"...", "file"},
      {"", "file"},
      {"dir/", "file"},
      {"a;b|c$d`e.mp4", "a_b_c_d_e.mp4"},
      {"été.mp4", "__t__.mp4"},
      {"line\nbreak.mp4", "line_break.mp4"},
      {std::string(200, 'a') + ".mp4", std::string(116, 'a') + ".mp4"},
  };
  for (const auto& [suggested, safe] : cases) EXPECT_EQ(PickedFileStore::safeFileName(suggested), safe) << suggested;
}

TEST(PickedFileStoreTest, CopiesAreCompleteSeparateAndNamedAfterTheOriginal) {
  testsupport::TempDir root;
  fs::create_directory(root / "store");
  PickedFileStore store(root / "store");
  write(root / "clip.mp4", "first video");

  // The same source is copied twice with different content in between, to show that each copy is
  // separate.
  const auto first = store.copyIn(root / "clip.mp4");
  ASSERT_TRUE(first.ok()) << first.error();
  write(root / "clip.mp4", "second video");
  const auto second = store.copyIn(root / "clip.mp4");
  ASSERT_TRUE(second.ok()) << second.error();
  // The suggested name's directory part is dropped, so the upload also ends up as clip.mp4 inside
  // the store.
  const auto uploaded = store.store("../uploads/clip.mp4", "uploaded bytes");
  ASSERT_TRUE(uploaded.ok()) << uploaded.error();

  for (const auto& copy : {first.value(), second.value(), uploaded.value()}) {
    EXPECT_EQ(copy.filename(), "clip.mp4");
    // Each copy sits in its own subfolder directly under the store.
    EXPECT_EQ(copy.parent_path().parent_path(), root / "store");
    // The subfolder holds only the copy, so any temporary used while writing has been renamed or
    // removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(copy.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside " << copy;
  }
  // Two copies with the same name land in different subfolders.
  EXPECT_NE(first.value(), second.value());
  EXPECT_EQ(contents(first.value()), "first video");
  EXPECT_EQ(contents(second.value()), "second video");
  EXPECT_EQ(contents(uploaded.value()), "uploaded bytes");
}

TEST(PickedFileStoreTest, FailuresSayWhyAndLeaveNothingBehind) {
  testsupport::TempDir root;
  fs::create_directory(root / "store");
  PickedFileStore store(root / "store");
  fs::create_directory(root / "a-folder");
  // A missing file and a directory as the source both fail as Invalid.
  const std::vector<fs::path> sources = {root / "missing.mp4", root / "a-folder"};
  for (const auto& source : sources) {
    const auto copy = store.copyIn(source);
    ASSERT_FALSE(copy.ok()) << source;
    EXPECT_EQ(copy.kind(), platform::ErrorKind::Invalid) << source;
    EXPECT_FALSE(copy.error().empty()) << source;
  }
  // Failed copies leave no subfolder behind in the store.
  EXPECT_TRUE(fs::is_empty(root / "store"));

  // An empty store path fails as Unavailable rather than Invalid.
  const auto noFolder = PickedFileStore(fs::path()).store("clip.mp4", "x");
  ASSERT_FALSE(noFolder.ok());
  EXPECT_EQ(noFolder.kind(), platform::ErrorKind::Unavailable);
  EXPECT_FALSE(noFolder.error().empty());
  EXPECT_FALSE(PickedFileStore(root / "no-such-folder").store("clip.mp4", "x").ok());
  // Root ignores permission bits, so the read-only check only runs for other users; 0700 is
  // restored afterwards so the TempDir can be removed.
  if (::geteuid() != 0) {
    ::chmod((root / "store").c_str(), 0500);
    EXPECT_FALSE(store.store("clip.mp4", "x").ok());
    ::chmod((root / "store").c_str(), 0700);
  }
}

}  // namespace
}  // namespace platform::services
