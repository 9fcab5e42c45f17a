#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/runtime/Fatal.h"
#include "platform/runtime/TypeName.h"

namespace platform::ui {

// `cell` as `CellClass`. A cell of another class (or none) is a fault of the layout or of the
// registration: the process stops with a message that starts with `where` (the caller's source
// location; may be empty) and names the identifier and both classes.
template <typename CellClass, typename Cell>
std::shared_ptr<CellClass> cellAs(std::shared_ptr<Cell> cell, const std::string& identifier, std::string_view where) {
  if (auto typed = std::dynamic_pointer_cast<CellClass>(cell)) return typed;
  std::string message = where.empty() ? std::string("The cell \"") : std::string(where) + ": the cell \"";
  message += identifier + "\" is " + (cell ? "a " + typeName(typeid(*cell)) : std::string("no cell")) + ", not a " +
             typeName<CellClass>();

  fatalError(message);
}

}  // namespace platform::ui
