/*
 * Creates constraints, stores their parameters, and asks for a new layout pass when the constant
 * or the active state changes. The free shorthands all go through make, and the name functions
 * give the text that layout files use for each attribute and relation.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/ui/View.h"

namespace platform::ui {

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(const std::shared_ptr<View>& first, LayoutAttribute attribute,
                                                         LayoutRelation relation, const std::shared_ptr<View>& second,
                                                         LayoutAttribute secondAttribute, double constant) {
  auto constraint = std::make_shared<LayoutConstraint>();
  constraint->first_ = first;
  constraint->second_ = second;
  // Recorded at creation, so a constraint whose second view has since gone can be told apart from
  // a size constraint that never had one.
  constraint->hasSecond_ = second != nullptr;
  constraint->attribute_ = attribute;
  constraint->secondAttribute_ = secondAttribute;
  constraint->relation_ = relation;
  constraint->constant_ = constant;
  // With a null first view, the constraint is returned but attached to no view.
  if (first) first->addConstraint(constraint);
  return constraint;
}

void LayoutConstraint::setConstant(double constant) {
  constant_ = constant;
  // If the first view has gone, only the value is stored; otherwise both the view and its
  // superview are marked, because the constant can move the view within its parent.
  if (auto view = first()) {
    view->setNeedsLayout();
    if (auto parent = view->superview()) parent->setNeedsLayout();
  }
}

void LayoutConstraint::setActive(bool active) {
  active_ = active;
  // Calls setConstant with the unchanged value only to mark the views for layout.
  setConstant(constant_);
}

std::shared_ptr<LayoutConstraint> constrain(const std::shared_ptr<View>& first, LayoutAttribute attribute,
                                            const std::shared_ptr<View>& second, LayoutAttribute secondAttribute,
                                            double constant, LayoutRelation relation) {
  return LayoutConstraint::make(first, attribute, relation, second, secondAttribute, constant);
}

std::shared_ptr<LayoutConstraint> constrain(const std::shared_ptr<View>& first, LayoutAttribute attribute,
                                            const std::shared_ptr<View>& second, double constant) {
  return LayoutConstraint::make(first, attribute, LayoutRelation::Equal, second, attribute, constant);
}

std::shared_ptr<LayoutConstraint> constrainSize(const std::shared_ptr<View>& first, LayoutAttribute attribute,
                                                double constant, LayoutRelation relation) {
  // No second view: the attribute is compared with the constant alone.
  return LayoutConstraint::make(first, attribute, relation, nullptr, attribute, constant);
}

std::string_view layoutAttributeName(LayoutAttribute attribute) {
  switch (attribute) {
    case LayoutAttribute::Left: return "left";
    case LayoutAttribute::Right: return "right";
    case LayoutAttribute::Top: return "top";
    case LayoutAttribute::Bottom: return "bottom";
    case LayoutAttribute::Leading: return "leading";
    case LayoutAttribute::Trailing: return "trailing";
    case LayoutAttribute::CenterX: return "centerX";
    case LayoutAttribute::CenterY: return "centerY";
    case LayoutAttribute::Width: return "width";
    case LayoutAttribute::Height: return "height";
  }
  // Reached only for a value outside the enumerators.
  return {};
}

std::string_view layoutRelationName(LayoutRelation relation) {
  switch (relation) {
    case LayoutRelation::Equal: return "=";
    case LayoutRelation::GreaterOrEqual: return ">=";
    case LayoutRelation::LessOrEqual: return "<=";
  }
  return {};
}

}  // namespace platform::ui
