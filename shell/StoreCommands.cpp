// The operator's commands on the embedded store file as a whole: check, backup, restore and
// recover. Each is safe beside a running application on the same store; check and backup only
// read it (and refuse to read past a journal a killed writer left).
#include <cstdio>
#include <string>

#include "platform/runtime/QuotedText.h"
#include "platform/services/database/StoreFiles.h"
#include "platform/services/database/TreeStore.h"
#include "shell/Bootstrap.h"
#include "shell/Command.h"

namespace {

namespace services = platform::services;

// Runs the full check of `store` and prints its outcome; the exit status.
int runCheck(services::TreeStore& store) {
  services::StoreError error;
  std::vector<std::string> problems;
  if (!store.check(&problems, &error)) return shell::reportStoreFault(error);
  if (problems.empty()) {
    std::printf("%s: ok\n", platform::quoted(store.file().string()).c_str());
    return 0;
  }
  for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", platform::escaped(problem).c_str());
  return shell::reportStoreFault(
      {services::StoreError::Kind::damaged,
       store.file().string() + " fails its check (" + std::to_string(problems.size()) + " problems above)"});
}

int check(const shell::ParsedArguments& args) {
  if (!args.operands.empty()) {
    std::fprintf(stderr, "usage: wrenfold check\n");
    return 2;
  }
  services::StoreError error;
  auto store = shell::openStoreForReading(&error);
  if (!store) return error ? shell::reportStoreFault(error) : 1;
  return runCheck(*store);
}

int backup(const shell::ParsedArguments& args) {
  if (args.operands.size() != 1) {
    std::fprintf(stderr, "usage: wrenfold backup FILE\n");
    return 2;
  }
  services::StoreError error;
  auto store = shell::openStoreForReading(&error);
  if (!store) return error ? shell::reportStoreFault(error) : 1;
  const std::string& copy = args.operands[0];
  if (!store->backupTo(copy, &error)) return shell::reportStoreFault(error);
  std::printf("Backed up %s to %s.\n", platform::quoted(store->file().string()).c_str(), platform::quoted(copy).c_str());
  return 0;
}

int restore(const shell::ParsedArguments& args) {
  if (args.operands.size() != 1) {
    std::fprintf(stderr, "usage: wrenfold restore FILE\n");
    return 2;
  }
  auto file = shell::configuredStoreFile();
  if (!file) return 1;
  services::StoreError error;
  std::filesystem::path kept;
  const std::string& backup = args.operands[0];
  if (!services::TreeStore::restoreFile(*file, backup, &kept, &error)) {
    std::fprintf(stderr, "wrenfold: %s; the store was not changed\n", platform::escaped(error.message).c_str());
    return 1;
  }
  std::printf("Restored %s from %s.\n", platform::quoted(file->string()).c_str(), platform::quoted(backup).c_str());
  if (!kept.empty()) std::printf("The store it replaced is kept as %s.\n", platform::quoted(kept.string()).c_str());
  return 0;
}

// Opens the store for writing, which rolls back the journal of a write that did not finish
// (keeping copies first, with a line on standard error), then checks it.
int recover(const shell::ParsedArguments& args) {
  if (!args.operands.empty()) {
    std::fprintf(stderr, "usage: wrenfold recover\n");
    return 2;
  }
  auto file = shell::configuredStoreFile();
  if (!file) return 1;
  const bool waiting = services::storefiles::anythingAt(services::storefiles::journalOf(*file));
  services::StoreError error;
  auto store = shell::openExistingStore(&error);
  if (!store) return error ? shell::reportStoreFault(error) : 1;
  if (!waiting) std::printf("No journal waits beside %s; nothing to recover.\n", platform::quoted(file->string()).c_str());
  return runCheck(*store);
}

const shell::CommandRegistration kCheck({"check",
                                         "check",
                                         "check the whole store: its structure and every value",
                                         check,
                                         {.exits = {
                                              {0, "the store passes its check"},
                                              {1, "it fails it, or cannot be read; the reasons are on standard error"}}}});
const shell::CommandRegistration kBackup(
    {"backup",
     "backup FILE",
     "check the store and write a consistent copy to FILE",
     backup,
     {.operands = {{"FILE", "the copy to write (replaced when it exists)"}},
      .exits = {{0, "the copy is written"},
                {1, "the store cannot be read or fails its check, or FILE cannot be written"}}}});
const shell::CommandRegistration kRestore(
    {"restore",
     "restore FILE",
     "check a backup and make it the store in one step, keeping the old one",
     restore,
     {.operands = {{"FILE", "a backup that `wrenfold backup` wrote"}},
      .exits = {{0, "FILE is the store now"}, {1, "FILE cannot be read or fails its check; the store was not changed"}}}});
const shell::CommandRegistration kRecover({"recover",
                                           "recover",
                                           "roll back a write that did not finish (copies kept), then check",
                                           recover,
                                           {.exits = {{0, "the store passes its check"},
                                                      {1, "it cannot be opened or fails its check"}}}});

}  // namespace
