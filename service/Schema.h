#pragma once

#include <span>

#include "service/pg/Migrations.h"

namespace service {

// The directory service's schema, step by step. A step once released is never edited: a
// change is a new step at the end.
std::span<const pg::Migration> schemaMigrations();

}  // namespace service
