#pragma once

#include <utility>
#include <variant>

#include "platform/runtime/Fatal.h"
#include "service/pg/PgResult.h"

namespace service::pg {

// A value read from the database, or why there is none. Reading value() of a failed result
// is a programmer error and stops the process.
template <typename T>
class DbResult {
 public:
  DbResult(T value) : state_(std::move(value)) {}
  DbResult(PgError error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  const T& value() const& {
    if (!ok()) platform::fatalError("value() of a failed database result: " + error().message);
    return std::get<0>(state_);
  }
  T&& value() && {
    if (!ok()) platform::fatalError("value() of a failed database result: " + error().message);
    return std::get<0>(std::move(state_));
  }
  const PgError& error() const {
    static const PgError none;
    return ok() ? none : std::get<1>(state_);
  }

 private:
  std::variant<T, PgError> state_;
};

}  // namespace service::pg
