// The operator's commands on the directory as a whole: export the tree, import a directory.
// On the embedded store, or on a directory service with --server URL; both take and write the
// same files, and refuse the same files with the same messages.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "app/Network/DirectoryImport.h"
#include "platform/json/JsonValue.h"
#include "platform/runtime/QuotedText.h"
#include "platform/services/database/TreeStore.h"
#include "shell/Bootstrap.h"
#include "shell/Command.h"
#include "shell/EntryListing.h"
#include "shell/OperatorAccess.h"
#include "shell/OperatorOutput.h"
#include "shell/RegularFile.h"

namespace {

namespace services = platform::services;
using platform::json::Value;

// Writes `text` to `file` through a temporary file renamed into place, so that a reader never
// sees half of it. Fails as Unavailable.
platform::Result<void> writeWhole(const std::filesystem::path& file, const std::string& text) {
  const std::filesystem::path temporary = file.string() + ".new-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary);
      return platform::unavailable("cannot write " + platform::quoted(temporary.string()));
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    std::string message = "cannot write " + platform::quoted(file.string()) + ": " + ec.message();
    std::filesystem::remove(temporary, ec);
    return platform::unavailable(std::move(message));
  }
  return {};
}

// The export file's text of `tree` (the whole tree, {} when empty), to standard output without
// `file`; its strings hold nothing that steers a terminal. `source` names where it came from
// (quoted already). 0 when written; the reason printed otherwise.
int writeExport(const std::optional<std::string>& file, const Value& tree, const std::string& source) {
  const std::string text = shell::terminalSafeJson(tree.isNull() ? Value::object({}) : tree).value_or("{}") + "\n";
  if (!file) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (auto written = writeWhole(*file, text); !written.ok()) {
    std::fprintf(stderr, "wrenfold: %s\n", written.error().c_str());
    return 1;
  }
  std::printf("Exported %s to %s.\n", source.c_str(), platform::quoted(*file).c_str());
  return 0;
}

// Names on standard error the entries the service left out of an export, which therefore does
// not hold them.
void warnOfLeftOut(const service::client::DamagedEntries& leftOut) {
  if (leftOut.empty()) return;
  std::fprintf(stderr, "wrenfold: the export leaves out %zu stored entries the service cannot read:\n", leftOut.count);
  for (const std::string& path : leftOut.paths) std::fprintf(stderr, "  %s\n", platform::quoted(path).c_str());
  if (leftOut.count > leftOut.paths.size()) {
    std::fprintf(stderr, "  and %zu more that the service did not name\n", leftOut.count - leftOut.paths.size());
  }
  std::fprintf(stderr, "wrenfold: `wrenfold delete --server URL PATH` removes one\n");
}

// The directory version of the service at `server` (what its import compares an export's
// with); none, with a warning, when the service gives none (a service of an earlier version).
std::optional<int64_t> serviceVersion(const std::string& server) {
  auto client = shell::operatorClient(server);
  if (!client) return std::nullopt;
  const auto reply = client->call("GET", "/v1/import");
  auto parsed = platform::json::parse(reply.body);
  const Value* version = parsed.ok() ? parsed.value().find("version") : nullptr;
  const auto writes = version ? version->exactInt64() : std::nullopt;
  if (reply.status == 200 && writes && *writes >= 0) return writes;
  std::fprintf(stderr,
               "wrenfold: the service gives no directory version (%s); the export carries none, so its import "
               "cannot tell changes made meanwhile\n",
               platform::quoted(reply.status == 200 ? "the answer holds none" : reply.errorMessage()).c_str());
  return std::nullopt;
}

int exportFromService(const std::string& server, const std::optional<std::string>& file) {
  const std::string source = "the directory of " + platform::quoted(server);
  // The version before the tree: the export is never older than the version it records.
  const auto version = serviceVersion(server);
  const auto read = shell::readAsOperator(server, "/.json", source);
  if (!read) return 1;
  Value tree = read->node;
  if (version) {
    tree = wrenfold::withVersion(std::move(tree), {wrenfold::DirectoryVersion::Source::service, *version});
  }
  const int status = writeExport(file, tree, source);
  warnOfLeftOut(read->leftOut);
  return status;
}

int exportTree(const shell::ParsedArguments& args) {
  const auto server = args.last("--server");
  if (args.operands.size() > 1) {
    std::fprintf(stderr, "usage: wrenfold export [--server URL] [FILE]\n");
    return 2;
  }
  const std::optional<std::string> file = args.operands.empty() ? std::nullopt : std::optional(args.operands[0]);
  if (server) return exportFromService(*server, file);
  services::StoreError error;
  auto store = shell::openStoreForReading(&error);
  if (!store) return error ? shell::reportStoreFault(error) : 1;
  const auto tree = wrenfold::exportDirectory(*store, &error);
  if (!tree) return shell::reportStoreFault(error);
  return writeExport(file, *tree, platform::quoted(store->file().string()));
}

// An import file that may be imported: its bytes and what they hold.
struct ImportFile {
  std::string text;
  Value directory;
};

// `path` read and checked as every import checks it; none, with the reasons printed, when it
// cannot be imported. Only a regular file of at most kMostImportBytes is read.
std::optional<ImportFile> readImportFile(const std::string& path) {
  auto text = shell::readRegularFile(path, wrenfold::kMostImportBytes);
  if (!text.ok()) {
    std::fprintf(stderr, "wrenfold: cannot read %s: %s; nothing changed\n", platform::quoted(path).c_str(),
                 platform::escaped(text.error()).c_str());
    return std::nullopt;
  }
  auto parsed = platform::json::parse(text.value());
  if (!parsed.ok()) {
    std::fprintf(stderr, "wrenfold: %s is not JSON (%s); nothing changed\n", platform::quoted(path).c_str(),
                 platform::escaped(parsed.error()).c_str());
    return std::nullopt;
  }
  const auto problems = wrenfold::directoryImportProblems(parsed.value());
  if (!problems.empty()) {
    std::fprintf(stderr, "wrenfold: %s cannot be imported; nothing changed:\n", platform::quoted(path).c_str());
    for (const std::string& problem : problems) std::fprintf(stderr, "  %s\n", platform::escaped(problem).c_str());
    return std::nullopt;
  }
  return ImportFile{std::move(text).value(), std::move(parsed.value())};
}

void printImported(const Value& directory) {
  auto count = [&](const char* node) {
    const Value* value = directory.find(node);
    const auto* object = value ? value->asObject() : nullptr;
    return object ? object->size() : size_t{0};
  };
  std::printf("Imported %zu categories, %zu channels and %zu sticker packs; requests and orders were left as they were.\n",
              count("categories"), count("channels"), count("stickers"));
}

// The refusal of an import over a directory changed since the export: what the service's
// 409 answer names ({"approvedSince": [KEY…], "approvedSinceCount": N, "otherChangedChannels": N}).
std::optional<std::string> serviceDrift(const service::client::Reply& reply) {
  auto parsed = platform::json::parse(reply.body);
  if (reply.status != 409 || !parsed.ok()) return std::nullopt;
  const Value& answer = parsed.value();
  const Value* named = answer.find("approvedSince");
  const auto count = answer.find("approvedSinceCount") ? answer.find("approvedSinceCount")->exactInt64() : std::nullopt;
  const auto others = answer.find("otherChangedChannels") ? answer.find("otherChangedChannels")->exactInt64() : std::nullopt;
  if (!named || !named->asArray() || !count || !others) return std::nullopt;
  wrenfold::DirectoryDrift drift;
  for (const Value& key : *named->asArray()) {
    if (const std::string* text = key.asString()) drift.approvedSince.push_back(*text);
  }
  // Keys the answer did not name stand as a count.
  for (int64_t i = static_cast<int64_t>(drift.approvedSince.size()); i < *count; ++i) drift.approvedSince.emplace_back();
  drift.otherChangedChannels = static_cast<size_t>(std::max<int64_t>(0, *others));
  return wrenfold::describeDrift(drift);
}

int importToService(const std::string& server, const ImportFile& file, bool force) {
  auto client = shell::operatorClient(server);
  if (!client) return 1;
  // The service checks the file again and imports it in one transaction: a refusal changed
  // nothing, while a lost answer leaves it unknown whether the import was made.
  const auto reply = client->call("POST", force ? "/v1/import?force=true" : "/v1/import", file.text);
  if (reply.status == 200) {
    printImported(file.directory);
    return 0;
  }
  if (auto drift = serviceDrift(reply)) {
    std::fprintf(stderr,
                 "wrenfold: the directory of %s changed since the file was exported: %s; nothing changed. Export "
                 "again and make the changes there, or import with --force\n",
                 platform::quoted(server).c_str(), drift->c_str());
    return 1;
  }
  const bool refused = reply.status >= 400 && reply.status < 500;
  std::fprintf(stderr, "wrenfold: the service did not import the directory: %s%s\n",
               platform::quoted(reply.errorMessage()).c_str(),
               refused ? "; nothing changed" : " (it may not have been made; export to see)");
  return 1;
}

int importIntoStore(const std::string& path, const ImportFile& file, const wrenfold::ImportOptions& options) {
  auto opened = shell::bootstrapServices();
  if (!opened) return 1;
  const auto imported = wrenfold::importDirectory(*opened->store, file.directory, options);
  if (!imported.ok()) {
    const wrenfold::ImportRefusal& refusal = imported.failure();
    switch (refusal.kind) {
      case wrenfold::ImportRefusal::Kind::changedSince:
      case wrenfold::ImportRefusal::Kind::damaged:
        // The refusal's own words: its texts from the store are quoted already.
        std::fprintf(stderr, "wrenfold: %s was not imported; nothing changed: %s\n", platform::quoted(path).c_str(),
                     refusal.message.c_str());
        return 1;
      case wrenfold::ImportRefusal::Kind::store:
        if (!refusal.storeError.needsRestore()) std::fprintf(stderr, "wrenfold: nothing changed\n");
        return shell::reportStoreFault(refusal.storeError);
    }
    return 1;
  }
  const auto& discarded = imported.value().discarded;
  if (!discarded.empty()) {
    std::printf("Discarded %zu damaged entries:\n", discarded.size());
    for (const auto& entry : discarded)
      std::printf("  %s: %s\n", platform::quoted(entry.path).c_str(), entry.problem.c_str());
  }
  printImported(file.directory);
  return 0;
}

int importDirectory(const shell::ParsedArguments& args) {
  const auto server = args.last("--server");
  wrenfold::ImportOptions options;
  options.force = args.has("--force");
  options.discardDamaged = args.has("--discard-damaged");
  if (args.operands.size() != 1) {
    std::fprintf(stderr, "usage: wrenfold import [--server URL] [--force] [--discard-damaged] FILE\n");
    return 2;
  }
  if (server && options.discardDamaged) {
    std::fprintf(stderr,
                 "wrenfold: --discard-damaged is for the embedded store; a service's import replaces the "
                 "entries it cannot read (export names them)\n");
    return 2;
  }
  const std::string& path = args.operands[0];
  const auto file = readImportFile(path);
  if (!file) return 1;
  if (server) return importToService(*server, *file, options.force);
  return importIntoStore(path, *file, options);
}

const shell::OptionSyntax kServer{"--server", "URL", "work on the directory service at URL as its operator"};

const shell::CommandRegistration kExport({"export",
                                          "export [--server URL] [FILE]",
                                          "write the whole tree as JSON (to standard output without FILE)",
                                          exportTree,
                                          {.options = {kServer},
                                           .operands = {{"FILE", "the file to write (replaced as a whole when it exists)"}},
                                           .exits = {{0, "the tree is written"},
                                                     {1, "the tree cannot be read or FILE cannot be written"}}}});
const shell::CommandRegistration kImport(
    {"import",
     "import [--server URL] [--force] [--discard-damaged] FILE",
     "replace categories, channels and sticker packs from a JSON file",
     importDirectory,
     {.options = {kServer,
                  {"--force", "", "import even when the directory changed since FILE was exported"},
                  {"--discard-damaged", "", "drop the stored entries that cannot be read (the embedded store only)"}},
      .operands = {{"FILE", "a directory as `wrenfold export` writes it"}},
      .exits = {{0, "the directory is imported"},
                {1, "not imported (or, against a service, not known to be); the reason is on standard error"}}}});

}  // namespace
