#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"

namespace platform::ui {

struct Notification {
  std::string name;
  json::Value userInfo;
};

// In-process notifications by name. Observers are called synchronously, in the order they
// were added, on the thread that posts (the main thread in this application). An
// observation lasts as long as its token: drop the token to stop observing. Main thread only.
class NotificationCenter {
 public:
  class Token {
   public:
    virtual ~Token() = default;
  };

  static NotificationCenter& shared();

  // Returns the token that keeps the observation alive.
  [[nodiscard]] std::shared_ptr<Token> addObserver(const std::string& name,
                                                   std::function<void(const Notification&)> handler);
  void post(const std::string& name, json::Value userInfo = {});
  size_t observerCount(const std::string& name) const;

 private:
  struct Observation;
  std::map<std::string, std::vector<std::weak_ptr<Observation>>> observers_;
};

}  // namespace platform::ui
