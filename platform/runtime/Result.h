#pragma once

#include <concepts>
#include <string>
#include <utility>
#include <variant>

#include "platform/runtime/Fatal.h"

namespace platform {

// What went wrong, in the few kinds a caller chooses its answer by. A new kind is added here
// and nowhere else: callers switch over all of them without a `default:`, so the build shows
// every place that must answer it.
enum class ErrorKind {
  NotFound,     // what was asked for does not exist (a file, a record, a listed name)
  Refused,      // it exists, but the request conflicts with its state or is not allowed
  Invalid,      // the input is malformed or out of range; asking again the same way fails again
  Unavailable,  // reading, writing or reaching something failed; asking again later may work
};

// Why an operation failed: its kind, and a message in words fit for a log line or, where the
// operation says so, for the person who asked.
struct Error {
  ErrorKind kind = ErrorKind::Unavailable;
  std::string message;
};

// Ends a switch over every ErrorKind: a value outside the enumeration is a fault of the program.
[[noreturn]] inline void unknownErrorKind(ErrorKind kind) {
  fatalError("an error of no known kind: " + std::to_string(static_cast<int>(kind)));
}

inline Error notFound(std::string message) { return {ErrorKind::NotFound, std::move(message)}; }
inline Error refused(std::string message) { return {ErrorKind::Refused, std::move(message)}; }
inline Error invalid(std::string message) { return {ErrorKind::Invalid, std::move(message)}; }
inline Error unavailable(std::string message) { return {ErrorKind::Unavailable, std::move(message)}; }

namespace detail {
template <typename E>
const std::string& failureMessage(const E& failure) {
  if constexpr (requires { { failure.message } -> std::convertible_to<const std::string&>; }) {
    return failure.message;
  } else {
    static const std::string none = "a failure without a message";
    return none;
  }
}
}  // namespace detail

// A value, or why there is none. The failure is an Error, or a failure type of the operation's
// own that says more (a read's HTTP status, a page's broken limit), with a `message` in words
// fit for a log line. Callers test ok() before they read; reading value() of a failure, or
// failure() of a success, is a fault of the program and stops the process in every build.
template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& {
    checkValue();
    return std::get<0>(state_);
  }
  T& value() & {
    checkValue();
    return std::get<0>(state_);
  }
  T&& value() && {
    checkValue();
    return std::get<0>(std::move(state_));
  }
  // The value, or `fallback` for a failure.
  T valueOr(T fallback) const& { return ok() ? std::get<0>(state_) : std::move(fallback); }
  T valueOr(T fallback) && { return ok() ? std::get<0>(std::move(state_)) : std::move(fallback); }
  const E& failure() const {
    if (ok()) fatalError("failure() of a successful result");
    return std::get<1>(state_);
  }
  // The failure's kind, for results whose failure is an Error.
  ErrorKind kind() const
    requires std::same_as<E, Error>
  {
    return failure().kind;
  }
  // The failure's message; empty text for a success.
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : detail::failureMessage(std::get<1>(state_));
  }

 private:
  void checkValue() const {
    if (!ok()) fatalError("value() of a failed result: " + detail::failureMessage(std::get<1>(state_)));
  }

  std::variant<T, E> state_;
};

// Success with nothing to give, or why not. A default-made Result<void> is a success.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E failure) : failure_(std::move(failure)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  const E& failure() const {
    if (ok()) fatalError("failure() of a successful result");
    return failure_;
  }
  ErrorKind kind() const
    requires std::same_as<E, Error>
  {
    return failure().kind;
  }
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : detail::failureMessage(failure_);
  }

 private:
  E failure_{};
  bool failed_ = false;
};

}  // namespace platform
