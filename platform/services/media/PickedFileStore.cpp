#include "platform/services/media/PickedFileStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/runtime/Paths.h"
#include "platform/runtime/Uuid.h"

namespace platform::services {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxNameBytes = 120;

bool keptInName(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
         c == '_' || c == '-' || c == '(' || c == ')';
}

// Removes a copy's folder after a failure.
void discard(const fs::path& slot) {
  std::error_code ignored;
  fs::remove_all(slot, ignored);
}

// Moves a finished temporary file to its name, so that no half-written copy is ever seen.
Result<fs::path> publish(const fs::path& temporary, const fs::path& target) {
  std::error_code failure;
  fs::rename(temporary, target, failure);
  if (failure) {
    discard(target.parent_path());
    return unavailable("cannot name the copy " + target.string());
  }
  return target;
}

}  // namespace

PickedFileStore PickedFileStore::inDataFolder() { return PickedFileStore(platform::dataSubdirectory("picked-files")); }

std::string PickedFileStore::safeFileName(std::string_view suggested) {
  const size_t slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  for (unsigned char c : suggested) name += keptInName(c) ? static_cast<char>(c) : '_';
  name.erase(0, name.find_first_not_of('.'));
  if (name.size() > kMaxNameBytes) {
    const size_t dot = name.rfind('.');
    const size_t extensionSize = dot != std::string::npos && name.size() - dot <= 16 ? name.size() - dot : 0;
    name = name.substr(0, kMaxNameBytes - extensionSize) + name.substr(name.size() - extensionSize);
  }
  return name.empty() ? "file" : name;
}

Result<fs::path> PickedFileStore::newSlot() const {
  if (folder_.empty()) return unavailable("the application has no folder for picked files");
  fs::path slot = folder_ / platform::makeUuid();
  if (::mkdir(slot.c_str(), 0700) != 0) return unavailable("cannot make " + slot.string() + ": " + std::strerror(errno));
  return slot;
}

Result<fs::path> PickedFileStore::copyIn(const fs::path& source) const {
  std::error_code failure;
  if (!fs::is_regular_file(source, failure)) return invalid(source.string() + " is not a file");
  const auto slot = newSlot();
  if (!slot.ok()) return slot;
  const fs::path temporary = slot.value() / ".copying";
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, failure);
  if (failure) {
    discard(slot.value());
    return unavailable("cannot copy " + source.string() + ": " + failure.message());
  }
  return publish(temporary, slot.value() / safeFileName(source.filename().string()));
}

Result<fs::path> PickedFileStore::store(std::string_view suggestedName, std::string_view bytes) const {
  const auto slot = newSlot();
  if (!slot.ok()) return slot;
  const fs::path temporary = slot.value() / ".writing";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      discard(slot.value());
      return unavailable("cannot write " + temporary.string());
    }
  }
  return publish(temporary, slot.value() / safeFileName(suggestedName));
}

}  // namespace platform::services
