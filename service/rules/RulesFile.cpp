#include "service/rules/RulesFile.h"

namespace service::rules {

namespace json = platform::json;

const RuleNode* RuleNode::childFor(const std::string& key) const {
  const auto named = children.find(key);
  if (named != children.end()) return &named->second;
  return wildcard.get();
}

namespace {

// The deepest a rule node may sit: the tree's 32 levels and a few to spare.
constexpr int kMaxRulesDepth = 40;

struct Loader {
  std::string error;

  bool fail(const std::string& where, const std::string& message) {
    if (error.empty()) error = (where.empty() ? std::string("/") : where) + ": " + message;
    return false;
  }

  std::optional<RuleExpression> expression(const json::Value& value, RuleKind kind,
                                           const std::vector<std::string>& variables, const std::string& where) {
    if (auto constant = value.asBool()) return RuleExpression::constant(*constant);
    const std::string* text = value.asString();
    if (!text) {
      fail(where, "a rule must be a string or a boolean");
      return std::nullopt;
    }
    auto parsed = RuleExpression::parse(*text, kind, variables);
    if (!parsed.ok()) {
      fail(where, "\"" + *text + "\": " + parsed.error());
      return std::nullopt;
    }
    return std::move(parsed).value();
  }

  bool load(const json::Value& value, RuleNode& node, std::vector<std::string>& variables, const std::string& where,
            int depth) {
    const json::Object* members = value.asObject();
    if (!members) return fail(where, "rules must be an object");
    if (depth > kMaxRulesDepth)
      return fail(where, "rules nest more than " + std::to_string(kMaxRulesDepth) + " levels deep");
    for (const auto& [key, child] : *members) {
      const std::string at = where + "/" + key;
      if (key == ".read" || key == ".write" || key == ".validate") {
        const RuleKind kind = key == ".read" ? RuleKind::read : key == ".write" ? RuleKind::write : RuleKind::validate;
        auto parsed = expression(child, kind, variables, at);
        if (!parsed) return false;
        (kind == RuleKind::read ? node.read : kind == RuleKind::write ? node.write : node.validate) = std::move(parsed);
      } else if (key == ".indexOn") {
        if (depth != 1) return fail(at, "this service indexes only the nodes directly below the root");
        if (const std::string* one = child.asString()) {
          node.indexOn.push_back(*one);
        } else if (const json::Array* many = child.asArray()) {
          for (const json::Value& field : *many) {
            if (!field.asString() || field.asString()->empty()) return fail(at, "fields must be non-empty strings");
            node.indexOn.push_back(*field.asString());
          }
        } else {
          return fail(at, "must be a field name or a list of them");
        }
      } else if (!key.empty() && key[0] == '.') {
        return fail(at, "this service does not evaluate " + key);
      } else if (!key.empty() && key[0] == '$') {
        if (node.wildcard) return fail(at, "a node may have one wildcard child only");
        for (const auto& name : variables) {
          if (name == key) return fail(at, key + " is already a wildcard above");
        }
        node.wildcardName = key;
        node.wildcard = std::make_unique<RuleNode>();
        variables.push_back(key);
        const bool loaded = load(child, *node.wildcard, variables, at, depth + 1);
        variables.pop_back();
        if (!loaded) return false;
      } else {
        if (key.empty()) return fail(at, "an empty key");
        if (!load(child, node.children[key], variables, at, depth + 1)) return false;
      }
    }
    return true;
  }
};

}  // namespace

platform::Result<RulesFile> RulesFile::parse(const std::string& text) {
  if (text.size() > kMaxRulesFileBytes) {
    return platform::invalid("a rules file may hold at most " + std::to_string(kMaxRulesFileBytes) + " bytes");
  }
  auto parsed = json::parse(text);
  if (!parsed.ok()) return parsed.failure();
  const json::Value* rules = parsed.value().find("rules");
  if (!rules || !parsed.value().asObject() || parsed.value().asObject()->size() != 1) {
    return platform::invalid("a rules file is an object with one member, \"rules\"");
  }
  Loader loader;
  auto root = std::make_shared<RuleNode>();
  std::vector<std::string> variables;
  if (!loader.load(*rules, *root, variables, "", 0)) return platform::invalid(loader.error);
  RulesFile file;
  file.root_ = std::move(root);
  return file;
}

std::vector<std::pair<std::string, std::vector<std::string>>> RulesFile::indexes() const {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const auto& [key, child] : root_->children) {
    if (!child.indexOn.empty()) out.emplace_back(key, child.indexOn);
  }
  return out;
}

}  // namespace service::rules
