#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/runtime/Result.h"

namespace platform::json {


class Value;
using Array = std::vector<Value>;

// An object's members in the order they were set; a key appears at most once.
class Object {
 public:
  using Member = std::pair<std::string, Value>;

  Object() = default;
  // Later members replace earlier ones with the same key.
  Object(std::initializer_list<Member> members);

  const Value* find(std::string_view key) const;
  // The member `key` when it is a string; null otherwise.
  const std::string* findString(std::string_view key) const;
  // Whether the member `key` is true (false when missing or not a bool).
  bool isTrue(std::string_view key) const;
  // Sets `key` to `value`, replacing an existing member in place.
  void set(std::string key, Value value);
  bool erase(std::string_view key);
  // Appends without looking for an existing key; the caller knows the key is new.
  void appendUnique(std::string key, Value value);
  void reserve(size_t n);

  // Defined below Value: a member of vector<Member> may need Value complete.
  size_t size() const;
  bool empty() const;
  std::vector<Member>::const_iterator begin() const;
  std::vector<Member>::const_iterator end() const;

  bool operator==(const Object& other) const;

 private:
  std::vector<Member> members_;
};

// A JSON value as the database and the configuration files hold it. Numbers keep whether
// they were written as integers. Arrays and objects are immutable once made and shared
// between copies, so copying a Value of any size is cheap.
class Value {
 public:
  enum class Kind { Null, Bool, Int, UInt, Double, String, Array, Object };

  Value() = default;  // null
  static Value boolean(bool b);
  static Value integer(int64_t i);
  static Value unsignedInteger(uint64_t u);  // kept as Int when it fits
  static Value number(double d);
  static Value string(std::string s);
  static Value array(Array items);
  static Value object(Object members);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isNumber() const { return kind() == Kind::Int || kind() == Kind::UInt || kind() == Kind::Double; }

  std::optional<bool> asBool() const;
  const std::string* asString() const;  // null unless a string
  const Array* asArray() const;         // null unless an array
  const Object* asObject() const;       // null unless an object
  // The number as a 64-bit float when it converts exactly; none for non-numbers.
  std::optional<double> exactDouble() const;
  // The number when it is exactly an integer in the signed 64-bit range (3 and 3.0, not 3.5).
  std::optional<int64_t> exactInt64() const;
  // The number when it is an integer above the signed 64-bit range (Kind::UInt).
  std::optional<uint64_t> largeUnsigned() const;

  // The member `key` of an object; null for a missing key or a non-object.
  const Value* find(std::string_view key) const;
  // The member `key` of an object when it is a string; null otherwise.
  const std::string* findString(std::string_view key) const;
  // Whether the member `key` of an object is true (false when missing or not a bool).
  bool isTrue(std::string_view key) const;

  bool operator==(const Value& other) const;

 private:
  // Alternatives in the order of Kind.
  std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, std::shared_ptr<const Array>,
               std::shared_ptr<const Object>>
      data_;
};

inline void Object::reserve(size_t n) { members_.reserve(n); }
inline size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline std::vector<Object::Member>::const_iterator Object::begin() const { return members_.begin(); }
inline std::vector<Object::Member>::const_iterator Object::end() const { return members_.end(); }

// Parses one JSON document. Never throws; malformed text fails as Invalid, with the parser's
// reason as the message.
Result<Value> parse(std::string_view text);

// Compact JSON text. None when the value holds a number that is not finite.
std::optional<std::string> serialize(const Value& value);

}  // namespace platform::json
