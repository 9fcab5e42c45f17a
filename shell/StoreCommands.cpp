// The operator's commands on the embedded store as a whole: check, export, import, backup and
// restore. Each is safe beside a running application on the same store.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Network/BackendSetup.h"
#include "Network/DirectoryImport.h"
#include "platform/json/JsonValue.h"
#include "platform/services/database/TreeStore.h"
#include "shell/Bootstrap.h"
#include "shell/Command.h"

namespace {

namespace services = platform::services;
using platform::json::Value;

// The configured store, which must exist already (these commands never make one).
std::unique_ptr<services::TreeStore> openStore(services::StoreError* error) {
  auto file = shell::configuredStoreFile();
  if (!file) return nullptr;
  std::error_code ec;
  if (!std::filesystem::exists(*file, ec)) {
    *error = {services::StoreError::Kind::cannotOpen,
              "there is no store at " + file->string() + " yet (the application or `wrenfold list` makes one)"};
    return nullptr;
  }
  return services::TreeStore::openExisting(*file, error);
}

// Writes `text` to `file` through a temporary file renamed into place, so that a reader never
// sees half of it.
bool writeWhole(const std::filesystem::path& file, const std::string& text, std::string* error) {
  const std::filesystem::path temporary = file.string() + ".new-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      *error = "cannot write " + temporary.string();
      std::filesystem::remove(temporary);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    *error = "cannot write " + file.string() + ": " + ec.message();
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

int check(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: wrenfold check\n");
    return 2;
  }
  services::StoreError error;
  auto store = openStore(&error);
  if (!store) return error ? shell::reportStoreFault(error) : 1;
  std::vector<std::string> problems;
  if (!store->check(&problems, &error)) return shell::reportStoreFault(error);
  if (problems.empty()) {
    std::printf("%s: ok\n", store->file().c_str());
    return 0;
  }
  for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
  return shell::reportStoreFault({services::StoreError::Kind::damaged,
                                  store->file().string() + " fails its check (" + std::to_string(problems.size()) +
                                      " problems above)"});
}

int exportTree(const std::vector<std::string>& args) {
  if (args.size() > 1) {
    std::fprintf(stderr, "usage: wrenfold export [FILE]\n");
    return 2;
  }
  services::StoreError error;
  auto store = openStore(&error);
  if (!store) return error ? shell::reportStoreFault(error) : 1;
  const auto tree = store->read({}, &error);
  if (error) return shell::reportStoreFault(error);
  const std::string text = platform::json::serialize(tree.value_or(Value::object({}))).value_or("{}") + "\n";
  if (args.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::string failure;
  if (!writeWhole(args[0], text, &failure)) {
    std::fprintf(stderr, "wrenfold: %s\n", failure.c_str());
    return 1;
  }
  std::printf("Exported %s to %s.\n", store->file().c_str(), args[0].c_str());
  return 0;
}

int importDirectory(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: wrenfold import FILE\n");
    return 2;
  }
  std::ifstream in(args[0], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "wrenfold: cannot read %s; nothing changed\n", args[0].c_str());
    return 1;
  }
  const auto parsed = platform::json::parse(text.str());
  if (!parsed.ok()) {
    std::fprintf(stderr, "wrenfold: %s is not JSON (%s); nothing changed\n", args[0].c_str(), parsed.error().c_str());
    return 1;
  }
  const auto problems = wrenfold::directoryImportProblems(parsed.value());
  if (!problems.empty()) {
    std::fprintf(stderr, "wrenfold: %s cannot be imported; nothing changed:\n", args[0].c_str());
    for (const std::string& problem : problems) std::fprintf(stderr, "  %s\n", problem.c_str());
    return 1;
  }
  auto opened = shell::bootstrapServices();
  if (!opened) return 1;
  services::StoreError error;
  if (!wrenfold::importDirectory(*opened->store, parsed.value(), &error)) {
    if (!error.needsRestore()) std::fprintf(stderr, "wrenfold: nothing changed\n");
    return shell::reportStoreFault(error);
  }
  auto count = [&](const char* node) {
    const Value* value = parsed.value().find(node);
    const auto* object = value ? value->asObject() : nullptr;
    return object ? object->size() : size_t{0};
  };
  std::printf("Imported %zu categories, %zu channels and %zu sticker packs; requests and orders were left as they were.\n",
              count("categories"), count("channels"), count("stickers"));
  return 0;
}

int backup(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: wrenfold backup FILE\n");
    return 2;
  }
  services::StoreError error;
  auto store = openStore(&error);
  if (!store) return error ? shell::reportStoreFault(error) : 1;
  if (!store->backupTo(args[0], &error)) return shell::reportStoreFault(error);
  std::printf("Backed up %s to %s.\n", store->file().c_str(), args[0].c_str());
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
    std::fprintf(stderr, "wrenfold: %s; the store was not changed\n", error.message.c_str());
    return 1;
  }
  std::printf("Restored %s from %s.\n", file->c_str(), args[0].c_str());
  return 0;
}

const shell::CommandRegistration kCheck({"check", "check", "check the whole store: its structure and every value", check});
const shell::CommandRegistration kExport({"export", "export [FILE]", "write the whole store as JSON (to standard output without FILE)", exportTree});
const shell::CommandRegistration kImport({"import", "import FILE", "replace categories, channels and sticker packs from a JSON file", importDirectory});
const shell::CommandRegistration kBackup({"backup", "backup FILE", "write a consistent copy of the store to FILE", backup});
const shell::CommandRegistration kRestore({"restore", "restore FILE", "check a backup and make it the store, in one step", restore});

}  // namespace
