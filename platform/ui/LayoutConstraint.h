#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform::ui {

class View;

enum class LayoutAttribute { Left, Right, Top, Bottom, Leading, Trailing, CenterX, CenterY, Width, Height };
enum class LayoutRelation { Equal, GreaterOrEqual, LessOrEqual };

// "first.attribute relation second.attribute + constant" (or "first.attribute relation
// constant" without a second view), in points. Leading and trailing are left and right (the
// application is written left to right). The first view keeps the constraint; both views are
// held weakly, and a constraint whose view has gone is ignored. Main thread only.
class LayoutConstraint {
 public:
  // Makes the constraint and adds it to `first`. `second` may be null for sizes.
  static std::shared_ptr<LayoutConstraint> make(const std::shared_ptr<View>& first, LayoutAttribute attribute,
                                                LayoutRelation relation, const std::shared_ptr<View>& second,
                                                LayoutAttribute secondAttribute, double constant);

  std::shared_ptr<View> first() const { return first_.lock(); }
  std::shared_ptr<View> second() const { return second_.lock(); }
  bool hasSecond() const { return hasSecond_; }
  LayoutAttribute attribute() const { return attribute_; }
  LayoutAttribute secondAttribute() const { return secondAttribute_; }
  LayoutRelation relation() const { return relation_; }

  double constant() const { return constant_; }
  // Changing the constant lays the first view's superview out again at the next layout pass.
  void setConstant(double constant);

  // Read the other way round: "second.secondAttribute = first.attribute + constant", so a
  // larger constant moves the first view the other way (a bottom inset that grows upwards).
  bool isReversed() const { return reversed_; }
  void setReversed(bool reversed) { reversed_ = reversed; }
  // The constant as applied to the first view.
  double effectiveConstant() const { return reversed_ ? -constant_ : constant_; }

  // Measures against the second view's safe area (its bounds less its safeAreaInsets).
  bool secondIsSafeArea() const { return secondIsSafeArea_; }
  void setSecondIsSafeArea(bool safeArea) { secondIsSafeArea_ = safeArea; }

  bool isActive() const { return active_; }
  void setActive(bool active);

 private:
  std::weak_ptr<View> first_, second_;
  bool hasSecond_ = false;
  LayoutAttribute attribute_ = LayoutAttribute::Left, secondAttribute_ = LayoutAttribute::Left;
  LayoutRelation relation_ = LayoutRelation::Equal;
  double constant_ = 0;
  bool active_ = true;
  bool secondIsSafeArea_ = false;
  bool reversed_ = false;
};

// Shorthands for code-built layouts.
// first.attribute = second.secondAttribute + constant
std::shared_ptr<LayoutConstraint> constrain(const std::shared_ptr<View>& first, LayoutAttribute attribute,
                                            const std::shared_ptr<View>& second, LayoutAttribute secondAttribute,
                                            double constant = 0,
                                            LayoutRelation relation = LayoutRelation::Equal);
// first.attribute = second.attribute + constant
std::shared_ptr<LayoutConstraint> constrain(const std::shared_ptr<View>& first, LayoutAttribute attribute,
                                            const std::shared_ptr<View>& second, double constant = 0);
// first.attribute (a width or height) relation constant
std::shared_ptr<LayoutConstraint> constrainSize(const std::shared_ptr<View>& first, LayoutAttribute attribute,
                                                double constant,
                                                LayoutRelation relation = LayoutRelation::Equal);

// The names layout files give: "left", "centerX", "height", …; "=", ">=", "<=".
std::string_view layoutAttributeName(LayoutAttribute attribute);
std::string_view layoutRelationName(LayoutRelation relation);

}  // namespace platform::ui
