#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/json/JsonValue.h"

namespace shell {

// A tree document taken apart for comparison with the next one: its members other than
// "version" and "tree", and each view on its own, its subviews named by their ids (a view's
// id is stable while it lives). Every part is kept as its JSON text.
struct FlatTree {
  std::map<std::string, std::string> members;
  int64_t root = 0;
  std::unordered_map<int64_t, std::string> views;
};

// Takes `document` (with or without "version") apart; none when it has no tree, a view
// without an id, or two views with one id (such a document can only be sent whole).
std::optional<FlatTree> flattenTree(const platform::json::Value& document);

// The changes that turn document `before` (version `base`) into `after` (version `version`),
// as the text of one message (docs/shell-protocol.md, "Changes"):
//   {"type":"changes","base":6,"version":7,"members":{…},"removedMembers":[…],
//    "views":[{…view, "subviews":[ids]…}],"removedViews":[ids],"root":1}
// `members` holds the members that changed or appeared, `views` the views that changed or
// appeared, whole; `root` is there only when the window's root view changed.
std::string changeMessage(const FlatTree& before, const FlatTree& after, uint64_t base, uint64_t version);

// Applies one change message to the whole document it was made from: the document of the
// change's version. None when the change does not apply to it (another base version, a
// subview or root that neither the change nor the document holds, a malformed change).
std::optional<platform::json::Value> applyChanges(const platform::json::Value& document,
                                                  const platform::json::Value& changes);

}  // namespace shell
