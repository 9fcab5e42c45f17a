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

// A value or the reason there is none: a Failure, or a failure type of the operation's own
// that says more (its `message` in words fit for a log line). Reading value() of a failed
// result, or failure() of a successful one, is a programmer error and stops the process.
template <typename T, typename E = Failure>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(E failure) : state_(std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& {
    if (!ok()) fatalError("value() of a failed result: " + describeFailure());
    return std::get<0>(state_);
  }
  T& value() & {
    if (!ok()) fatalError("value() of a failed result: " + describeFailure());
    return std::get<0>(state_);
  }
  T&& value() && {
    if (!ok()) fatalError("value() of a failed result: " + describeFailure());
    return std::get<0>(std::move(state_));
  }
  const E& failure() const {
    if (ok()) fatalError("failure() of a successful result");
    return std::get<1>(state_);
  }
  // The failure's message; empty text for a success.
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : std::get<1>(state_).message;
  }

 private:
  std::string describeFailure() const {
    if constexpr (requires(const E& failure) { std::string(failure.message); }) {
      return std::get<1>(state_).message;
    } else {
      return "a failure without a message";
    }
  }

  std::variant<T, E> state_;
};

}  // namespace platform::web
