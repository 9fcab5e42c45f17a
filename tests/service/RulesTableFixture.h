#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/service/MemoryTree.h"
#include "tests/service/RulesTestSupport.h"

// The repository's rules on a small tree, and requests and orders in the application's forms,
// for the rules tables.
namespace testsupport {

inline const char* kTree = R"({
  "categories": {"tech": {"title": "Tech"}},
  "channels": {"c1": {"username": "a", "categoryId": "tech"}},
  "stickers": {"p1": {"title": "Pack", "timestamp": 1}},
  "channelRequest": {"R1": {"device": "D1", "status": "pending", "timestamp": 5,
                            "channel": {"id": "R1", "username": "u"}}},
  "stickerOrder": {"O1": {"device": "D1", "status": "pending"}}
})";

// kRulesNowSeconds moved by `offset` seconds, as JSON.
inline std::string secondsFromNow(double offset) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", kRulesNowSeconds + offset);
  return text;
}

// A request in the application's JSON object form, under the key `key`.
inline platform::json::Value request(const std::string& key) {
  return parseJson(R"({"channel": {"id": ")" + key +
                   R"(", "categoryId": "tech", "terms": ["New", "", "Channel", "new", "Tech"], "username": "new",
      "shareLink": "https://t.me/new", "origin": "user", "timestamp": )" +
                   secondsFromNow(-1.5) + R"(, "order": 0},
      "device": "8C6E1F0A-2B3D-4E5F-9A7B-0C1D2E3F4A5B", "status": "pending", "timestamp": )" +
                   secondsFromNow(-1) + "}");
}

// A sticker order in the application's form.
inline platform::json::Value order() {
  return parseJson(R"({"package": "personal", "stickerName": "Cat", "telegramUsername": "@me", "description": "",
      "photoUpload": false, "device": "8C6E1F0A-2B3D-4E5F-9A7B-0C1D2E3F4A5B", "status": "pending", "timestamp": )" +
                   secondsFromNow(-2) + "}");
}

// `value` with the node at `path` ("a/b") set to the JSON `replacement` ("null" removes it).
inline platform::json::Value with(const platform::json::Value& value, const std::string& path,
                                  const std::string& replacement) {
  return platform::services::withNodeSet(value, platform::services::splitSlashPath(path),
                                         platform::services::storedForm(parseJson(replacement)));
}

// An object of `members`, in their order.
inline platform::json::Value object(std::initializer_list<std::pair<std::string, platform::json::Value>> members) {
  platform::json::Object out;
  for (const auto& [key, value] : members) out.set(key, value);
  return platform::json::Value::object(std::move(out));
}

inline std::string quoted(const std::string& text) { return "\"" + text + "\""; }
inline std::string repeated(size_t n, const std::string& item) {
  std::string list = "[";
  for (size_t i = 0; i < n; ++i) list += (i ? ", " : "") + item;
  return list + "]";
}

enum class Caller { nobody, device };

// The repository rules' judgement of `writes` by `caller` on kTree.

inline Judgement judgeOnTree(const std::vector<service::rules::PlannedWrite>& writes, Caller caller = Caller::device) {
  static const service::rules::RulesFile rules = repositoryRules();
  MemoryTree data(parseJson(kTree));
  return judgeWrite(rules, caller == Caller::device ? deviceAuth() : platform::json::Value(), writes, data);
}

}  // namespace testsupport
