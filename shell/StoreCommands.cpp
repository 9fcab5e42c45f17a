// The operator's commands on the embedded store file as a whole: check, backup and restore.
// Each is safe beside a running application on the same store.
#include <cstdio>
#include <string>

#include "platform/runtime/QuotedText.h"
#include "platform/services/database/TreeStore.h"
#include "shell/Bootstrap.h"
#include "shell/Command.h"

namespace {

namespace services = platform::services;

int check(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: wrenfold check\n");
    return 2;
  }
  services::StoreError error;
  auto store = shell::openExistingStore(&error);
  if (!store) return error ? shell::reportStoreFault(error) : 1;
  std::vector<std::string> problems;
  if (!store->check(&problems, &error)) return shell::reportStoreFault(error);
  if (problems.empty()) {
    std::printf("%s: ok\n", platform::quoted(store->file().string()).c_str());
    return 0;
  }
  for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", platform::escaped(problem).c_str());
  return shell::reportStoreFault(
      {services::StoreError::Kind::damaged,
       store->file().string() + " fails its check (" + std::to_string(problems.size()) + " problems above)"});
}

int backup(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: wrenfold backup FILE\n");
    return 2;
  }
  services::StoreError error;
  auto store = shell::openExistingStore(&error);
  if (!store) return error ? shell::reportStoreFault(error) : 1;
  if (!store->backupTo(args[0], &error)) return shell::reportStoreFault(error);
  std::printf("Backed up %s to %s.\n", platform::quoted(store->file().string()).c_str(), platform::quoted(args[0]).c_str());
  return 0;
}

int restore(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: wrenfold restore FILE\n");
    return 2;
  }
  auto file = shell::configuredStoreFile();
  if (!file) return 1;
  services::StoreError error;
  if (!services::TreeStore::restoreFile(*file, args[0], &error)) {
    std::fprintf(stderr, "wrenfold: %s; the store was not changed\n", platform::escaped(error.message).c_str());
    return 1;
  }
  std::printf("Restored %s from %s.\n", platform::quoted(file->string()).c_str(), platform::quoted(args[0]).c_str());
  return 0;
}

const shell::CommandRegistration kCheck({"check", "check", "check the whole store: its structure and every value", check});
const shell::CommandRegistration kBackup({"backup", "backup FILE", "write a consistent copy of the store to FILE", backup});
const shell::CommandRegistration kRestore({"restore", "restore FILE", "check a backup and make it the store, in one step",
                                           restore});

}  // namespace
