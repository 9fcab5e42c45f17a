#include "service/rules/WriteCheck.h"

#include "service/rules/AccessCheck.h"

namespace service::rules {

namespace json = platform::json;

namespace {

// Snapshots over a planned tree: `data` from `data`, `newData` from the plan over `newBase`.
// Without sources (a check without the data) whatever they would hold is unknown.
class PlanReader final : public SnapshotReader {
 public:
  PlanReader(const PlannedTree& plan, TreeSource* data, TreeSource* newBase, RuleWork& work)
      : plan_(plan), data_(data), newBase_(newBase), work_(work) {}

  NodeRead read(TreeSide side, std::span<const std::string> path) override {
    if (side == TreeSide::before) return readSource(data_, path);
    const PlannedTree::Place place = plan_.find(path);
    switch (place.kind) {
      case PlannedTree::Place::Kind::insideWritten: return NodeRead::known(place.value);
      case PlannedTree::Place::Kind::untouched: return readSource(newBase_, path);
      case PlannedTree::Place::Kind::onTheWay: {
        if (place.node->hasContent) return NodeRead::object();
        const NodeRead before = readSource(newBase_, path);
        if (before.knowledge != NodeRead::Knowledge::value) return before;
        return NodeRead::known(plan_.merged(*place.node, before.value));
      }
    }
    return NodeRead::unknownNode();
  }

 private:
  NodeRead readSource(TreeSource* source, std::span<const std::string> path) {
    if (!source) return NodeRead::unknownNode();
    ++work_.dataReads;
    return NodeRead::known(source->nodeAt(path));
  }

  const PlannedTree& plan_;
  TreeSource* data_;
  TreeSource* newBase_;
  RuleWork& work_;
};

// Snapshots read whole from two trees the caller made.
class GivenTrees final : public SnapshotReader {
 public:
  GivenTrees(TreeSource& data, TreeSource& newData, RuleWork& work) : data_(data), newData_(newData), work_(work) {}
  NodeRead read(TreeSide side, std::span<const std::string> path) override {
    if (side == TreeSide::before) {
      ++work_.dataReads;
      return NodeRead::known(data_.nodeAt(path));
    }
    return NodeRead::known(newData_.nodeAt(path));
  }

 private:
  TreeSource& data_;
  TreeSource& newData_;
  RuleWork& work_;
};

// One pass of the rules over a planned tree: the grants, then the validations.
class Walker {
 public:
  Walker(const RulesFile& rules, const json::Value& auth, double now, const PlannedTree& plan, SnapshotReader& reader,
         RuleWork& work)
      : rules_(rules), plan_(plan), work_(work) {
    context_.auth = auth;
    context_.now = now;
    context_.snapshots = &reader;
  }

  Verdict run() {
    if (!plan_.root().written && plan_.root().children.empty()) return Verdict::allowed;  // nothing changes
    if (!grants(plan_.root(), &rules_.root(), Grant::none)) return Verdict::refused;
    if (!validates(plan_.root(), &rules_.root())) return Verdict::refused;
    return unknownSeen_ ? Verdict::undecided : Verdict::allowed;
  }

 private:
  enum class Grant { none, maybe, granted };

  // One step down from the rules `parent` (null: no rules here) to the child `key`: the
  // context's location and wildcard follow it for the step's lifetime.
  class Step {
   public:
    Step(Walker& walker, const RuleNode* parent, const std::string& key) : walker_(walker) {
      walker_.context_.location.push_back(key);
      rules_ = parent ? parent->childFor(key) : nullptr;
      if (rules_ && rules_ == parent->wildcard.get()) {
        variable_ = &parent->wildcardName;
        walker_.context_.variables[*variable_] = key;
      }
    }
    ~Step() {
      walker_.context_.location.pop_back();
      if (variable_) walker_.context_.variables.erase(*variable_);
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    const RuleNode* rules() const { return rules_; }

   private:
    Walker& walker_;
    const RuleNode* rules_ = nullptr;
    const std::string* variable_ = nullptr;
  };

  Truth judge(const RuleExpression& rule) {
    ++work_.evaluations;
    return rule.judge(context_);
  }

  // Whether every write at or below `node` may be granted, `grant` saying what the .write
  // rules above have said.
  bool grants(const PlannedTree::Node& node, const RuleNode* rules, Grant grant) {
    if (rules && rules->write && grant != Grant::granted) {
      const Truth truth = judge(*rules->write);
      if (truth == Truth::yes) grant = Grant::granted;
      if (truth == Truth::unknown) grant = Grant::maybe;
    }
    if (grant == Grant::granted) return true;
    if (node.written) {
      if (grant == Grant::maybe) unknownSeen_ = true;
      return grant == Grant::maybe;
    }
    for (const auto& [key, child] : node.children) {
      Step step(*this, rules, key);
      if (!grants(child, step.rules(), grant)) return false;
    }
    return true;
  }

  // False when a .validate refuses.
  bool validateHolds(const RuleExpression& rule) {
    const Truth truth = judge(rule);
    if (truth == Truth::unknown) unknownSeen_ = true;
    return truth != Truth::no;
  }

  // Whether the node on the way, at the context's location, has a value after the writes.
  bool hasValueAfter(const PlannedTree::Node& node) {
    if (node.hasContent) return true;
    const NodeRead read = context_.snapshots->read(TreeSide::after, context_.location);
    switch (read.knowledge) {
      case NodeRead::Knowledge::value: return !read.value.isNull();
      case NodeRead::Knowledge::nonEmptyObject: return true;
      case NodeRead::Knowledge::unknown: unknownSeen_ = true; return false;
    }
    return false;
  }

  // The validations at `node` (on the way or written) and below it.
  bool validates(const PlannedTree::Node& node, const RuleNode* rules) {
    if (!rules) return true;
    if (node.written) return validatesWithin(*node.written, *rules);
    if (rules->validate && hasValueAfter(node) && !validateHolds(*rules->validate)) return false;
    for (const auto& [key, child] : node.children) {
      Step step(*this, rules, key);
      if (!validates(child, step.rules())) return false;
    }
    return true;
  }

  // The validations at a written `value` and everything inside it that rules reach.
  bool validatesWithin(const json::Value& value, const RuleNode& rules) {
    if (value.isNull()) return true;
    if (rules.validate && !validateHolds(*rules.validate)) return false;
    if (rules.children.empty() && !rules.wildcard) return true;
    const auto below = [&](const std::string& key, const json::Value& child) {
      if (child.isNull()) return true;
      Step step(*this, &rules, key);
      return !step.rules() || validatesWithin(child, *step.rules());
    };
    if (const json::Object* members = value.asObject()) {
      for (const auto& [key, child] : *members) {
        if (!below(key, child)) return false;
      }
    } else if (const json::Array* elements = value.asArray()) {
      for (size_t i = 0; i < elements->size(); ++i) {
        if (!below(std::to_string(i), (*elements)[i])) return false;
      }
    }
    return true;
  }

  const RulesFile& rules_;
  const PlannedTree& plan_;
  RuleWork& work_;
  RuleContext context_;
  bool unknownSeen_ = false;
};

}  // namespace

WriteCheck::WriteCheck(const RulesFile& rules, json::Value auth, std::span<const PlannedWrite> writes, double nowMillis)
    : rules_(rules), auth_(std::move(auth)), now_(nowMillis), plan_(writes) {}

Verdict WriteCheck::withoutData() {
  PlanReader reader(plan_, nullptr, nullptr, work_);
  return Walker(rules_, auth_, now_, plan_, reader, work_).run();
}

bool WriteCheck::withData(TreeSource& data) {
  PlanReader reader(plan_, &data, &data, work_);
  return Walker(rules_, auth_, now_, plan_, reader, work_).run() == Verdict::allowed;
}

bool WriteCheck::withData(TreeSource& data, TreeSource& newData) {
  if (auto* written = dynamic_cast<WrittenTree*>(&newData)) {
    PlanReader reader(written->plan(), &data, &written->base(), work_);
    return Walker(rules_, auth_, now_, written->plan(), reader, work_).run() == Verdict::allowed;
  }
  GivenTrees reader(data, newData, work_);
  return Walker(rules_, auth_, now_, plan_, reader, work_).run() == Verdict::allowed;
}

}  // namespace service::rules
