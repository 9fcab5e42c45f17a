/*
 * Turns JSON text into the platform's Value tree through simdjson's DOM parser. parse copies the
 * text into a padded per-thread buffer, parses it, and hands the root to convert. convert recurses
 * through arrays and objects and maps each scalar kind to the matching Value factory. Objects go
 * through convertObject, where a repeated key keeps the first key's position and takes the later
 * value.
 */
#include <simdjson.h>

#include <string>
#include <unordered_set>

#include "platform/json/JsonValue.h"

namespace platform::json {
namespace {

// Objects larger than this are checked for repeated keys through a hash set.
constexpr size_t kLinearKeyCheckLimit = 16;

Value convert(simdjson::dom::element element);

// Small objects insert with set, which scans existing members, so a repeated key replaces the
// earlier value. Larger objects first look for any repeat with a hash set: with none, appendUnique
// skips the per-member scan, and with one, every member goes through set. Both paths build the
// same Object.
Value convertObject(simdjson::dom::object source) {
  Object out;
  const size_t count = source.size();
  out.reserve(count);
  if (count <= kLinearKeyCheckLimit) {
    for (auto field : source) out.set(std::string(field.key), convert(field.value));
    return Value::object(std::move(out));
  }
  std::unordered_set<std::string_view> seen;
  seen.reserve(count);
  bool repeated = false;
  // The keys are views into simdjson's document, which stays alive until this function returns.
  for (auto field : source) repeated |= !seen.insert(field.key).second;
  for (auto field : source) {
    if (repeated) {
      out.set(std::string(field.key), convert(field.value));
    } else {
      out.appendUnique(std::string(field.key), convert(field.value));
    }
  }
  return Value::object(std::move(out));
}

Value convert(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::OBJECT:
      // value_unsafe() is sound here because the switch has already matched the element's type.
      return convertObject(element.get_object().value_unsafe());
    case element_type::ARRAY: {
      Array items;
      auto source = element.get_array().value_unsafe();
      items.reserve(source.size());
      for (auto item : source) items.push_back(convert(item));
      return Value::array(std::move(items));
    }
    case element_type::STRING:
      return Value::string(std::string(element.get_string().value_unsafe()));
    case element_type::INT64:
      return Value::integer(element.get_int64().value_unsafe());
    case element_type::UINT64:
      // unsignedInteger stores values that fit in int64 as integers, so 5 parsed as UINT64 still
      // compares as an integer.
      return Value::unsignedInteger(element.get_uint64().value_unsafe());
    case element_type::DOUBLE:
      return Value::number(element.get_double().value_unsafe());
    case element_type::BOOL:
      return Value::boolean(element.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      return Value();
  }
  return Value();
}

}  // namespace

Result<Value> parse(std::string_view text) {
  // One parser and one padded copy of the text per thread: both keep their buffers between
  // documents, so that parsing many small documents allocates nothing but the values.
  thread_local simdjson::dom::parser parser;
  thread_local std::string padded;
  // The reserve leaves SIMDJSON_PADDING spare bytes after the text, so parse is told not to
  // reallocate (the false argument) and reads the buffer in place.
  padded.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  padded.assign(text);
  simdjson::dom::element root;
  const auto error = parser.parse(padded.data(), text.size(), false).get(root);
  // The message is simdjson's text for the error code, which becomes the Invalid failure's reason.
  if (error) return invalid(simdjson::error_message(error));
  return convert(root);
}

}  // namespace platform::json
