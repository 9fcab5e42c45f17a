/*
 * Rebuilds a JSON tree from an older line-based store log. readTreeLog walks the file one line at
 * a time. payloadOf checks each line's length prefix and checksum and returns the JSON payload.
 * apply parses that payload and folds the change into one root value through withNodeSet, using
 * pathFrom to read its segments. The root starts null, and each record builds on what the records
 * before it left.
 */
#include "platform/services/database/TreeLogReader.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/runtime/ReadFile.h"
#include "platform/services/database/TreeValues.h"

namespace platform::services {
namespace {

using json::Object;
using json::Value;

// Table-driven CRC: the 256-entry table is built once, on the first call, and each byte then costs
// one lookup. The register starts as all ones and is inverted at the end.
uint32_t crc32(std::string_view data) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The payload of the record at the start of `line` (which ends before its line break), or
// none when the record is damaged.
std::optional<std::string_view> payloadOf(std::string_view line) {
  const size_t space = line.find(' ');
  // The length field must be 1 to 20 characters, and the line must leave room for a space, eight
  // hex digits and a second space. With a length of 5, the first space sits at 1, the checksum
  // fills bytes 2 to 9, byte 10 must be a space and the payload starts at 11.
  if (space == std::string_view::npos || space == 0 || space > 20 || line.size() < space + 10) return std::nullopt;
  size_t length = 0;
  auto parsed = std::from_chars(line.data(), line.data() + space, length);
  // The digits must fill the whole field up to the space, so trailing characters such as "5x" are
  // refused.
  if (parsed.ec != std::errc() || parsed.ptr != line.data() + space) return std::nullopt;
  uint32_t crc = 0;
  parsed = std::from_chars(line.data() + space + 1, line.data() + space + 9, crc, 16);
  // Exactly eight hex digits must be read. Fewer leave the parse pointer short of the second
  // space, and the record is refused.
  if (parsed.ec != std::errc() || parsed.ptr != line.data() + space + 9 || line[space + 9] != ' ') return std::nullopt;
  const std::string_view payload = line.substr(space + 10);
  // Both the declared length and the checksum must match the rest of the line.
  if (payload.size() != length || crc32(payload) != crc) return std::nullopt;
  return payload;
}

// Appends segments to `path` without clearing it. A missing field, a value that is not an array,
// or any item that is not a string makes the record invalid. An empty array names the root.
bool pathFrom(const Value* items, std::vector<std::string>& path) {
  const json::Array* array = items ? items->asArray() : nullptr;
  if (!array) return false;
  for (const Value& item : *array) {
    if (!item.asString()) return false;
    path.push_back(*item.asString());
  }
  return true;
}

// Applies one record's change ("s": set a node, "u": update a node's children, "m": several
// node sets at once).
bool apply(Value& root, std::string_view payload) {
  auto parsed = json::parse(payload);
  if (!parsed.ok()) return false;
  const Value& record = parsed.value();
  const std::string* op = record.findString("op");
  if (!op) return false;
  // The changes of an "m" record are applied one after another to the same root, so a later change
  // sees the earlier ones. One bad change stops the record, and the caller then refuses the whole
  // log.
  if (*op == "m") {
    const Value* changes = record.find("changes");
    if (!changes || !changes->asArray()) return false;
    for (const Value& change : *changes->asArray()) {
      std::vector<std::string> path;
      const Value* value = change.find("value");
      if (!pathFrom(change.find("path"), path) || !value) return false;
      root = withNodeSet(root, path, storedForm(*value));
    }
    return true;
  }
  std::vector<std::string> path;
  if (!pathFrom(record.find("path"), path)) return false;
  const Value* value = record.find("value");
  if (*op == "s") {
    // An "s" record without a value sets the node to null.
    root = withNodeSet(root, path, value ? storedForm(*value) : Value());
    return true;
  }
  // Each member of a "u" value is set at the path plus its key, so the node's other children stay
  // as they were. The key is popped afterwards so that the next member starts from the same path.
  if (*op != "u" || !value || !value->asObject()) return false;
  for (const auto& [key, member] : *value->asObject()) {
    path.push_back(key);
    root = withNodeSet(root, path, storedForm(member));
    path.pop_back();
  }
  return true;
}

}  // namespace

Result<Value> readTreeLog(const std::filesystem::path& file) {
  const auto read = readFile(file);
  if (!read.ok()) return unavailable("cannot read the store log " + file.string());
  const std::string& bytes = read.value();
  std::string_view rest = bytes;
  Value root;
  size_t number = 0;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    // JSON text never holds a raw line break, so a record without one was cut short.
    if (end == std::string_view::npos) break;
    // Records are counted from 1, and this count is the number the error message names.
    ++number;
    const auto payload = payloadOf(rest.substr(0, end));
    if (!payload || !apply(root, *payload)) {
      return invalid("the store log " + file.string() + " is damaged at record " + std::to_string(number) + " (byte " +
                     std::to_string(bytes.size() - rest.size()) + "); it was not taken over");
    }
    rest.remove_prefix(end + 1);
  }
  return root;
}

}  // namespace platform::services
