#pragma once

#include <string>
#include <utility>
#include <variant>

#include "platform/runtime/Fatal.h"

namespace platform::web {

// Why an operation of this library failed, in words fit for a log line.
struct Failure {
  std::string message;
};

// A value or the reason there is none. Reading value() of a failed result is a programmer
// error and stops the process.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& {
    if (!ok()) fatalError("value() of a failed result: " + error());
    return std::get<0>(state_);
  }
  T& value() & {
    if (!ok()) fatalError("value() of a failed result: " + error());
    return std::get<0>(state_);
  }
  T&& value() && {
    if (!ok()) fatalError("value() of a failed result: " + error());
    return std::get<0>(std::move(state_));
  }
  // The failure's message; empty text for a success.
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : std::get<1>(state_).message;
  }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace platform::web
