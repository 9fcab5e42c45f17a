#pragma once

// A made-up directory for the benchmarks: ten categories and as many channels as asked, each
// channel with five terms, a category and an order drawn from `random`, so that two benchmarks
// seeding it alike measure the same directory.
#include <functional>
#include <random>
#include <string>

#include "platform/json/JsonValue.h"

namespace benchsupport {

inline platform::json::Object madeCategories() {
  using platform::json::Object;
  using platform::json::Value;
  Object categories;
  for (int i = 0; i < 10; ++i) {
    categories.appendUnique("cat" + std::to_string(i),
                            Value::object(Object{{"title", Value::string("Category " + std::to_string(i))},
                                                 {"subtitle", Value::string("Channels about topic " + std::to_string(i))},
                                                 {"icon", Value::string("https://example.org/icons/" + std::to_string(i) + ".png")},
                                                 {"timestamp", Value::number(1700000000.5 + i)},
                                                 {"order", Value::integer(i)}}));
  }
  return categories;
}

// `count` channel entries, the i-th under the key `keyOf(i)`.
inline platform::json::Object madeChannels(int count, std::mt19937& random, const std::function<std::string(int)>& keyOf) {
  using platform::json::Array;
  using platform::json::Object;
  using platform::json::Value;
  Object channels;
  channels.reserve(count);
  for (int i = 0; i < count; ++i) {
    const std::string username = "channel_" + std::to_string(i);
    Array terms;
    for (int t = 0; t < 5; ++t) terms.push_back(Value::string("Term" + std::to_string(random() % 5000)));
    channels.appendUnique(keyOf(i),
                          Value::object(Object{{"username", Value::string(username)},
                                               {"categoryId", Value::string("cat" + std::to_string(random() % 10))},
                                               {"origin", Value::string("admin")},
                                               {"shareLink", Value::string("https://t.me/" + username)},
                                               {"terms", Value::array(std::move(terms))},
                                               {"timestamp", Value::number(1700000000.25 + i)},
                                               {"order", Value::integer(static_cast<int64_t>(random() % 1000000))}}));
  }
  return channels;
}

}  // namespace benchsupport
