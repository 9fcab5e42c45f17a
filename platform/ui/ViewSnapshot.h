#pragma once

#include <string>

#include "platform/json/JsonValue.h"

namespace platform::ui {

class View;

// The state of a view tree as JSON, after a layout pass: each view's describe() members
// plus "subviews" (in drawing order), and for a screen's root view "screen" (the screen's
// kind and class-independent title). Hidden views are included with "hidden": true.
json::Value snapshotTree(View& root);

// A one-line rendering for tests: each visible view as kind, "#identifier" when it has one,
// its text / title / image / on state in brackets, then its visible children in braces,
// e.g. `view{label#titleLabel["Home"] button#addButton["Add"]}`. Hidden subtrees are left out.
std::string compactDescription(View& root);

}  // namespace platform::ui
