#include "service/rules/AccessCheck.h"

#include <algorithm>
#include <set>

#include "platform/services/database/TreeValues.h"

namespace service::rules {

namespace json = platform::json;

namespace {

// A rule node reached from the root, with the wildcards bound on the way.
struct Visit {
  const RuleNode* node;
  std::vector<std::string> location;
  std::map<std::string, std::string> variables;
};

// The rule nodes from the root down to `path` (as far as the rules reach), root first.
std::vector<Visit> rulesAlong(const RulesFile& rules, std::span<const std::string> path) {
  std::vector<Visit> visits{{&rules.root(), {}, {}}};
  for (const std::string& key : path) {
    const Visit& last = visits.back();
    const RuleNode* child = last.node->childFor(key);
    if (!child) break;
    Visit next{child, last.location, last.variables};
    next.location.push_back(key);
    if (child == last.node->wildcard.get()) next.variables[last.node->wildcardName] = key;
    visits.push_back(std::move(next));
  }
  return visits;
}

bool isPrefix(std::span<const std::string> prefix, std::span<const std::string> path) {
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

struct Validator {
  const json::Value& auth;
  TreeSource& data;
  TreeSource& newData;
  std::set<std::vector<std::string>> judged;

  // The node's .validate, when it has one and new data at `location` (`value`, fetched only
  // when needed: a node high in the tree may be large).
  template <typename ValueAt>
  bool holds(const RuleNode& node, const std::vector<std::string>& location,
             const std::map<std::string, std::string>& variables, const ValueAt& valueAt) {
    if (!node.validate || judged.count(location)) return true;
    if (valueAt().isNull()) return true;
    judged.insert(location);
    RuleContext context{auth, location, variables, &data, &newData, std::nullopt, std::nullopt};
    return node.validate->evaluate(context);
  }

  // The node at `location` and everything inside `value` below it.
  bool holdsWithin(const RuleNode& node, std::vector<std::string>& location,
                   std::map<std::string, std::string>& variables, const json::Value& value) {
    if (value.isNull()) return true;
    if (!holds(node, location, variables, [&] { return value; })) return false;
    const json::Object* children = value.asObject();
    if (!children) return true;
    for (const auto& [key, child] : *children) {
      const RuleNode* rules = node.childFor(key);
      if (!rules) continue;
      const bool isWildcard = rules == node.wildcard.get();
      location.push_back(key);
      if (isWildcard) variables[node.wildcardName] = key;
      const bool ok = holdsWithin(*rules, location, variables, child);
      if (isWildcard) variables.erase(node.wildcardName);
      location.pop_back();
      if (!ok) return false;
    }
    return true;
  }
};

}  // namespace

bool canRead(const RulesFile& rules, const json::Value& auth, std::span<const std::string> path, const ReadQuery& query,
             TreeSource& data) {
  for (const Visit& visit : rulesAlong(rules, path)) {
    if (!visit.node->read) continue;
    RuleContext context{auth, visit.location, visit.variables, &data, nullptr, query.orderByChild, query.equalTo};
    if (visit.node->read->evaluate(context)) return true;
  }
  return false;
}

bool isIndexed(const RulesFile& rules, std::span<const std::string> path, const std::string& field) {
  const auto visits = rulesAlong(rules, path);
  if (visits.size() != path.size() + 1) return false;
  const auto& fields = visits.back().node->indexOn;
  return std::find(fields.begin(), fields.end(), field) != fields.end();
}

bool canWrite(const RulesFile& rules, const json::Value& auth, std::span<const PlannedWrite> writes, TreeSource& data,
              TreeSource& newData) {
  for (const PlannedWrite& write : writes) {
    bool granted = false;
    for (const Visit& visit : rulesAlong(rules, write.path)) {
      if (!visit.node->write) continue;
      RuleContext context{auth, visit.location, visit.variables, &data, &newData, std::nullopt, std::nullopt};
      if (visit.node->write->evaluate(context)) {
        granted = true;
        break;
      }
    }
    if (!granted) return false;
  }
  Validator validator{auth, data, newData, {}};
  for (const PlannedWrite& write : writes) {
    const auto visits = rulesAlong(rules, write.path);
    for (const Visit& visit : visits) {
      if (visit.location.size() == write.path.size()) break;
      if (!validator.holds(*visit.node, visit.location, visit.variables,
                           [&] { return newData.nodeAt(visit.location); })) {
        return false;
      }
    }
    if (visits.size() != write.path.size() + 1) continue;  // no rules reach the written node
    Visit at = visits.back();
    if (!validator.holdsWithin(*at.node, at.location, at.variables, newData.nodeAt(write.path))) return false;
  }
  return true;
}

json::Value WrittenTree::nodeAt(std::span<const std::string> path) {
  for (const PlannedWrite& write : writes_) {
    if (isPrefix(write.path, path)) {
      return platform::services::nodeAt(write.value, path.subspan(write.path.size()));
    }
  }
  json::Value node = base_.nodeAt(path);
  for (const PlannedWrite& write : writes_) {
    if (write.path.size() > path.size() && isPrefix(path, write.path)) {
      node = platform::services::withNodeSet(node, std::span(write.path).subspan(path.size()), write.value);
    }
  }
  return node;
}

}  // namespace service::rules
