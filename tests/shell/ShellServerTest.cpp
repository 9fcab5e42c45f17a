/*
 * Tests ShellHost over real HTTP and WebSocket connections against a fixture window. Each test
 * starts a host on a fresh data folder with a fixed token. withClient runs the client on its own
 * thread while the test thread runs the main queue, and raw LoopbackSocket and SocketClient
 * connections play clients that httplib cannot imitate. The tests cover the page and its headers,
 * and refusals of foreign hosts, origins, content types, sizes and paths. They also cover the
 * event route and its versions, the event stream, the socket protocol with its change messages,
 * uploads, the videos library, and shutdown and limits under many open connections.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/runtime/MainQueue.h"
#include "platform/runtime/ReadFile.h"
#include "shell/server/ShellHost.h"
#include "shell/window/TreeChanges.h"
#include "tests/shell/support/ShellFixture.h"
#include "tests/support/SocketClient.h"
#include "tests/support/LoopbackSocket.h"

namespace shelltest {
namespace {

using testsupport::SocketClient;
using ServerTweak = std::function<void(shell::ShellServer::Options&)>;

const std::string kToken = "feedfacefeedfacefeedfacefeedfacefeedfacefeedfacefeedfacefeedface";

// A file that cannot be read reads as the empty string, so comparisons against it fail instead of
// throwing.
std::string readFile(const std::filesystem::path& path) { return platform::readFile(path).valueOr(""); }

class ShellServerTest : public testsupport::MainQueueTest {
 protected:
  // Each test gets a data folder named by process id, emptied first, with the application's paths
  // pointing at it and a small file for the fixture window to share. Hand-offs left by earlier
  // tests are cleared from the shared Application.
  void SetUp() override {
    MainQueueTest::SetUp();
    data_ = std::filesystem::path(::testing::TempDir()) / ("shell-server-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_);
    platform::setAppPaths({WRENFOLD_SOURCE_DIR "/resources", data_});
    sharedFile_ = data_ / "shared-note.txt";
    std::ofstream(sharedFile_) << "shared words\n";
    platform::ui::Application::shared().clearHandOffs();
    fixture_ = std::make_unique<FixtureWindow>(sharedFile_);
  }
  void TearDown() override {
    // The host is destroyed before the main queue is torn down, and hand-offs are cleared again
    // because Application::shared() lives across tests.
    host_.reset();
    platform::ui::Application::shared().clearHandOffs();
    MainQueueTest::TearDown();
  }

  void startHost(const ServerTweak& tweak = {}) {
    shell::ShellHost::Options options;
    options.watchInterval = std::chrono::milliseconds(0);
    options.token = shell::ShellToken(kToken);
    options.pageFolder = WRENFOLD_SHELL_PAGE_DIR;
    options.fontFolder = WRENFOLD_SOURCE_DIR "/resources/fonts";
    options.colorsFile = WRENFOLD_SOURCE_DIR "/resources/colors.json";
    options.iconFile = WRENFOLD_SOURCE_DIR "/resources/images/app-logo.svg";
    options.videosFolder = data_ / "Videos";
    // The tweak edits only the server's options, after the host's own settings are made, so a test
    // can lower limits such as maxStreams or maxSockets.
    if (tweak) tweak(options.server);
    host_ = std::make_unique<shell::ShellHost>(fixture_->window, platform::ui::Application::shared(), options);
    // A failed start fails the test with the host's error message.
    const auto started = host_->start();
    ASSERT_TRUE(started.ok()) << started.error();
  }

  // route("tree") gives "/<kToken>/tree", and route("") gives the page itself.
  std::string route(const std::string& name) const { return "/" + kToken + "/" + name; }

  // Runs `client` on a thread of its own while this thread runs the main queue.
  void withClient(const std::function<void(httplib::Client&)>& client) {
    std::atomic<bool> done{false};
    // The thread captures locals by reference; they stay valid because the join below comes before
    // they go out of scope.
    std::thread thread([&] {
      httplib::Client http("127.0.0.1", host_->port());
      http.set_read_timeout(std::chrono::seconds(20));
      client(http);
      done = true;
      // Wakes the main queue, which checks `done` after each task.
      platform::postToMain([] {});
    });
    // If the client has not finished within 60 s the test fails here, but the thread is still
    // joined.
    EXPECT_TRUE(testsupport::runMainUntil([&] { return done.load(); }, std::chrono::seconds(60)));
    thread.join();
  }

  json::Value tree(httplib::Client& http) {
    auto res = http.Get(route("tree"));
    // A failed request or a status other than 200 gives a default json::Value instead of parsing
    // the body.
    return res && res->status == 200 ? json::parse(res->body).value() : json::Value();
  }

  // Opens the fixture's photo-library picker and answers it with the upload `number`; the
  // status of the pick event (0 when the picker did not open).
  int pickUpload(httplib::Client& http, const std::string& number) {
    // Tapping the fixture's pick button opens the picker, whose node is then found by its kind in
    // the next tree.
    http.Post(route("event"), R"({"type":"tap","view":)" + std::to_string(idOf(tree(http), "pickButton")) + "}",
              "application/json");
    const json::Value withPicker = tree(http);
    const json::Value* picker =
        findNode(*withPicker.find("tree"), [](const json::Value& n) { return *n.findString("kind") == "imagePicker"; });
    if (!picker) return 0;
    // The pick event names the picker's view id and lists the upload number as the only chosen
    // upload.
    auto picked = http.Post(route("event"),
                            R"({"type":"pick","view":)" + std::to_string(picker->find("id")->exactInt64().value()) +
                                R"(,"uploads":[")" + number + R"("]})",
                            "application/json");
    return picked ? picked->status : 0;
  }

  // The regular files kept under the data folder's picked files.
  std::vector<std::filesystem::path> pickedCopies() const {
    std::vector<std::filesystem::path> copies;
    // recursive_directory_iterator throws if picked-files does not exist, so this is called only
    // after a pick has made it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data_ / "picked-files")) {
      if (entry.is_regular_file()) copies.push_back(entry.path());
    }
    return copies;
  }

  std::filesystem::path data_, sharedFile_;
  std::unique_ptr<FixtureWindow> fixture_;
  std::unique_ptr<shell::ShellHost> host_;
};

TEST_F(ShellServerTest, ServesThePageWithAStrictPolicy) {
  startHost();
  // The address is the loopback IP, the bound port, and the token as a folder with a trailing
  // slash.
  EXPECT_EQ(host_->pageAddress(), "http://127.0.0.1:" + std::to_string(host_->port()) + "/" + kToken + "/");
  withClient([&](httplib::Client& http) {
    auto page = http.Get(route(""));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string policy = page->get_header_value("Content-Security-Policy");
    // Each rule must appear somewhere in the policy, and no "unsafe-" keyword may appear anywhere
    // in it.
    for (const char* rule : {"default-src 'none'", "script-src 'self'", "connect-src 'self'", "frame-ancestors 'none'"}) {
      EXPECT_NE(policy.find(rule), std::string::npos) << rule;
    }
    EXPECT_EQ(policy.find("unsafe"), std::string::npos);
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_NE(page->body.find(R"(<script type="module" src="app.js">)"), std::string::npos);

    auto colors = http.Get(route("colors"));
    ASSERT_TRUE(colors);
    const json::Value table = json::parse(colors->body).value();
    EXPECT_EQ(*table.find("appBlue")->asString(), "#2F6FEDFF");
    EXPECT_EQ(*table.find("white")->asString(), "#FFFFFFFF");

    // The font is served byte for byte from resources/fonts, with the woff2 type.
    auto font = http.Get(route("fonts/Montserrat-Bold.woff2"));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->status, 200);
    EXPECT_EQ(font->get_header_value("Content-Type"), "font/woff2");
    EXPECT_EQ(font->body, readFile(WRENFOLD_SOURCE_DIR "/resources/fonts/Montserrat-Bold.woff2"));

    // The page names the application's icon under the token's path; the browser asks for no
    // /favicon.ico.
    EXPECT_NE(page->body.find(R"(<link rel="icon" href="icon.svg" type="image/svg+xml">)"), std::string::npos);
    auto icon = http.Get(route("icon.svg"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->status, 200);
    EXPECT_EQ(icon->get_header_value("Content-Type"), "image/svg+xml");
    EXPECT_EQ(icon->body, readFile(WRENFOLD_SOURCE_DIR "/resources/images/app-logo.svg"));

    // The token without its trailing slash redirects with 308, which keeps the request method, to
    // the folder form.
    auto redirect = http.Get("/" + kToken);
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 308);
    EXPECT_EQ(redirect->get_header_value("Location"), "/" + kToken + "/");
  });
}

TEST_F(ShellServerTest, RefusesWhatItDidNotChooseToServeAndChangesNothing) {
  startHost();
  struct Case {
    const char* method;
    std::string path;
    httplib::Headers headers;
    std::string body, type;
    std::set<int> statuses;
  };
  const httplib::Headers none;
  const std::string tap = R"({"type":"tap","view":)" + std::to_string(fixture_->tabs->tabBar()->viewId()) + "}";
  // Traversal attempts accept 400 or 404, since either parsing or routing may turn them away. The
  // 300 KiB body is above the event limit. The body checks below look for the start of a password
  // file and for a colour name, so that nothing outside the served set appears in a refusal.
  const std::vector<Case> cases = {
      {"GET", "/", none, "", "", {404}},
      {"GET", "/tree", none, "", "", {404}},
      {"GET", "/" + std::string(64, 'a') + "/tree", none, "", "", {404}},
      {"GET", route("../../../../etc/passwd"), none, "", "", {400, 404}},
      {"GET", route("files/..%2F..%2F..%2Fetc%2Fpasswd"), none, "", "", {400, 404}},
      {"GET", route("fonts/../colors.json"), none, "", "", {400, 404}},
      {"GET", route("fonts/%2e%2e%2fcolors.json"), none, "", "", {400, 404}},
      {"GET", route("fonts/OFL.txt"), none, "", "", {404}},
      {"GET", route("index.html"), none, "", "", {404}},
      {"GET", route("files/999"), none, "", "", {404}},
      {"GET", route("event"), none, "", "", {404}},
      {"GET", route("tree"), {{"Host", "attacker.example:80"}}, "", "", {403}},
      {"POST", route("event"), {{"Origin", "http://attacker.example"}}, tap, "application/json", {403}},
      {"POST", route("event"), none, tap, "text/plain", {415}},
      {"POST", route("event"), none, tap, "application/x-www-form-urlencoded", {415}},
      {"POST", route("tree"), none, tap, "application/json", {404}},
      {"POST", "/" + std::string(64, 'a') + "/event", none, tap, "application/json", {404}},
      {"POST", route("event"), none, std::string(300 * 1024, ' '), "application/json", {413}},
      {"PUT", route("event"), none, tap, "application/json", {400, 404, 405}},
  };
  withClient([&](httplib::Client& http) {
    const json::Value before = tree(http);
    for (const Case& c : cases) {
      // Picks httplib's call by method name; any method other than GET and POST is sent as PUT.
      httplib::Result res = std::string(c.method) == "GET"    ? http.Get(c.path, c.headers)
                            : std::string(c.method) == "POST" ? http.Post(c.path, c.headers, c.body, c.type)
                                                              : http.Put(c.path, c.headers, c.body, c.type);
      ASSERT_TRUE(res) << c.method << " " << c.path;
      EXPECT_TRUE(c.statuses.count(res->status)) << c.method << " " << c.path << " answered " << res->status;
      EXPECT_EQ(res->body.find("root:"), std::string::npos);
      EXPECT_EQ(res->body.find("appBlue"), std::string::npos);
    }
    // The tree before and after all the refusals must serialise identically, so no refused request
    // changed the window.
    EXPECT_EQ(toJson(tree(http)), toJson(before));
  });
}

TEST_F(ShellServerTest, AppliesEventsOneAtATimeAndAnswersTheVersion) {
  startHost();
  withClient([&](httplib::Client& http) {
    const json::Value first = tree(http);
    EXPECT_EQ(first.find("version")->exactInt64(), 1);
    // A tap on a disabled view is refused with 409 and leaves the version at 1.
    auto disabled = http.Post(route("event"), R"({"type":"tap","view":)" + std::to_string(idOf(first, "disabledButton")) + "}",
                              "application/json");
    ASSERT_TRUE(disabled);
    EXPECT_EQ(disabled->status, 409);
    const json::Value answer = json::parse(disabled->body).value();
    EXPECT_EQ(answer.find("applied")->asBool(), false);
    EXPECT_EQ(answer.find("version")->exactInt64(), 1);
    EXPECT_NE(answer.findString("error")->find("disabled"), std::string::npos);

    auto pushed = http.Post(route("event"), R"({"type":"tap","view":)" + std::to_string(idOf(first, "pushButton")) + "}",
                            "application/json");
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->status, 200);
    // An applied tap raises the version by one, from 1 to 2.
    EXPECT_EQ(pushed->body, R"({"applied":true,"version":2})");
    const json::Value second = tree(http);
    EXPECT_EQ(second.find("version")->exactInt64(), 2);
    EXPECT_EQ(shownText(second, "pushedLabel"), "Pushed");

    // Many clients at once: every tap is applied, each on its own, none lost.
    std::vector<std::thread> clients;
    std::atomic<int> applied{0};
    const std::string toggle = R"({"type":"tap","view":)" + std::to_string(idOf(first, "toggle")) + "}";
    // Goes back from the pushed screen before the toggle taps begin.
    auto back = http.Post(route("event"), R"({"type":"tap","view":)" + std::to_string(idOf(second, "backButton")) + "}",
                          "application/json");
    ASSERT_TRUE(back);
    // 8 clients each send 5 taps, 40 in all, and every one must be answered with 200. An even
    // count leaves the switch where it began.
    for (int i = 0; i < 8; ++i) {
      clients.emplace_back([&] {
        httplib::Client own("127.0.0.1", host_->port());
        for (int j = 0; j < 5; ++j) {
          auto res = own.Post(route("event"), toggle, "application/json");
          if (res && res->status == 200) ++applied;
        }
      });
    }
    for (auto& client : clients) client.join();
    EXPECT_EQ(applied.load(), 40);
    EXPECT_EQ(outlet(tree(http), "toggle")->find("on")->asBool(), false) << "an even number of taps";
  });
}

TEST_F(ShellServerTest, StreamsEachNewTree) {
  startHost();
  withClient([&](httplib::Client& http) {
    const int64_t push = idOf(tree(http), "pushButton");
    std::string received;
    std::thread poster;
    bool posted = false;
    // The content receiver sees the stream as it arrives. After the first complete event, which
    // ends in a blank line, it starts one tap from another client. Returning false ends the read
    // once the event with id 2 is complete.
    auto res = http.Get(route("events"), [&](const char* data, size_t length) {
      received.append(data, length);
      if (!posted && received.find("\n\n") != std::string::npos) {
        posted = true;
        // `push` is copied into the thread, and the thread is joined below, before the locals it
        // captures go away.
        poster = std::thread([&, push] {
          httplib::Client other("127.0.0.1", host_->port());
          other.Post(route("event"), R"({"type":"tap","view":)" + std::to_string(push) + "}", "application/json");
        });
      }
      return received.find("id: 2\n") == std::string::npos || received.find("\n\n", received.find("id: 2\n")) == std::string::npos;
    });
    if (poster.joinable()) poster.join();
    // The first event is the current tree at version 1; the second follows the tap.
    ASSERT_TRUE(received.rfind("id: 1\nevent: tree\ndata: {\"version\":1,", 0) == 0) << received.substr(0, 80);
    const size_t second = received.find("id: 2\nevent: tree\ndata: ");
    ASSERT_NE(second, std::string::npos);
    // The data line's JSON runs from just after "data: " to the end of that line.
    const size_t start = received.find("data: ", second) + 6;
    const json::Value streamed = json::parse(received.substr(start, received.find('\n', start) - start)).value();
    EXPECT_EQ(shownText(streamed, "pushedLabel"), "Pushed");
    (void)res;
  });
}

TEST_F(ShellServerTest, LimitsOpenStreams) {
  // With one stream allowed, a second request for events while the first is held must get 503.
  startHost([](shell::ShellServer::Options& server) { server.maxStreams = 1; });
  withClient([&](httplib::Client& http) {
    std::atomic<bool> firstOpen{false}, stop{false};
    std::thread holder([&] {
      httplib::Client own("127.0.0.1", host_->port());
      own.Get(route("events"), [&](const char*, size_t) {
        firstOpen = true;
        return !stop.load();
      });
    });
    while (!firstOpen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto second = http.Get(route("events"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 503);
    stop = true;
    // A new tree reaches the held stream, whose reader then lets go.
    http.Post(route("event"), R"({"type":"tap","view":)" + std::to_string(idOf(tree(http), "toggle")) + "}", "application/json");
    holder.join();
  });
}

TEST_F(ShellServerTest, ServesImagesAndSharedFilesSandboxed) {
  startHost();
  withClient([&](httplib::Client& http) {
    const json::Value first = tree(http);
    // The symbol image's URL comes from the tree and is relative to the token's folder.
    const std::string* symbol = outlet(first, "symbolImage")->findString("imageUrl");
    ASSERT_TRUE(symbol);
    auto image = http.Get("/" + kToken + "/" + *symbol);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200);
    EXPECT_EQ(image->get_header_value("Content-Type"), "image/svg+xml");
    // Images are served with a sandbox policy, so a browser that opens the SVG directly treats it
    // as sandboxed.
    EXPECT_NE(image->get_header_value("Content-Security-Policy").find("sandbox"), std::string::npos);
    EXPECT_EQ(image->body, readFile(WRENFOLD_SOURCE_DIR "/resources/images/symbols/link.svg"));

    http.Post(route("event"), R"({"type":"tap","view":)" + std::to_string(idOf(first, "shareButton")) + "}", "application/json");
    const json::Value shared = tree(http);
    // The share tap adds a hand-off, and its second item holds the shared file's URL.
    const json::Value& items = *shared.find("handOffs")->asArray()->back().find("items");
    const std::string* file = items.asArray()->at(1).findString("url");
    ASSERT_TRUE(file);
    auto whole = http.Get("/" + kToken + "/" + *file);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body, "shared words\n");
    // The range 0-5 is inclusive, six bytes: "shared" out of "shared words\n", answered with 206
    // Partial Content.
    auto part = http.Get("/" + kToken + "/" + *file, {{"Range", "bytes=0-5"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "shared");
  });
}

TEST_F(ShellServerTest, UploadsAreCopiedUnderSafeNamesAndHandedToThePicker) {
  startHost();
  withClient([&](httplib::Client& http) {
    // Uploads must be sent as application/octet-stream; text/plain gets 415.
    auto wrongType = http.Post(route("upload?name=clip.mp4"), "bytes", "text/plain");
    ASSERT_TRUE(wrongType);
    EXPECT_EQ(wrongType->status, 415);
    // The name decodes to "../../evil name.mp4". The string's explicit length keeps both NUL
    // bytes, which a plain literal would cut off at the first one.
    auto uploaded = http.Post(route("upload?name=..%2F..%2Fevil%20name.mp4"), std::string("\0video\0", 7),
                              "application/octet-stream");
    ASSERT_TRUE(uploaded);
    ASSERT_EQ(uploaded->status, 200) << uploaded->body;
    const json::Value answer = json::parse(uploaded->body).value();
    // The answer carries an upload number, which the pick event then names.
    const std::string number = *answer.findString("upload");

    EXPECT_EQ(pickUpload(http, number), 200);
    EXPECT_EQ(shownText(tree(http), "titleLabel"), "Picked evil name.mp4");
  });
  const auto copies = pickedCopies();
  ASSERT_EQ(copies.size(), 1u);
  // Only the last part of the name survives, and the copy lands in a folder below picked-files
  // rather than in the data folder or directly in picked-files.
  EXPECT_EQ(copies.front().filename(), "evil name.mp4");
  EXPECT_EQ(readFile(copies.front()), std::string("\0video\0", 7));
  EXPECT_FALSE(std::filesystem::exists(data_ / "evil name.mp4"));
  EXPECT_FALSE(std::filesystem::exists(data_ / "picked-files" / "evil name.mp4"));
}

TEST_F(ShellServerTest, TheLibraryListsTheVideosFolderAndCopiesOnlyWhatItLists) {
  // Videos holds one video and one text file, and secret.mp4 lies outside it in the data folder.
  std::filesystem::create_directories(data_ / "Videos");
  std::ofstream(data_ / "Videos" / "holiday.mp4") << "moving pictures";
  std::ofstream(data_ / "Videos" / "notes.txt") << "not a video";
  std::ofstream(data_ / "secret.mp4") << "outside the library";
  startHost();
  withClient([&](httplib::Client& http) {
    auto listing = http.Get(route("library"));
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->status, 200);
    const json::Value videos = *json::parse(listing->body).value().find("videos");
    ASSERT_EQ(videos.asArray()->size(), 1u) << listing->body;
    EXPECT_EQ(*videos.asArray()->front().findString("name"), "holiday.mp4");
    // 15 is the length of "moving pictures".
    EXPECT_EQ(videos.asArray()->front().find("size")->exactInt64(), 15);

    // A name that leaves the folder, a file that is not a video, a missing file and an empty name
    // all answer 404, like any name the listing does not hold.
    for (const char* name : {"..%2Fsecret.mp4", "notes.txt", "missing.mp4", ""}) {
      auto refused = http.Post(route(std::string("library?name=") + name), "", "application/octet-stream");
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->status, 404) << name;
    }
    auto kept = http.Post(route("library?name=holiday.mp4"), "", "application/octet-stream");
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->status, 200) << kept->body;
    const std::string number = *json::parse(kept->body).value().findString("upload");

    EXPECT_EQ(pickUpload(http, number), 200);
    EXPECT_EQ(shownText(tree(http), "titleLabel"), "Picked holiday.mp4");
  });
  const auto copies = pickedCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(readFile(copies.front()), "moving pictures");
  // The library video is copied, not moved, so the original stays.
  EXPECT_TRUE(std::filesystem::exists(data_ / "Videos" / "holiday.mp4"));
}

// A listed video that cannot be copied is the shell's own failure, not the asker's.
TEST_F(ShellServerTest, ALibraryVideoThatCannotBeKeptIsAnsweredWithTheReason) {
  // root ignores the folder's permissions, so the copy would succeed and no 500 would come.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  std::filesystem::create_directories(data_ / "Videos");
  std::ofstream(data_ / "Videos" / "holiday.mp4") << "moving pictures";
  std::filesystem::create_directories(data_ / "picked-files");
  // Read and search but no write, so nothing can be created inside and keeping the video fails.
  std::filesystem::permissions(data_ / "picked-files", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  startHost();
  withClient([&](httplib::Client& http) {
    auto failed = http.Post(route("library?name=holiday.mp4"), "", "application/octet-stream");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_NE(failed->body.find("the video could not be kept: cannot make "), std::string::npos) << failed->body;
  });
  // Write permission is restored so that the next SetUp's remove_all can clear the folder.
  std::filesystem::permissions(data_ / "picked-files", std::filesystem::perms::owner_all);
}

TEST_F(ShellServerTest, ListensOnLoopbackOnly) {
  startHost();
  // The kernel's table of TCP sockets: "sl local_address rem_address st …", addresses as
  // hex "ADDR:PORT", state 0A for listening.
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::vector<std::string> listening;
  char port[8];
  // For example, port 8123 gives ":1FBB", the form the table uses for a port.
  std::snprintf(port, sizeof port, ":%04X", host_->port());
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    // Compares the last five characters of the local address, its port part.
    if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == port) listening.push_back(local);
  }
  // Exactly one listening socket on this port, and its address is the loopback address as the
  // table writes it, so there is no listener on any other address.
  EXPECT_EQ(listening, std::vector<std::string>{std::string("0100007F") + port});
}


// Hostile clients: connections that never finish a head, floods of streams, oversized bodies.
// None of them may keep the page from being answered.

using namespace std::chrono_literals;
using testsupport::LoopbackSocket;
using testsupport::rawRequest;

TEST_F(ShellServerTest, AnswersThePageBesideThreeHundredSlowConnections) {
  startHost();
  const uint16_t port = host_->port();
  std::vector<LoopbackSocket> slow;
  // 300 connections each send the start of a request whose header line is never finished.
  for (int i = 0; i < 300; ++i) {
    slow.emplace_back(port);
    // Without the token, a header a byte at a time.
    slow.back().send("GET / HTTP/1.1\r\nX-Slow: ");
  }
  std::atomic<bool> done{false};
  std::thread dripper([&] {
    while (!done) {
      // Each round sends one more byte on every connection, giving each send 10 ms, then pauses
      // for 200 ms.
      for (auto& socket : slow) socket.send("a", 10ms);
      std::this_thread::sleep_for(200ms);
    }
  });
  LoopbackSocket page(port);
  page.send(rawRequest("GET", route("tree"), port));
  // The tree request must be answered within 10 s despite the slow connections.
  const auto answer = page.readResponse(10s);
  done = true;
  dripper.join();
  ASSERT_TRUE(answer) << "the page was not answered beside 300 slow connections";
  EXPECT_EQ(answer->status, 200);
}

TEST_F(ShellServerTest, AnswersStreamsPastTheLimitAtOnceAndFreesTheSlotOfAVanishedReader) {
  startHost();
  const uint16_t port = host_->port();
  const auto headOf = [](LoopbackSocket& socket) {
    return socket.receiveUntil([](const std::string& got) { return got.find("\r\n\r\n") != std::string::npos; }, 10s);
  };
  std::vector<LoopbackSocket> streams;
  // 100 stream requests at once, far more than the server admits.
  for (int i = 0; i < 100; ++i) {
    streams.emplace_back(port);
    streams.back().send(rawRequest("GET", route("events"), port));
  }
  LoopbackSocket page(port);
  page.send(rawRequest("GET", route("tree"), port));
  const auto pageAnswer = page.readResponse(10s);
  ASSERT_TRUE(pageAnswer);
  EXPECT_EQ(pageAnswer->status, 200);
  std::vector<size_t> admitted;
  int refused = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::string head = headOf(streams[i]);
    if (head.rfind("HTTP/1.1 200", 0) == 0) admitted.push_back(i);
    if (head.rfind("HTTP/1.1 503", 0) == 0 && head.find("too many open streams") != std::string::npos) ++refused;
  }
  // 8 streams are admitted and the other 92 get 503 with the reason; 8 + 92 = 100, so no request
  // is left unanswered.
  EXPECT_EQ(admitted.size(), 8u);
  EXPECT_EQ(refused, 92);

  // Drops one admitted stream's connection. The probes then try up to 100 times, 100 ms apart,
  // until a new stream is admitted.
  streams[admitted.front()].reset();
  bool freed = false;
  for (int i = 0; i < 100 && !freed; ++i) {
    LoopbackSocket probe(port);
    probe.send(rawRequest("GET", route("events"), port));
    freed = headOf(probe).rfind("HTTP/1.1 200", 0) == 0;
    if (!freed) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(freed) << "the slot of a stream whose reader vanished stayed taken";
}

TEST_F(ShellServerTest, RefusesOversizedBodiesBeforeReadingThem) {
  startHost();
  const uint16_t port = host_->port();
  struct Case {
    std::string route, type;
    uint64_t length;
  };
  // Announced too long: refused on the head, before a byte of the body is sent.
  for (const Case& c : {Case{"event", "application/json", 500ull << 20},
                        Case{"event", "application/json", shell::kMaxEventBytes + 1},
                        Case{"upload?name=big.mp4", "application/octet-stream", shell::PickedUploads::kMaxBytes + 1}}) {
    // 500ull << 20 is 500 MiB, and the other two lengths are one byte past each route's own limit;
    // only the head is sent.
    LoopbackSocket socket(port);
    socket.send(rawRequest("POST", route(c.route), port,
                           "Content-Type: " + c.type + "\r\nContent-Length: " + std::to_string(c.length) + "\r\n"));
    const auto answer = socket.readResponse(10s);
    ASSERT_TRUE(answer) << c.route << " " << c.length;
    EXPECT_EQ(answer->status, 413) << c.route;
    EXPECT_NE(answer->body.find("is larger than"), std::string::npos) << answer->body;
  }
  // Chunked: stopped as soon as it passes the limit, while the client is still sending.
  LoopbackSocket chunked(port);
  chunked.send(rawRequest("POST", route("event"), port, "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n"));
  // A chunk's size line is in hex, so "10000" announces 0x10000 = 65536 bytes, the number of
  // spaces that follow.
  const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
  size_t sent = 0;
  while (sent < (64u << 20) && !chunked.answeredWithin(0ms) && chunked.send(chunk, 1s)) sent += 0x10000;
  // Sending stops at 64 MiB, when an answer arrives, or when a send stalls for 1 s; the server
  // must answer before 8 MiB has gone out.
  EXPECT_LT(sent, 8u << 20) << "the server read far past the limit";
  const auto answer = chunked.readResponse(10s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 413);
}

TEST_F(ShellServerTest, RefusesAnEmptyOriginAndTypesThatOnlyResembleJson) {
  startHost();
  withClient([&](httplib::Client& http) {
    const uint16_t port = host_->port();
    const std::string toggle = R"({"type":"tap","view":)" + std::to_string(idOf(tree(http), "toggle")) + "}";
    struct Case {
      std::string headers;
      int status;
    };
    // Empty Origin headers are refused like a foreign origin. Types that merely start like or
    // resemble application/json, a repeated Content-Type and no Content-Type at all get 415.
    // Parameters and differences of case are accepted.
    const std::vector<Case> cases = {
        {"Origin:\r\nContent-Type: application/json\r\n", 403},
        {"Origin: \r\nContent-Type: application/json\r\n", 403},
        {"Content-Type: application/jsonp\r\n", 415},
        {"Content-Type: application/json-seq\r\n", 415},
        {"Content-Type: application/jsonX\r\n", 415},
        {"Content-Type: text/json\r\n", 415},
        {"Content-Type: application/json\r\nContent-Type: application/json\r\n", 415},
        {"", 415},
        // Taken: each taps the switch, an even number in all.
        {"Content-Type: application/json; charset=utf-8\r\n", 200},
        {"Content-Type: Application/JSON\r\n", 200},
    };
    for (const Case& c : cases) {
      LoopbackSocket socket(port);
      socket.send(rawRequest("POST", route("event"), port, c.headers, toggle));
      const auto answer = socket.readResponse(20s);
      ASSERT_TRUE(answer) << c.headers;
      EXPECT_EQ(answer->status, c.status) << c.headers << answer->body;
    }
    // The two accepted taps flip the switch twice, so it ends off; any refused tap that was
    // applied would leave it on.
    EXPECT_EQ(outlet(tree(http), "toggle")->find("on")->asBool(), false) << "a refused tap was applied";
  });
}

TEST_F(ShellServerTest, SaysWhatWasWrongWithABrokenRequest) {
  startHost();
  const uint16_t port = host_->port();
  struct Case {
    std::string request;
    int status;
    std::string error;
  };
  // The first request has a header line with no colon. The other two exceed the 8 KiB address and
  // 16 KiB head limits by sending 20000 bytes.
  const std::vector<Case> cases = {
      {"GET " + route("tree") + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nBad Header\r\n\r\n", 400,
       "the request is malformed: bad field"},
      {rawRequest("GET", route(std::string(20000, 'a')), port), 414, "the request's address is longer than 8 KiB"},
      {rawRequest("GET", route("tree"), port, "X-Big: " + std::string(20000, 'a') + "\r\n"), 431,
       "the request's head is larger than 16 KiB"},
  };
  for (const Case& c : cases) {
    LoopbackSocket socket(port);
    socket.send(c.request);
    const auto answer = socket.readResponse(10s);
    ASSERT_TRUE(answer) << c.error;
    EXPECT_EQ(answer->status, c.status);
    // Each refusal's body is exactly a JSON object holding the one error message, and it carries
    // the restrictive policy as well.
    EXPECT_EQ(answer->body, toJson(json::Value::object({{"error", json::Value::string(c.error)}})));
    EXPECT_NE(answer->header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  }
}

// --- the page's socket ---------------------------------------------------------------------

std::string tapMessage(int64_t id, int64_t view) {
  // Wraps a tap on `view` in a socket event message whose reply will echo `id`.
  return R"({"type":"event","id":)" + std::to_string(id) + R"(,"event":{"type":"tap","view":)" + std::to_string(view) + "}}";
}

TEST_F(ShellServerTest, TheSocketSendsTheDocumentThenChangesAndAnswersEvents) {
  startHost();
  withClient([&](httplib::Client& http) {
    SocketClient socket;
    // 101 is the HTTP status of a completed upgrade; the third argument is the Origin the page
    // itself would send.
    ASSERT_EQ(socket.open(host_->port(), route("socket"), "http://127.0.0.1:" + std::to_string(host_->port())), 101);
    auto first = socket.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first->findString("type"), "document");
    const json::Value document = *first->find("document");
    // The first message is the whole document, equal to what the tree route answers.
    EXPECT_TRUE(document == tree(http));

    // Refusals come with the statuses the event route answers.
    struct Case {
      const char* name;
      std::string message;
      std::string answer;
    };
    // Only the start of each answer is compared, since error text follows. A message that is not
    // JSON has no id to echo, so it is answered as a general error.
    const std::vector<Case> cases = {
        {"a disabled button", tapMessage(8, idOf(document, "disabledButton")),
         R"({"type":"reply","id":8,"status":409,"applied":false,"version":1,"error":"view )"},
        {"no such view", tapMessage(9, 987654321), R"({"type":"reply","id":9,"status":404,"applied":false,"version":1,)"},
        {"an unknown member", R"({"type":"event","id":10,"event":{"type":"tap","view":1,"x":1}})",
         R"({"type":"reply","id":10,"status":400,)"},
        {"not JSON", "tap", R"({"type":"error","status":400,"error":"a message is a JSON object with a \"type\""})"},
        {"no event", R"({"type":"event","id":11})", R"({"type":"error","id":11,"status":400,)"},
        {"an unknown type", R"({"type":"fly","id":12})", R"({"type":"error","id":12,"status":400,)"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(socket.send(c.message));
      auto text = socket.nextText();
      ASSERT_TRUE(text);
      EXPECT_EQ(text->substr(0, c.answer.size()), c.answer);
    }
    // A tap: the changes that turn the document into the next one, then the answer.
    ASSERT_TRUE(socket.send(tapMessage(7, idOf(document, "pushButton"))));
    // The changes arrive before the reply, and `base` names the version they apply to.
    auto changes = socket.next();
    ASSERT_TRUE(changes);
    EXPECT_EQ(*changes->findString("type"), "changes");
    EXPECT_EQ(changes->find("base")->exactInt64(), document.find("version")->exactInt64());
    auto reply = socket.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(toJson(*reply), R"({"type":"reply","id":7,"status":200,"applied":true,"version":2})");
    // Applying the changes to the document first received must give the tree at version 2.
    const auto applied = shell::applyChanges(document, *changes);
    ASSERT_TRUE(applied);
    EXPECT_TRUE(*applied == tree(http));
    EXPECT_EQ(shownText(*applied, "pushedLabel"), "Pushed");

    // A binary message is refused and the socket stays.
    ASSERT_TRUE(socket.send("\x01\x02", true));
    auto binary = socket.next();
    ASSERT_TRUE(binary);
    // The binary message is answered with 415, and the socket goes on to take the next message.
    EXPECT_EQ(binary->find("status")->exactInt64(), 415);

    // Asked for, the whole document comes again.
    ASSERT_TRUE(socket.send(R"({"type":"document"})"));
    auto again = socket.next();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again->findString("type"), "document");
    EXPECT_TRUE(*again->find("document") == tree(http));

    // A change made by a script's POST reaches the socket too.
    http.Post(route("event"), R"({"type":"tap","view":)" + std::to_string(idOf(tree(http), "backButton")) + "}",
              "application/json");
    auto popped = socket.next();
    ASSERT_TRUE(popped);
    // The push made version 2, and the POSTed back tap makes version 3.
    EXPECT_EQ(popped->find("version")->exactInt64(), 3);
    auto poppedDocument = shell::applyChanges(*again->find("document"), *popped);
    ASSERT_TRUE(poppedDocument);
    EXPECT_TRUE(*poppedDocument == tree(http));
  });
}

TEST_F(ShellServerTest, TheSocketIsRefusedAsTheOtherRoutesAre) {
  // maxSockets = 1 lets two sockets reach the limit.
  startHost([](shell::ShellServer::Options& server) { server.maxSockets = 1; });
  withClient([&](httplib::Client& http) {
    const std::string own = "127.0.0.1:" + std::to_string(host_->port());
    struct Case {
      const char* name;
      std::string target;
      std::optional<std::string> origin, host;
      int status;
    };
    // The same refusals as the HTTP routes give: a missing or wrong token gives 404, and a foreign
    // or empty Origin or a foreign Host gives 403, each with a JSON error body.
    const std::vector<Case> cases = {
        {"no token", "/socket", std::nullopt, std::nullopt, 404},
        {"a wrong token", "/" + std::string(64, 'a') + "/socket", std::nullopt, std::nullopt, 404},
        {"another site", route("socket"), "http://evil.example", std::nullopt, 403},
        {"an empty origin", route("socket"), "", std::nullopt, 403},
        {"another host", route("socket"), std::nullopt, "evil.example:" + std::to_string(host_->port()), 403},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SocketClient socket;
      EXPECT_EQ(socket.open(host_->port(), c.target, c.origin, c.host), c.status);
      EXPECT_NE(socket.refusalBody.find("\"error\""), std::string::npos) << socket.refusalBody;
    }
    // A plain GET of the socket's address asks for the upgrade.
    auto plain = http.Get(route("socket"));
    ASSERT_TRUE(plain);
    // 426 Upgrade Required.
    EXPECT_EQ(plain->status, 426);

    // One socket at most here: a second is refused until the first has gone.
    {
      SocketClient first;
      ASSERT_EQ(first.open(host_->port(), route("socket")), 101);
      // Reading the first document confirms the socket was admitted before the second one tries.
      ASSERT_TRUE(first.next());
      SocketClient second;
      EXPECT_EQ(second.open(host_->port(), route("socket")), 503);
      EXPECT_NE(second.refusalBody.find("too many open sockets (at most 1)"), std::string::npos);
    }
    bool reopened = false;
    // The first socket's slot frees only once its close is noticed, so reopening is retried up to
    // 100 times, 50 ms apart. The localhost origin is accepted here as on other routes.
    for (int attempt = 0; attempt < 100 && !reopened; ++attempt) {
      SocketClient later;
      reopened = later.open(host_->port(), route("socket"), "http://localhost:" + std::to_string(host_->port())) == 101;
      if (!reopened) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(reopened) << "the slot of a socket that went is free again";
    (void)own;
  });
}

TEST_F(ShellServerTest, TheSocketRefusesAnOversizedMessageAndCloses) {
  startHost();
  withClient([&](httplib::Client&) {
    SocketClient socket;
    ASSERT_EQ(socket.open(host_->port(), route("socket")), 101);
    ASSERT_TRUE(socket.next());
    // About 300 KiB of text, above the message limit.
    const std::string huge = R"({"type":"event","id":1,"event":{"type":"type","view":1,"text":")" +
                             std::string(300 * 1024, 'a') + "\"}}";
    socket.send(huge);
    auto refused = socket.next();
    ASSERT_TRUE(refused) << socket.lastError.message();
    EXPECT_EQ(refused->find("status")->exactInt64(), 413);
    // Then the socket ends, closed as "message too big".
    EXPECT_FALSE(socket.next());
    // 1009 is the WebSocket close code for a message that is too big.
    EXPECT_EQ(socket.closeCode(), 1009) << socket.lastError.message();
  });
}

TEST_F(ShellServerTest, StopsWithinSecondsWhileSocketsAreOpen) {
  startHost();
  std::vector<std::unique_ptr<SocketClient>> sockets;
  std::atomic<bool> opened{false};
  // The sockets open on their own thread while this thread runs the main queue, as in withClient.
  std::thread clients([&] {
    for (int i = 0; i < 4; ++i) {
      auto socket = std::make_unique<SocketClient>();
      if (socket->open(host_->port(), route("socket")) == 101) sockets.push_back(std::move(socket));
    }
    opened = true;
    // Wakes the main queue, which checks `opened` after each task.
    platform::postToMain([] {});
  });
  EXPECT_TRUE(testsupport::runMainUntil([&] { return opened.load(); }, std::chrono::seconds(30)));
  clients.join();
  EXPECT_EQ(sockets.size(), 4u);
  const auto start = std::chrono::steady_clock::now();
  host_->stop();
  // stop must finish in under 5 s with four sockets open.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  for (auto& socket : sockets) {
    // The document, then the end.
    while (socket->next()) {
    }
  }
}

}  // namespace
}  // namespace shelltest
