#include "shell/EntryProblems.h"

#include <span>
#include <string_view>
#include <vector>

#include "app/Models/ChannelRequest.h"
#include "app/Models/EntryFields.h"
#include "app/Models/StickerOrder.h"

namespace shell {

namespace {

using platform::json::Object;
using platform::json::Value;

enum class FieldKind { text, number, wholeNumber, texts, boolean, channel };

struct Field {
  std::string_view name;
  FieldKind kind;
  std::string_view oneOf = {};  // the texts a text field may hold, for the message; empty: any
};

constexpr Field kChannelFields[] = {
    {"username", FieldKind::text},     {"categoryId", FieldKind::text}, {"origin", FieldKind::text},
    {"shareLink", FieldKind::text},    {"terms", FieldKind::texts},     {"timestamp", FieldKind::number},
    {"order", FieldKind::wholeNumber},
};

constexpr Field kRequestFields[] = {
    {"device", FieldKind::text},
    {"timestamp", FieldKind::number},
    {"status", FieldKind::text, "pending, approved, rejected"},
    {"channel", FieldKind::channel},
};

constexpr Field kOrderFields[] = {
    {"package", FieldKind::text, "personal, business"},
    {"stickerName", FieldKind::text},
    {"telegramUsername", FieldKind::text},
    {"description", FieldKind::text},
    {"photoUpload", FieldKind::boolean},
    {"device", FieldKind::text},
    {"timestamp", FieldKind::number},
    {"status", FieldKind::text},
};

const char* kindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::text: return "a text";
    case FieldKind::number: return "a number";
    case FieldKind::wholeNumber: return "a whole number";
    case FieldKind::texts: return "a list of texts";
    case FieldKind::boolean: return "true or false";
    case FieldKind::channel: return "an object";
  }
  return "a value";
}

bool hasKind(const Object& object, const Field& field) {
  switch (field.kind) {
    case FieldKind::text: return wrenfold::entry::text(object, field.name).has_value();
    case FieldKind::number: return wrenfold::entry::number(object, field.name).has_value();
    case FieldKind::wholeNumber: return wrenfold::entry::integer(object, field.name).has_value();
    case FieldKind::texts: return wrenfold::entry::texts(object, field.name).has_value();
    case FieldKind::boolean: {
      const Value* value = object.find(field.name);
      return value && value->asBool().has_value();
    }
    case FieldKind::channel: {
      const Value* value = object.find(field.name);
      return value && value->asObject();
    }
  }
  return false;
}

bool isOneOf(std::string_view text, std::string_view choices) {
  while (!choices.empty()) {
    const size_t comma = choices.find(", ");
    if (choices.substr(0, comma) == text) return true;
    choices = comma == std::string_view::npos ? std::string_view() : choices.substr(comma + 2);
  }
  return false;
}

void addProblems(const Value& entry, std::span<const Field> fields, const std::string& prefix,
                 std::vector<std::string>& problems) {
  const Object* object = entry.asObject();
  if (!object) {
    problems.push_back(prefix.empty() ? "not an object" : prefix.substr(0, prefix.size() - 1) + " is not an object");
    return;
  }
  for (const Field& field : fields) {
    const std::string name = prefix + std::string(field.name);
    if (!object->find(field.name)) {
      problems.push_back(name + " is missing");
    } else if (!hasKind(*object, field)) {
      problems.push_back(name + " is not " + kindName(field.kind));
    } else if (!field.oneOf.empty() && !isOneOf(*object->findString(field.name), field.oneOf)) {
      problems.push_back(name + " is not one of " + std::string(field.oneOf));
    } else if (field.kind == FieldKind::channel) {
      addProblems(*object->find(field.name), kChannelFields, name + ".", problems);
    }
  }
}

std::string joined(const std::vector<std::string>& problems, const char* otherwise) {
  if (problems.empty()) return otherwise;
  std::string text;
  for (const std::string& problem : problems) text += (text.empty() ? "" : "; ") + problem;
  return text;
}

}  // namespace

std::optional<std::string> requestProblem(const std::string& key, const Value& entry) {
  if (wrenfold::requestFromEntry(key, entry)) return std::nullopt;
  std::vector<std::string> problems;
  addProblems(entry, kRequestFields, "", problems);
  return joined(problems, "not a channel request");
}

std::optional<std::string> stickerOrderProblem(const Value& entry) {
  if (wrenfold::stickerOrderFromEntry(entry)) return std::nullopt;
  std::vector<std::string> problems;
  addProblems(entry, kOrderFields, "", problems);
  return joined(problems, "not a sticker order");
}

}  // namespace shell
