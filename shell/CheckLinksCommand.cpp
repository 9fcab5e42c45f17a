// `wrenfold check-links`: reads every listed channel's web preview page, politely, and reports
// the channels whose page is gone or cannot be read, and what the others' pages say. It changes
// nothing: not the directory, not the application's details cache.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/Models/AppViewModel.h"
#include "app/Network/NetworkHandler.h"
#include "app/Services/ChannelInfoJson.h"
#include "app/Services/LinkCheck.h"
#include "platform/json/JsonValue.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/QuotedText.h"
#include "platform/web/CurlPageReader.h"
#include "shell/Bootstrap.h"
#include "shell/Command.h"
#include "shell/OperatorAccess.h"
#include "shell/OperatorOutput.h"

namespace {

using platform::json::Value;
using wrenfold::LinkCheckOutcome;

constexpr const char* kUsage = "usage: wrenfold check-links [--server URL] [--concurrency N] [--json]\n";
// Upper bound for --concurrency; parseOptions refuses anything larger, and the registration's help
// text states the same range.
constexpr size_t kMostConcurrency = 64;

struct Options {
  std::optional<std::string> server;
  // Pages read at once when --concurrency is not given.
  size_t concurrency = 4;
  bool json = false;
};

// None (after the usage or the reason on standard error) when the arguments are not ones the
// command takes.
std::optional<Options> parseOptions(const shell::ParsedArguments& args) {
  Options options;
  options.json = args.has("--json");
  options.server = args.last("--server");
  const auto concurrency = args.last("--concurrency");
  // Any operand, or an empty --server or --concurrency value, prints the usage and fails.
  if (!args.operands.empty() || (options.server && options.server->empty()) || (concurrency && concurrency->empty())) {
    std::fputs(kUsage, stderr);
    return std::nullopt;
  }
  if (const auto& value = concurrency) {
    size_t number = 0;
    // For an unsigned target, from_chars takes digits only, with no sign or leading spaces, and
    // the end check refuses trailing text: for "8x" it stops at 'x', so end differs and the value
    // is refused, while "0" and "65" fail the range check.
    const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), number);
    if (ec != std::errc() || end != value->data() + value->size() || number < 1 || number > kMostConcurrency) {
      std::fprintf(stderr, "wrenfold: --concurrency takes a whole number from 1 to %zu, not %s\n", kMostConcurrency,
                   platform::quoted(*value).c_str());
      return std::nullopt;
    }
    options.concurrency = number;
  }
  return options;
}

// Every listed channel, in the directory's order: from the directory service at `server`, or
// from the embedded store without one. None (after the reason on standard error) when the
// directory cannot be read.
std::optional<std::vector<wrenfold::Channel>> listedChannels(const std::optional<std::string>& server) {
  if (server) {
    // The directory is read as its operator; stored channels the service reports it could not read
    // are listed on standard error and left out of the check.
    const auto read = shell::readAsOperator(*server, "/channels.json", "the directory's channels");
    if (!read) return std::nullopt;
    if (!read->leftOut.empty()) {
      std::fprintf(stderr, "wrenfold: %zu stored channels the service cannot read are not checked:", read->leftOut.count);
      for (const std::string& path : read->leftOut.paths) std::fprintf(stderr, " %s", platform::quoted(path).c_str());
      std::fprintf(stderr, "\n");
    }
    std::vector<wrenfold::Channel> channels =
        wrenfold::recordsFromCollection<wrenfold::Channel>(read->node, wrenfold::channelFromEntry);
    // stable_sort orders channels by their order field while keeping the service's order among
    // equal values.
    std::stable_sort(channels.begin(), channels.end(),
                     [](const wrenfold::Channel& a, const wrenfold::Channel& b) { return a.order < b.order; });
    return channels;
  }
  // Without a server the embedded store is opened read-only, so the check cannot make or change
  // it.
  auto services = shell::bootstrapServices(platform::services::StoreAccess::readOnly);
  if (!services) return std::nullopt;
  bool loaded = false;
  // loadDirectory answers through a callback, so the main queue runs until that callback sets
  // loaded; a false result from runUntil is reported as the store not answering.
  wrenfold::AppViewModel::shared().loadDirectory([&](const std::vector<wrenfold::Category>&) { loaded = true; });
  if (!platform::MainQueue::shared().runUntil([&] { return loaded; })) {
    std::fprintf(stderr, "wrenfold: the store did not answer\n");
    return std::nullopt;
  }
  // The load's callback carries no error, so the database's last fault is checked before the
  // loaded channels are used.
  if (const auto& fault = services->database->lastFault()) {
    shell::reportStoreFault(*fault);
    return std::nullopt;
  }
  // Copied out of the shared view model so the check gets its own list.
  const wrenfold::ChannelList& channels = wrenfold::AppViewModel::shared().channels;
  return std::vector<wrenfold::Channel>(channels.begin(), channels.end());
}

// The progress line on standard error: rewritten in place on a terminal, else one line every
// few seconds and the last one.
class ProgressLine {
 public:
  // Whether standard error is a terminal is decided once, at construction.
  ProgressLine() : terminal_(::isatty(STDERR_FILENO) == 1) {}

  void show(const wrenfold::LinkCheckProgress& progress) {
    const bool last = progress.done == progress.total;
    // Off a terminal a line is printed only once 5 seconds of elapsed time have passed since the
    // last one, or when all are done; lastShown_ starts far negative so the first update always
    // prints.
    if (!terminal_ && !last && progress.elapsed - lastShown_ < 5) return;
    lastShown_ = progress.elapsed;
    std::string line = "checked " + std::to_string(progress.done) + "/" + std::to_string(progress.total) + ", " +
                       std::to_string(progress.failures) + " gone or failed";
    if (progress.secondsLeft && !last) line += ", about " + std::to_string(std::lround(*progress.secondsLeft)) + " s left";
    // On a terminal, \r returns to the line start and ESC[K erases what a longer earlier line
    // left, with a newline only after the last line; elsewhere every line ends with its own
    // newline.
    std::fprintf(stderr, terminal_ ? "\r%s\x1b[K%s" : "%s%s\n", line.c_str(), terminal_ && last ? "\n" : "");
    std::fflush(stderr);
  }

 private:
  const bool terminal_;
  double lastShown_ = -1e9;
};

// "ok" whenever page info was read; otherwise the outcome itself tells gone from failed.
const char* stateOf(const LinkCheckOutcome& outcome) {
  if (outcome.info) return "ok";
  return outcome.isGone() ? "gone" : "failed";
}

Value outcomeJson(const LinkCheckOutcome& outcome) {
  platform::json::Object object;
  object.appendUnique("id", Value::string(outcome.channel.id));
  object.appendUnique("username", Value::string(outcome.channel.username));
  object.appendUnique("categoryId", Value::string(outcome.channel.categoryId));
  object.appendUnique("shareLink", Value::string(outcome.channel.shareLink));
  object.appendUnique("state", Value::string(stateOf(outcome)));
  if (outcome.info) {
    // Title and members appear as JSON null when the page gave none, so every ok entry carries the
    // same keys.
    object.appendUnique("title", outcome.info->title ? Value::string(*outcome.info->title) : Value());
    object.appendUnique("members", outcome.info->members ? Value::string(*outcome.info->members) : Value());
  } else if (outcome.failure) {
    object.appendUnique("reason", Value::string(outcome.failure->reason()));
    // A status of 0 is left out, so only failures that carry a status show one.
    if (outcome.failure->status != 0) object.appendUnique("status", Value::integer(outcome.failure->status));
  }
  return Value::object(std::move(object));
}

void printJson(const std::vector<LinkCheckOutcome>& outcomes, size_t gone, size_t failed) {
  platform::json::Array channels;
  for (const LinkCheckOutcome& outcome : outcomes) channels.push_back(outcomeJson(outcome));
  platform::json::Object document;
  document.appendUnique("checked", Value::unsignedInteger(outcomes.size()));
  // ok is the remainder of checked minus gone minus failed: 10 checked, 2 gone and 1 failed give
  // 7.
  document.appendUnique("ok", Value::unsignedInteger(outcomes.size() - gone - failed));
  document.appendUnique("gone", Value::unsignedInteger(gone));
  document.appendUnique("failed", Value::unsignedInteger(failed));
  document.appendUnique("channels", Value::array(std::move(channels)));
  // If terminalSafeJson gives none, an empty object is printed instead.
  std::printf("%s\n", shell::terminalSafeJson(Value::object(std::move(document))).value_or("{}").c_str());
}

// Gone and failed channels first, each with its reason, then the others with their title and
// member line. Every text read from the directory or a page is quoted.
void printTable(const std::vector<LinkCheckOutcome>& outcomes, size_t gone, size_t failed) {
  std::printf("%-7s %-24s %-40s %s\n", "STATE", "USERNAME", "LINK", "TITLE / MEMBERS / REASON");
  // Two passes over the outcomes: the first prints only those without page info (gone or failed),
  // the second only those with it, each pass keeping directory order.
  for (bool problems : {true, false}) {
    for (const LinkCheckOutcome& outcome : outcomes) {
      if (problems == bool(outcome.info)) continue;
      const std::string what = outcome.info ? platform::quoted(outcome.info->title.value_or("")) + " / " +
                                                  platform::quoted(outcome.info->members.value_or(""))
                                            : platform::quoted(outcome.failure->reason());
      std::printf("%-7s %-24s %-40s %s\n", stateOf(outcome), platform::quoted(outcome.channel.username).c_str(),
                  platform::quoted(outcome.channel.shareLink).c_str(), what.c_str());
    }
  }
  std::printf("%zu channels: %zu ok, %zu gone, %zu failed to read\n", outcomes.size(), outcomes.size() - gone - failed, gone,
              failed);
}

int checkLinks(const shell::ParsedArguments& args) {
  const std::optional<Options> options = parseOptions(args);
  // Exit status 2 for bad arguments, apart from 1 for a failed read.
  if (!options) return 2;
  std::optional<std::vector<wrenfold::Channel>> channels = listedChannels(options->server);
  if (!channels) return 1;

  wrenfold::LinkCheckSettings settings;
  settings.concurrency = options->concurrency;
  std::optional<std::vector<LinkCheckOutcome>> outcomes;
  ProgressLine progress;
  // The check bounds the reads in flight itself, host by host; the reader takes them all.
  wrenfold::LinkCheck::start(
      std::move(*channels), std::make_shared<platform::web::CurlPageReader>(), settings,
      [&](const wrenfold::LinkCheckProgress& now) { progress.show(now); },
      [&](std::vector<LinkCheckOutcome> all) { outcomes = std::move(all); });
  // Waits, in effect without limit (one year), for the completion callback to fill outcomes.
  platform::MainQueue::shared().runUntil([&] { return outcomes.has_value(); }, std::chrono::hours(24 * 365));

  size_t gone = 0;
  size_t failed = 0;
  // The bool results add as 0 or 1, so gone and failed count the outcomes in each state.
  for (const LinkCheckOutcome& outcome : *outcomes) {
    gone += outcome.isGone();
    failed += outcome.isFailed();
  }
  if (options->json) {
    printJson(*outcomes, gone, failed);
  } else {
    printTable(*outcomes, gone, failed);
  }
  std::fflush(stdout);
  // Gone channels still give exit status 0: only pages that could not be read make the command
  // fail, as the registered exit text says.
  return failed == 0 ? 0 : 1;
}

// Registers the command during static initialization with its usage, summary, options and exit
// statuses; this help text repeats kUsage and the kMostConcurrency range as separate literals.
const shell::CommandRegistration kCheckLinks(
    {"check-links",
     "check-links [--server URL] [--concurrency N] [--json]",
     "read every listed channel's page and report the gone and the unreadable ones; changes nothing",
     checkLinks,
     {.options = {{"--server", "URL", "check the channels of the directory service at URL, as its operator"},
                  {"--concurrency", "N", "read at most N pages at once (1 to 64; default 4)"},
                  {"--json", "", "print the outcome as one JSON object"}},
      .exits = {{0, "every page was read (gone channels included)"}, {1, "a page or the directory could not be read"}}}});

}  // namespace
