/*
 * Checks the constraint solver on a list-cell layout and a few small trees. Each test builds views
 * with addSubview and attaches constraints through constrain and constrainSize. It then calls
 * layoutIfNeeded on the top view and compares frames. The expected frames are relative to each
 * view's superview unless frameInRoot is used.
 */
#include <gtest/gtest.h>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::ui {
namespace {

using A = LayoutAttribute;

// A row laid out like a list cell: icon, three stacked labels and a trailing symbol.
struct RowLayout {
  std::shared_ptr<View> content = std::make_shared<View>(Rect{0, 0, 390, 100});
  std::shared_ptr<ImageView> icon = std::make_shared<ImageView>();
  std::shared_ptr<Label> title = std::make_shared<Label>();
  std::shared_ptr<Label> username = std::make_shared<Label>();
  std::shared_ptr<Label> members = std::make_shared<Label>();
  std::shared_ptr<ImageView> link = std::make_shared<ImageView>();

  RowLayout() {
    // Subviews must be added before any constraint names them, which is why this loop runs first.
    for (auto view : std::initializer_list<std::shared_ptr<View>>{icon, title, members, username, link}) content->addSubview(view);
    constrain(icon, A::Top, content, 15);
    constrain(icon, A::Left, content, 15);
    constrainSize(icon, A::Width, 35);
    constrainSize(icon, A::Height, 35);
    constrain(title, A::Left, icon, A::Right, 10);
    constrain(title, A::Top, content, 15);
    constrain(title, A::Right, content, -5);
    constrainSize(title, A::Height, 22);
    constrain(username, A::Left, title, A::Left);
    constrain(username, A::Top, title, A::Bottom);
    constrain(username, A::Right, content, -5);
    constrainSize(username, A::Height, 22);
    constrain(members, A::Top, username, A::Bottom);
    constrain(members, A::Left, username, A::Left);
    constrain(members, A::Right, content, -5);
    // This is the only inequality in the row, so it can yield when Bottom leaves less room, as the
    // second test checks.
    constrainSize(members, A::Height, 20, LayoutRelation::GreaterOrEqual);
    constrain(members, A::Bottom, content, -10);
    constrain(link, A::CenterY, content);
    constrainSize(link, A::Width, 20);
    constrainSize(link, A::Height, 20);
    constrain(link, A::Trailing, content, -15);
  }
};

TEST(ConstraintLayoutTest, PlacesViewsFromEdgesCentresSizesAndSiblings) {
  RowLayout row;
  row.content->layoutIfNeeded();
  // Members was added before username, yet follows it: constraints naming a sibling wait for it.
  EXPECT_EQ(row.icon->frame(), (Rect{15, 15, 35, 35}));
  // Left is the icon's right edge plus 10: 15 + 35 + 10 = 60. Right is 390 - 5 = 385, so the width
  // is 385 - 60 = 325.
  EXPECT_EQ(row.title->frame(), (Rect{60, 15, 325, 22}));
  EXPECT_EQ(row.username->frame(), (Rect{60, 37, 325, 22}));
  // The top is 37 + 22 = 59 and the bottom is 100 - 10 = 90, so the height 31 comes from the two
  // edges rather than from the at-least-20 constraint.
  EXPECT_EQ(row.members->frame(), (Rect{60, 59, 325, 31}));
  // CenterY gives (100 - 20) / 2 = 40, and Trailing gives 390 - 15 = 375, so x = 375 - 20 = 355.
  EXPECT_EQ(row.link->frame(), (Rect{355, 40, 20, 20}));
}

TEST(ConstraintLayoutTest, AtLeastSizeWinsOverTooLittleRoom) {
  RowLayout row;
  // At a height of 70, Bottom would end members at 60, only 1 point below its top of 59; the
  // at-least constraint keeps the height at 20.
  row.content->setFrame({0, 0, 390, 70});
  row.content->layoutIfNeeded();
  EXPECT_EQ(row.members->frame().height, 20);
}

TEST(ConstraintLayoutTest, ChangingAConstantLaysOutAgain) {
  auto root = std::make_shared<View>(Rect{0, 0, 390, 844});
  auto list = std::make_shared<View>();
  root->addSubview(list);
  constrain(list, A::Top, root, 0);
  constrain(list, A::Left, root, 0);
  constrain(list, A::Right, root, 0);
  // The returned constraint handle stays live, so setConstant on it changes later layouts.
  auto bottom = constrain(list, A::Bottom, root, 0);
  root->layoutIfNeeded();
  EXPECT_EQ(list->frame().height, 844);
  // The constant changes and layout runs again: 844 - 50 = 794.
  bottom->setConstant(-50);
  root->layoutIfNeeded();
  EXPECT_EQ(list->frame().height, 794);
}

TEST(ConstraintLayoutTest, SafeAreaAndNestedViewsUseTheirContainer) {
  auto root = std::make_shared<View>(Rect{0, 0, 390, 844});
  root->setSafeAreaInsets(EdgeInsets{47, 0, 34, 0});
  auto header = std::make_shared<View>();
  auto badge = std::make_shared<View>();
  root->addSubview(header);
  header->addSubview(badge);
  auto top = constrain(header, A::Top, root, 0);
  // Measures Top from the root's safe-area edge (47) instead of its frame edge.
  top->setSecondIsSafeArea(true);
  constrain(header, A::Left, root, 0);
  constrain(header, A::Right, root, 0);
  constrainSize(header, A::Height, 100);
  constrain(badge, A::CenterX, header);
  constrain(badge, A::CenterY, header);
  constrainSize(badge, A::Width, 40);
  constrainSize(badge, A::Height, 40);
  root->layoutIfNeeded();
  EXPECT_EQ(header->frame(), (Rect{0, 47, 390, 100}));
  // The badge is centred in the header, not in root: (390 - 40) / 2 = 175 and (100 - 40) / 2 = 30.
  // In root coordinates its y is 47 + 30 = 77.
  EXPECT_EQ(badge->frame(), (Rect{175, 30, 40, 40}));
  EXPECT_EQ(badge->frameInRoot(), (Rect{175, 77, 40, 40}));
}

}  // namespace
}  // namespace platform::ui
