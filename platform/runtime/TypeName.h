#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace platform {

// The readable name of a type ("wrenfold::CategoryCell"), for messages about program faults.
inline std::string typeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                       &std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(type.name());
}

template <typename T>
std::string typeName() {
  return typeName(typeid(T));
}

}  // namespace platform
