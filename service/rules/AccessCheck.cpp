#include "service/rules/AccessCheck.h"

#include <algorithm>

#include "platform/runtime/Clock.h"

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

}  // namespace

double systemNowMillis() { return platform::SystemClock().now() * 1000; }

bool canRead(const RulesFile& rules, const json::Value& auth, std::span<const std::string> path, const ReadQuery& query,
             TreeSource& data, double nowMillis) {
  for (const Visit& visit : rulesAlong(rules, path)) {
    if (!visit.node->read) continue;
    RuleContext context{auth, visit.location, visit.variables, &data, nullptr, query.orderByChild, query.equalTo, nowMillis};
    if (visit.node->read->evaluate(context)) return true;
  }
  return false;
}

bool canRead(const RulesFile& rules, const json::Value& auth, std::span<const std::string> path, const ReadQuery& query,
             TreeSource& data) {
  return canRead(rules, auth, path, query, data, systemNowMillis());
}

bool isIndexed(const RulesFile& rules, std::span<const std::string> path, const std::string& field) {
  const auto visits = rulesAlong(rules, path);
  if (visits.size() != path.size() + 1) return false;
  const auto& fields = visits.back().node->indexOn;
  return std::find(fields.begin(), fields.end(), field) != fields.end();
}

bool canWrite(const RulesFile& rules, const json::Value& auth, std::span<const PlannedWrite> writes, TreeSource& data,
              double nowMillis, RuleWork* work) {
  WriteCheck check(rules, auth, writes, nowMillis);
  const bool allowed = check.withData(data);
  if (work) *work = check.work();
  return allowed;
}

bool canWrite(const RulesFile& rules, const json::Value& auth, std::span<const PlannedWrite> writes, TreeSource& data,
              TreeSource& newData) {
  WriteCheck check(rules, auth, writes, systemNowMillis());
  return check.withData(data, newData);
}

Verdict preCheckWrite(const RulesFile& rules, const json::Value& auth, std::span<const PlannedWrite> writes,
                      double nowMillis, RuleWork* work) {
  WriteCheck check(rules, auth, writes, nowMillis);
  const Verdict verdict = check.withoutData();
  if (work) *work = check.work();
  return verdict;
}

json::Value WrittenTree::nodeAt(std::span<const std::string> path) {
  const PlannedTree::Place place = plan_.find(path);
  switch (place.kind) {
    case PlannedTree::Place::Kind::insideWritten: return place.value;
    case PlannedTree::Place::Kind::untouched: return base_.nodeAt(path);
    case PlannedTree::Place::Kind::onTheWay: return plan_.merged(*place.node, base_.nodeAt(path));
  }
  return json::Value();
}

}  // namespace service::rules
