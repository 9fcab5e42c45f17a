/*
 * Implements the JSON value model. Object keeps its members in insertion order in a vector and
 * finds keys by linear scan. Value holds one alternative of a variant, with arrays and objects
 * behind shared pointers to const, so a copy of a Value shares them. Accessors return null or
 * nullopt when the kind does not match. Equality compares numbers by value across integer and
 * double kinds, and compares objects regardless of member order.
 */
#include "platform/json/JsonValue.h"

#include <cmath>

namespace platform::json {

// Goes through set, so a repeated key in the list keeps its first position with the last value.
Object::Object(std::initializer_list<Member> members) {
  for (const auto& [key, value] : members) set(key, value);
}

const Value* Object::find(std::string_view key) const {
  for (const auto& member : members_) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

const std::string* Object::findString(std::string_view key) const {
  const Value* value = find(key);
  return value ? value->asString() : nullptr;
}

bool Object::isTrue(std::string_view key) const {
  const Value* value = find(key);
  return value && value->asBool().value_or(false);
}

// Linear in the member count; the position of an existing key is kept, only its value changes.
void Object::set(std::string key, Value value) {
  for (auto& member : members_) {
    if (member.first == key) {
      member.second = std::move(value);
      return;
    }
  }
  members_.emplace_back(std::move(key), std::move(value));
}

bool Object::erase(std::string_view key) {
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    if (it->first == key) {
      members_.erase(it);
      return true;
    }
  }
  return false;
}

// No check for an existing key; callers must already know the key is absent, or find will return
// only the first match.
void Object::appendUnique(std::string key, Value value) { members_.emplace_back(std::move(key), std::move(value)); }

// Order-insensitive: with equal sizes and unique keys, each key found in the other object with an
// equal value means both hold the same members.
bool Object::operator==(const Object& other) const {
  if (size() != other.size()) return false;
  for (const auto& [key, value] : members_) {
    const Value* theirs = other.find(key);
    if (!theirs || !(*theirs == value)) return false;
  }
  return true;
}

Value Value::boolean(bool b) {
  Value v;
  v.data_ = b;
  return v;
}

Value Value::integer(int64_t i) {
  Value v;
  v.data_ = i;
  return v;
}

Value Value::unsignedInteger(uint64_t u) {
  // Values up to INT64_MAX fold into the int64 alternative, so one value has one stored form;
  // uint64 is kept only above it.
  if (u <= static_cast<uint64_t>(INT64_MAX)) return integer(static_cast<int64_t>(u));
  Value v;
  v.data_ = u;
  return v;
}

Value Value::number(double d) {
  Value v;
  v.data_ = d;
  return v;
}

Value Value::string(std::string s) {
  Value v;
  v.data_ = std::move(s);
  return v;
}

Value Value::array(Array items) {
  Value v;
  v.data_ = std::make_shared<const Array>(std::move(items));
  return v;
}

Value Value::object(Object members) {
  Value v;
  v.data_ = std::make_shared<const Object>(std::move(members));
  return v;
}

std::optional<bool> Value::asBool() const {
  if (auto* b = std::get_if<bool>(&data_)) return *b;
  return std::nullopt;
}

const std::string* Value::asString() const { return std::get_if<std::string>(&data_); }

const Array* Value::asArray() const {
  auto* a = std::get_if<std::shared_ptr<const Array>>(&data_);
  return a ? a->get() : nullptr;
}

const Object* Value::asObject() const {
  auto* o = std::get_if<std::shared_ptr<const Object>>(&data_);
  return o ? o->get() : nullptr;
}

std::optional<double> Value::exactDouble() const {
  if (auto* d = std::get_if<double>(&data_)) return *d;
  // A conversion that rounds fails the round-trip check. For example, 2^53+1 becomes 2^53 as a
  // double, converts back to a different integer, and gives nullopt.
  if (auto* i = std::get_if<int64_t>(&data_)) {
    const double d = static_cast<double>(*i);
    // 2^63 is the first double outside the signed range; anything below converts back.
    if (d >= 9223372036854775808.0 || static_cast<int64_t>(d) != *i) return std::nullopt;
    return d;
  }
  if (auto* u = std::get_if<uint64_t>(&data_)) {
    const double d = static_cast<double>(*u);
    // UINT64_MAX rounds to 2^64 and is rejected the same way before converting back.
    if (d >= 18446744073709551616.0 || static_cast<uint64_t>(d) != *u) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

// uint64 values give nullopt because unsignedInteger stores them only above INT64_MAX.
std::optional<int64_t> Value::exactInt64() const {
  if (auto* i = std::get_if<int64_t>(&data_)) return *i;
  if (auto* p = std::get_if<double>(&data_)) {
    const double d = *p;
    // Infinities, NaN and values with a fractional part such as 2.5 have no exact int64.
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    // The range is [-2^63, 2^63); both bounds are exact doubles, so the cast below stays in range.
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

std::optional<uint64_t> Value::largeUnsigned() const {
  if (auto* u = std::get_if<uint64_t>(&data_)) return *u;
  return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
  const Object* o = asObject();
  return o ? o->find(key) : nullptr;
}

const std::string* Value::findString(std::string_view key) const {
  const Object* o = asObject();
  return o ? o->findString(key) : nullptr;
}

bool Value::isTrue(std::string_view key) const {
  const Object* o = asObject();
  return o && o->isTrue(key);
}

bool Value::operator==(const Value& other) const {
  if (isNumber() && other.isNumber()) {
    // Once a double is involved, both sides are compared as exact doubles, so integer 3 equals
    // 3.0. An int64 that no double holds exactly equals nothing.
    if (kind() == Kind::Double || other.kind() == Kind::Double) {
      const auto a = exactDouble();
      const auto b = other.exactDouble();
      return a && b && *a == *b;
    }
    // Both are integer kinds here; with uint64 kept only above INT64_MAX, differing alternatives
    // also mean differing values.
    return data_ == other.data_;
  }
  if (kind() != other.kind()) return false;
  switch (kind()) {
    case Kind::Array: {
      const Array* a = asArray();
      const Array* b = other.asArray();
      // Pointer identity is checked first, so shared copies compare equal without a deep walk.
      return a == b || *a == *b;
    }
    case Kind::Object: {
      const Object* a = asObject();
      const Object* b = other.asObject();
      return a == b || *a == *b;
    }
    default:
      return data_ == other.data_;
  }
}

}  // namespace platform::json
