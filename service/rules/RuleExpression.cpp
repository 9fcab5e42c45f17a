#include "service/rules/RuleExpression.h"

#include "service/rules/ExpressionEvaluator.h"

namespace service::rules {

namespace json = platform::json;

namespace {

// Snapshots read whole from the context's trees.
class ContextTrees final : public SnapshotReader {
 public:
  explicit ContextTrees(const RuleContext& context) : context_(context) {}
  NodeRead read(TreeSide side, std::span<const std::string> path) override {
    TreeSource* source = side == TreeSide::before ? context_.data : context_.newData;
    return NodeRead::known(source ? source->nodeAt(path) : json::Value());
  }

 private:
  const RuleContext& context_;
};

}  // namespace

platform::Result<RuleExpression> RuleExpression::parse(const std::string& text, RuleKind kind,
                                                       const std::vector<std::string>& variables) {
  auto root = parseExpression(text, kind, variables);
  if (!root.ok()) return root.failure();
  RuleExpression expression;
  expression.root_ = std::move(root).value();
  expression.text_ = text;
  return expression;
}

RuleExpression RuleExpression::constant(bool value) {
  RuleExpression expression;
  expression.root_ = std::make_shared<const ExpressionNode>(
      ExpressionNode{ExpressionNode::Op::literal, ExpressionNode::Kind::value, json::Value::boolean(value)});
  expression.text_ = value ? "true" : "false";
  return expression;
}

Truth RuleExpression::judge(const RuleContext& context) const {
  if (context.snapshots) return evaluateExpression(*root_, context, *context.snapshots);
  ContextTrees trees(context);
  return evaluateExpression(*root_, context, trees);
}

}  // namespace service::rules
