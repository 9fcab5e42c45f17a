/*
 * Reads the file's whole text with readFile, passes any read failure on unchanged, and parses the
 * text as JSON.
 */
#include "platform/json/JsonFile.h"

#include "platform/runtime/ReadFile.h"

namespace platform::json {

Result<Value> readJsonFile(const std::filesystem::path& path) {
  const Result<std::string> text = readFile(path);
  // The read's failure is returned as it is, so NotFound or Unavailable reach the caller instead
  // of a parse error.
  if (!text.ok()) return text.failure();
  return parse(text.value());
}

}  // namespace platform::json
