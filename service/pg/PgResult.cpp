#include "service/pg/PgResult.h"

#include <charconv>

namespace service::pg {

const PgError& PgResult::error() const {
  static const PgError none;
  return error_ ? *error_ : none;
}

std::string_view PgResult::text(int row, int column) const {
  return std::string_view(PQgetvalue(result_.get(), row, column),
                          static_cast<size_t>(PQgetlength(result_.get(), row, column)));
}

std::optional<int64_t> PgResult::integer(int row, int column) const {
  if (isNull(row, column)) return std::nullopt;
  const std::string_view digits = text(row, column);
  int64_t value = 0;
  const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (failure != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string PgResult::bytes(int row, int column) const {
  size_t length = 0;
  unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row, column)),
                                       &length);
  if (!raw) return {};
  std::string out(reinterpret_cast<const char*>(raw), length);
  PQfreemem(raw);
  return out;
}

int64_t PgResult::affectedRows() const {
  const char* count = result_ ? PQcmdTuples(result_.get()) : "";
  int64_t value = 0;
  std::from_chars(count, count + std::char_traits<char>::length(count), value);
  return value;
}

}  // namespace service::pg
