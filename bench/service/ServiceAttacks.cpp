// The honest device's read latency while one attacker attacks `wrenfold serve` (run by
// service-attacks.sh, which prepares the database):
//   service_attacks list
//     the scenarios, one a line: NAME  WHAT THE ATTACKER DOES
//   service_attacks bodies
//     the attacks' write bodies measured as a device's write is bounded; exit status 1 when
//     one meant to stay within the bounds does not
//   service_attacks header
//     the header of the table that `run` adds rows to
//   service_attacks run SCENARIO --wrenfold PATH --database CONNINFO [--seconds S]
//                   [--recovery S] [--log FILE] [--serve-arg ARG]…
//     starts PATH serve on the database (which holds the directory already), signs the honest
//     device up from 127.0.0.2, and for S seconds (default 20) reads /channels.json from it
//     (see HonestReader) while the scenario's attacker attacks from 127.0.0.3; then waits (at
//     most --recovery seconds, default 15) until honest reads are answered promptly again
//     (10 in a row, each within 1 s), stops the service and prints one row: honest reads begun during the attack, how many
//     failed (not 200 or 304, or no answer within 10 s), p50, p99 and max of the full reads
//     and of the reads with If-None-Match, p99 over kept and over fresh connections, how long
//     after the attack honest reads were prompt again, the service's peak memory, and what the
//     attacker achieved. Exit status 0 when the row was printed, 1 when the service could not
//     be started or the honest device could not sign up, 2 for a wrong command line. The
//     service's output goes to --log FILE (default /tmp/service-attacks-PID.log).
#include <curl/curl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/service/AttackBodies.h"
#include "bench/service/AttackScenarios.h"
#include "bench/service/BoundHttpClient.h"
#include "bench/service/HonestReader.h"
#include "bench/service/ServeProcess.h"

namespace {

using bench::Clock;

constexpr const char* kHonestAddress = "127.0.0.2";
constexpr const char* kAttackerAddress = "127.0.0.3";

struct RunOptions {
  std::string scenario;
  std::string wrenfold;
  std::string database;
  std::string log;
  int seconds = 20;
  int recovery = 15;
  std::vector<std::string> serveArguments;
};

void printHeader() {
  std::printf("%-16s %5s %5s | %-22s | %-22s | %8s %8s | %6s | %6s | %s\n", "scenario", "reads", "fail",
              "full: p50 / p99 / max", "304: p50 / p99 / max", "kept p99", "new p99", "after", "MiB", "attacker");
  std::printf("%-16s %5s %5s | %-22s | %-22s | %8s %8s | %6s | %6s |\n", "", "", "", "  ms", "  ms", "ms", "ms", "s", "");
  std::fflush(stdout);
}

std::string times(const bench::LatencySummary& summary) {
  if (summary.count == 0) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%6.1f %7.1f %7.1f", summary.p50, summary.p99, summary.max);
  return text;
}

template <typename Keep>
bench::LatencySummary summarizeWhere(const std::vector<bench::HonestRead>& reads, const Keep& keep) {
  std::vector<bench::HonestRead> kept;
  for (const auto& read : reads) {
    if (keep(read)) kept.push_back(read);
  }
  return bench::summarize(kept);
}

void printRow(const std::string& scenario, const std::vector<bench::HonestRead>& reads, double recovered, int recovery,
              double memory, const std::string& achieved) {
  const auto all = bench::summarize(reads);
  const auto full = summarizeWhere(reads, [](const auto& read) { return !read.conditional; });
  const auto conditional = summarizeWhere(reads, [](const auto& read) { return read.conditional; });
  const auto kept = summarizeWhere(reads, [](const auto& read) { return !read.fresh; });
  const auto fresh = summarizeWhere(reads, [](const auto& read) { return read.fresh; });
  char after[16];
  if (recovered < 0) {
    std::snprintf(after, sizeof after, ">%d", recovery);
  } else {
    std::snprintf(after, sizeof after, "%.1f", recovered);
  }
  std::printf("%-16s %5zu %5zu | %-22s | %-22s | %8.1f %8.1f | %6s | %6.0f | %s\n", scenario.c_str(), all.count, all.failed,
              times(full).c_str(), times(conditional).c_str(), kept.p99, fresh.p99, after, memory, achieved.c_str());
  std::fflush(stdout);
}

int printBodies() {
  struct Sample {
    const char* name;
    std::string body;
    bool meantWithin;
  };
  const std::vector<Sample> samples{
      {"wide-write", bench::wideRequestBody(bench::kWideChildren), false},
      {"root-paths", bench::manyPathsBody(bench::kRootPaths, "7"), false},
      {"requests", bench::channelRequestBody("k", "attacker-device"), true},
      {"every-bound (one)", bench::largestChannelRequestBody("bound-123456-7-8901", "attacker-device"), true},
      {"every-bound (many)", bench::manyRequestsBody("bound-123456-7-8901", "attacker-device"), true},
  };
  std::printf("%-20s %8s %6s %6s %6s  %s\n", "write body", "bytes", "paths", "nodes", "widest", "a device's bounds");
  int status = 0;
  for (const auto& sample : samples) {
    const bench::WriteMeasure measure = bench::measurePatch(sample.body);
    const bool within = measure.withinBounds();
    std::printf("%-20s %8zu %6zu %6zu %6zu  %s\n", sample.name, measure.bytes, measure.paths, measure.nodes, measure.widest,
                within ? "within" : "past");
    if (within != sample.meantWithin) status = 1;
  }
  return status;
}

int run(const RunOptions& options) {
  const bench::AttackScenario* scenario = nullptr;
  for (const auto& candidate : bench::attackScenarios()) {
    if (options.scenario == candidate.name) scenario = &candidate;
  }
  if (!scenario) {
    std::fprintf(stderr, "service_attacks: no scenario \"%s\" (see service_attacks list)\n", options.scenario.c_str());
    return 2;
  }
  bench::ServeProcess serve;
  const std::string log = options.log.empty() ? "/tmp/service-attacks-" + std::to_string(getpid()) + ".log" : options.log;
  std::vector<std::string> arguments{"--database", options.database};
  arguments.insert(arguments.end(), options.serveArguments.begin(), options.serveArguments.end());
  if (auto started = serve.start(options.wrenfold, arguments, log); !started.ok()) {
    std::printf("%-16s the service did not start: %s\n", scenario->name, started.error().c_str());
    return 1;
  }

  bench::BoundHttpClient honest({kHonestAddress});
  long status = 0;
  const std::string token = bench::signUp(honest, serve.url(), &status);
  const bench::CallResult first =
      token.empty() ? bench::CallResult{} : honest.call("GET", serve.url() + "/channels.json?auth=" + token);
  if (token.empty() || first.status != 200) {
    std::printf("%-16s the honest device could not sign up and read (sign-up %ld, read %ld)\n", scenario->name, status,
                first.status);
    return 1;
  }

  bench::HonestReader reader({serve.url(), token, first.etag, kHonestAddress});
  const bench::AttackTarget target{serve.url(), "127.0.0.1", serve.port(), kAttackerAddress};
  std::atomic<bool> stop{false};
  std::string achieved;
  const auto attackStart = Clock::now();
  reader.start();
  std::thread attacker([&] { achieved = scenario->run(target, stop); });
  std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
  stop = true;
  const auto attackEnd = Clock::now();
  attacker.join();
  const double recovered = reader.awaitRecovery(attackEnd, std::chrono::seconds(options.recovery));
  const double memory = serve.peakMemoryMib();
  reader.stop();
  const bool alive = serve.running();
  const std::string ending = serve.stop();
  if (!alive) achieved = (achieved == "-" ? "" : achieved + "; ") + "the service " + ending;

  std::vector<bench::HonestRead> during;
  for (const auto& read : reader.reads()) {
    if (read.started >= attackStart && read.started < attackEnd) during.push_back(read);
  }
  printRow(scenario->name, during, recovered, options.recovery, memory, achieved);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // A connection the service has closed is an outcome to count, not a reason to die.
  signal(SIGPIPE, SIG_IGN);
  if (args.size() == 1 && args[0] == "list") {
    for (const auto& scenario : bench::attackScenarios()) std::printf("%-16s %s\n", scenario.name, scenario.summary);
    return 0;
  }
  if (args.size() == 1 && args[0] == "bodies") return printBodies();
  if (args.size() == 1 && args[0] == "header") {
    printHeader();
    return 0;
  }
  if (args.size() >= 2 && args[0] == "run") {
    RunOptions options;
    options.scenario = args[1];
    bool understood = true;
    for (size_t i = 2; i < args.size() && understood; i += 2) {
      if (i + 1 >= args.size()) {
        understood = false;
        break;
      }
      const std::string& name = args[i];
      const std::string& value = args[i + 1];
      if (name == "--wrenfold") {
        options.wrenfold = value;
      } else if (name == "--database") {
        options.database = value;
      } else if (name == "--log") {
        options.log = value;
      } else if (name == "--serve-arg") {
        options.serveArguments.push_back(value);
      } else if (name == "--seconds" || name == "--recovery") {
        const int number = std::atoi(value.c_str());
        if (number <= 0 || number > 3600) understood = false;
        (name == "--seconds" ? options.seconds : options.recovery) = number;
      } else {
        understood = false;
      }
    }
    if (understood && !options.wrenfold.empty()) return run(options);
  }
  std::fprintf(stderr, "usage: see the top of bench/service/ServiceAttacks.cpp\n");
  return 2;
}
