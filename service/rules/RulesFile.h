#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "service/rules/RuleExpression.h"

namespace service::rules {

// The rules of one location of the tree: a named child ("channels") or a wildcard ("$id").
struct RuleNode {
  std::optional<RuleExpression> read;
  std::optional<RuleExpression> write;
  std::optional<RuleExpression> validate;
  std::vector<std::string> indexOn;
  std::map<std::string, RuleNode> children;  // named children
  std::string wildcardName;                  // "$id"; empty when there is no wildcard
  std::unique_ptr<RuleNode> wildcard;

  // The rules of the child `key`: the named one, else the wildcard; null when neither.
  const RuleNode* childFor(const std::string& key) const;
};

// The largest rules file loaded, as the hosted database bounds its own.
inline constexpr size_t kMaxRulesFileBytes = 256 * 1024;

// A rules file in the hosted database's rule language ({"rules": {…}}), as this service
// enforces it. Immutable once loaded; any thread may read it.
class RulesFile {
 public:
  // Loads `text`, parsing every rule and compiling every pattern once. Fails as Invalid, with
  // the place and the reason, when it is not such a file, is over kMaxRulesFileBytes or nests
  // too deeply, or uses what this service does not evaluate: an expression beyond
  // RuleExpression's part of the language, a key such as ".value", or an index (.indexOn)
  // anywhere but on a node directly below the root (only those are indexed).
  static platform::Result<RulesFile> parse(const std::string& text);

  const RuleNode& root() const { return *root_; }
  // The fields indexed on each named node directly below the root: {"channels", {"username",
  // …}}. (A wildcard's index is honoured by queries but backed by no index of its own.)
  std::vector<std::pair<std::string, std::vector<std::string>>> indexes() const;

 private:
  std::shared_ptr<const RuleNode> root_;
};

}  // namespace service::rules
