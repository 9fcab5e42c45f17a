/*
 * Checks that the name tables of the UI enums read back both ways through enumNamed. It also
 * checks that the FromName parsers fall back to a default for names they lack. roundTrip walks
 * enumerator values 0 through count - 1 by casting the index, so each table's names are asserted
 * in enumerator order.
 */
#include <gtest/gtest.h>

#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/EnumNames.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace platform::ui {
namespace {

// Every name of an enum, read back, gives its enumerator; and a name the enum does not have
// gives none.
template <typename Enum>
std::vector<std::string> roundTrip(std::string_view (*nameOf)(Enum), int count) {
  // The names in index order, so each caller can compare the whole table at once.
  std::vector<std::string> names;
  for (int index = 0; index < count; ++index) {
    // This cast assumes the enumerators run contiguously from zero; a gap would hand nameOf a
    // value the enum does not define.
    const auto value = static_cast<Enum>(index);
    const std::string_view name = nameOf(value);
    EXPECT_FALSE(name.empty()) << index;
    // A name that two enumerators shared would read back as only one of them and fail here.
    EXPECT_EQ(enumNamed(nameOf, name), value) << name;
    names.emplace_back(name);
  }
  EXPECT_EQ(enumNamed(nameOf, "noSuchName"), std::nullopt);
  // The empty name must also give none.
  EXPECT_EQ(enumNamed(nameOf, ""), std::nullopt);
  return names;
}

TEST(EnumNamesTest, EachNameReadsBackToItsEnumerator) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(roundTrip(alignmentName, 4), (Names{"natural", "left", "center", "right"}));
  EXPECT_EQ(roundTrip(contentModeName, 4), (Names{"scaleToFill", "scaleAspectFit", "scaleAspectFill", "center"}));
  EXPECT_EQ(roundTrip(controlStateName, 4), (Names{"normal", "highlighted", "disabled", "selected"}));
  EXPECT_EQ(roundTrip(rowAnimationName, 3), (Names{"none", "automatic", "fade"}));
  EXPECT_EQ(roundTrip(alertStyleName, 2), (Names{"alert", "actionSheet"}));
  EXPECT_EQ(roundTrip(alertActionStyleName, 3), (Names{"default", "cancel", "destructive"}));
  EXPECT_EQ(roundTrip(tableViewCellStyleName, 2), (Names{"default", "subtitle"}));
  // The relation names are the operator symbols rather than words.
  EXPECT_EQ(roundTrip(layoutRelationName, 3), (Names{"=", ">=", "<="}));
  EXPECT_EQ(roundTrip(layoutAttributeName, 10), (Names{"left", "right", "top", "bottom", "leading", "trailing",
                                                         "centerX", "centerY", "width", "height"}));
}

TEST(EnumNamesTest, UnknownNamesFallBackWhereLayoutsAllowThem) {
  // Unlike enumNamed, these parsers never give none: an unknown alignment becomes Natural.
  EXPECT_EQ(alignmentFromName("justified"), TextAlignment::Natural);
  EXPECT_EQ(alignmentFromName("center"), TextAlignment::Center);
  // An unknown content mode becomes ScaleAspectFit.
  EXPECT_EQ(contentModeFromName("stretch"), ContentMode::ScaleAspectFit);
  EXPECT_EQ(contentModeFromName("center"), ContentMode::Center);
}

}  // namespace
}  // namespace platform::ui
