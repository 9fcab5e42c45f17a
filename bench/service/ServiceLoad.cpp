// Load generator for `wrenfold serve` (run by service-load.sh):
//   service_load devices URL[,URL…] DEVICES CLIENTS TOKENS_FILE
//     DEVICES simulated devices, CLIENTS at a time over kept connections, each device in four
//     phases: sign up; load the directory (categories and channels); submit one channel
//     request; load the directory again with If-None-Match (304). Prints each phase's rate
//     and its p50 and p99 latency; writes the devices' ID tokens to TOKENS_FILE.
//   service_load streams URL TOKENS_FILE PROCESSES
//     holds one push stream per token, in PROCESSES processes apart from this one, sends one
//     push (as the operator: the token in $WRENFOLD_OPERATOR_TOKEN, never on a command line),
//     and prints how long until the last stream had it.
//   service_load hold HOST PORT TOKENS_FILE FROM COUNT   (one of those processes)
#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/service/StreamHolders.h"
#include "platform/json/JsonValue.h"

extern char** environ;

namespace {

namespace json = platform::json;
using Clock = std::chrono::steady_clock;

struct Answer {
  long status = 0;
  std::string body;
  std::string etag;
};

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

size_t header(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  if (line.size() > 6 && (line.compare(0, 5, "ETag:") == 0 || line.compare(0, 5, "etag:") == 0)) {
    line = line.substr(5);
    while (!line.empty() && (line.front() == ' ')) line.erase(0, 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    *static_cast<std::string*>(out) = line;
  }
  return size * count;
}

// One client: a kept connection (libcurl reuses it), one request at a time.
class Client {
 public:
  Client() : curl_(curl_easy_init()) {}
  ~Client() { curl_easy_cleanup(curl_); }
  Answer call(const std::string& method, const std::string& url, const std::string& body = {},
              const std::string& ifNoneMatch = {}) {
    Answer answer;
    curl_easy_reset(curl_);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    if (!ifNoneMatch.empty()) headers = curl_slist_append(headers, ("If-None-Match: " + ifNoneMatch).c_str());
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    if (method != "GET") {
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, header);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &answer.etag);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    // As the application asks: compressed answers where the service offers them.
    curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "");
    if (curl_easy_perform(curl_) == CURLE_OK) curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_slist_free_all(headers);
    return answer;
  }

 private:
  CURL* curl_;
};

struct Phase {
  std::string name;
  std::vector<double> millis;
  std::atomic<size_t> failures{0};
  std::atomic<size_t> operations{0};
  std::mutex mutex;
  double seconds = 0;
};

void report(Phase& phase) {
  std::sort(phase.millis.begin(), phase.millis.end());
  auto at = [&](double q) {
    return phase.millis.empty() ? 0.0 : phase.millis[std::min(phase.millis.size() - 1, static_cast<size_t>(q * phase.millis.size()))];
  };
  std::printf("%-28s %7zu ops  %8.0f /s   p50 %7.2f ms   p99 %7.2f ms   failed %zu\n", phase.name.c_str(),
              phase.operations.load(), phase.operations / phase.seconds, at(0.50), at(0.99), phase.failures.load());
  std::fflush(stdout);
}

// Runs `step(client, device, phase)` for every device, `clients` at a time.
template <typename Step>
void runPhase(Phase& phase, size_t devices, size_t clients, const Step& step) {
  std::atomic<size_t> next{0};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (size_t c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      Client client;
      std::vector<double> mine;
      for (size_t device; (device = next++) < devices;) step(client, device, mine);
      std::lock_guard lock(phase.mutex);
      phase.millis.insert(phase.millis.end(), mine.begin(), mine.end());
    });
  }
  for (auto& thread : threads) thread.join();
  phase.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  report(phase);
}

template <typename Call>
void timed(Phase& phase, std::vector<double>& millis, long expected, const Call& call) {
  const auto start = Clock::now();
  const Answer answer = call();
  millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  ++phase.operations;
  if (answer.status != expected) ++phase.failures;
}

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(by, start), text.size());
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

int runDevices(const std::vector<std::string>& urls, size_t devices, size_t clients, const std::string& tokensFile) {
  std::vector<std::string> tokens(devices);
  std::vector<std::string> etags(devices);
  auto urlOf = [&](size_t device) { return urls[device % urls.size()]; };

  Phase signUp{"sign-up"};
  runPhase(signUp, devices, clients, [&](Client& client, size_t device, std::vector<double>& millis) {
    timed(signUp, millis, 200, [&] {
      Answer answer = client.call("POST", urlOf(device) + "/v1/accounts:signUp?key=bench", R"({"returnSecureToken":true})");
      auto parsed = json::parse(answer.body);
      const std::string* token = parsed.ok() ? parsed.value().findString("idToken") : nullptr;
      if (token) tokens[device] = *token;
      return answer;
    });
  });

  Phase reads{"directory read (full)"};
  runPhase(reads, devices, clients, [&](Client& client, size_t device, std::vector<double>& millis) {
    timed(reads, millis, 200, [&] { return client.call("GET", urlOf(device) + "/categories.json?auth=" + tokens[device]); });
    timed(reads, millis, 200, [&] {
      Answer answer = client.call("GET", urlOf(device) + "/channels.json?auth=" + tokens[device]);
      etags[device] = answer.etag;
      return answer;
    });
  });

  Phase submissions{"submission"};
  runPhase(submissions, devices, clients, [&](Client& client, size_t device, std::vector<double>& millis) {
    const std::string key = "bench-" + std::to_string(device) + "-" + std::to_string(getpid());
    const std::string body = R"({"channel": {"id": ")" + key + R"(", "categoryId": "c1", "terms": ["Bench"], "username": ")" +
                             key + R"(", "shareLink": "https://t.me/)" + key +
                             R"(", "origin": "user", "timestamp": 1700000000.5, "order": 0}, "device": "device-)" +
                             std::to_string(device) + R"(", "status": "pending", "timestamp": 1700000001.5})";
    timed(submissions, millis, 200, [&] {
      return client.call("PATCH", urlOf(device) + "/channelRequest/" + key + ".json?auth=" + tokens[device], body);
    });
  });

  Phase again{"directory read (304)"};
  runPhase(again, devices, clients, [&](Client& client, size_t device, std::vector<double>& millis) {
    timed(again, millis, 304, [&] {
      return client.call("GET", urlOf(device) + "/channels.json?auth=" + tokens[device], {}, etags[device]);
    });
  });

  std::ofstream out(tokensFile);
  for (const auto& token : tokens) out << token << "\n";
  return 0;
}

int runStreams(const std::string& url, const std::string& tokensFile, size_t processes, const std::string& operatorToken) {
  std::vector<std::string> tokens;
  {
    std::ifstream in(tokensFile);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) tokens.push_back(line);
    }
  }
  const std::string hostPort = url.substr(url.find("://") + 3);
  const std::string host = hostPort.substr(0, hostPort.rfind(':'));
  const std::string port = hostPort.substr(hostPort.rfind(':') + 1);
  struct Holder {
    pid_t pid;
    FILE* out;
  };
  std::vector<Holder> holders;
  const size_t each = (tokens.size() + processes - 1) / processes;
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  self[length > 0 ? length : 0] = '\0';
  for (size_t p = 0; p < processes; ++p) {
    int pipe_[2];
    if (pipe(pipe_) != 0) return 1;
    std::vector<std::string> args{self, "hold", host, port, tokensFile, std::to_string(p * each),
                                  std::to_string(std::min(each, tokens.size() - std::min(tokens.size(), p * each)))};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_[0]);
    pid_t pid = 0;
    posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_[1]);
    holders.push_back({pid, fdopen(pipe_[0], "r")});
  }
  size_t ready = 0;
  const auto opening = Clock::now();
  for (auto& holder : holders) {
    size_t count = 0;
    // No whitespace after the number: scanf would wait for the next line.
    if (std::fscanf(holder.out, " ready %zu", &count) == 1) ready += count;
  }
  std::printf("push streams open           %7zu (in %zu processes apart from the service, %.1f s to open)\n", ready,
              processes, std::chrono::duration<double>(Clock::now() - opening).count());
  std::fflush(stdout);
  // The operator's send, timed from just before the request.
  const int64_t sentAt = bench::monotonicNanos();
  const std::string body = R"({"topic": "all", "title": "Bench", "body": "to every stream"})";
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + operatorToken).c_str());
  headers = curl_slist_append(headers, "Content-Type: application/json");
  std::string reply;
  curl_easy_setopt(curl, CURLOPT_URL, (url + "/v1/push/send").c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (status != 200) std::printf("the push was not sent (%ld): %s\n", status, reply.c_str());
  int64_t last = 0;
  size_t missed = 0;
  for (auto& holder : holders) {
    char word[16] = {0};
    long long value = 0;
    if (std::fscanf(holder.out, "%15s %lld", word, &value) == 2) {
      if (std::string(word) == "last") last = std::max<int64_t>(last, value);
      if (std::string(word) == "missed") missed += static_cast<size_t>(value);
    }
    fclose(holder.out);
    int status = 0;
    waitpid(holder.pid, &status, 0);
  }
  std::printf("push to the last stream      %7.3f s  (missed by %zu streams)\n", (last - sentAt) / 1e9, missed);
  return missed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  if (args.size() == 5 && args[0] == "devices") {
    return runDevices(split(args[1], ','), std::stoul(args[2]), std::stoul(args[3]), args[4]);
  }
  if (args.size() == 4 && args[0] == "streams") {
    const char* operatorToken = std::getenv("WRENFOLD_OPERATOR_TOKEN");
    if (!operatorToken || !*operatorToken) {
      std::fprintf(stderr, "service_load streams: set WRENFOLD_OPERATOR_TOKEN\n");
      return 2;
    }
    return runStreams(args[1], args[2], std::stoul(args[3]), operatorToken);
  }
  if (args.size() == 6 && args[0] == "hold") {
    std::vector<std::string> tokens;
    std::ifstream in(args[3]);
    const size_t from = std::stoul(args[4]), count = std::stoul(args[5]);
    size_t index = 0;
    for (std::string line; std::getline(in, line); ++index) {
      if (index >= from && index < from + count) tokens.push_back(line);
    }
    return bench::holdStreams(args[1], std::stoi(args[2]), tokens, 120);
  }
  std::fprintf(stderr, "usage: see the top of bench/service/ServiceLoad.cpp\n");
  return 2;
}
