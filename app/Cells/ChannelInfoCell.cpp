/*
 * Lays out the channel row entirely in code and fills it for three states: loading, loaded details
 * and a failed read. The constructor makes each subview with an identifier, styles it, adds it to
 * the content view and pins it with constraints. The configure overloads then only set texts and
 * images, so a reused cell keeps its layout.
 */
#include "app/Cells/ChannelInfoCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;
using ui::LayoutAttribute;

// Makes a new view of ViewType carrying `identifier`, so that each view built in code still has a
// name.
template <typename ViewType>
std::shared_ptr<ViewType> named(const char* identifier) {
  auto view = std::make_shared<ViewType>();
  view->setIdentifier(identifier);
  return view;
}

}  // namespace

ChannelInfoCell::ChannelInfoCell()
    : iconImageView(named<ui::ImageView>("iconImageView")),
      titleLabel(named<ui::Label>("titleLabel")),
      membersLabel(named<ui::Label>("membersLabel")),
      usernameLabel(named<ui::Label>("usernameLabel")),
      linkIcon(named<ui::ImageView>("linkIcon")) {
  // A radius of 18, just over half the 35-point side, clips the avatar to a circle.
  iconImageView->setCornerRadius(18);
  iconImageView->setClipsToBounds(true);
  titleLabel->setFont({"Montserrat-Bold", 15});
  membersLabel->setFont({"Montserrat-SemiBoldItalic", 12});
  // The unavailable text runs over two lines.
  membersLabel->setNumberOfLines(0);
  usernameLabel->setTextColor(ui::Color::gray());
  usernameLabel->setFont({"Montserrat-SemiBold", 14});
  linkIcon->setImage(ui::Image::systemSymbol("link").withTint(ui::Color::lightGray()));

  const std::shared_ptr<ui::View>& content = contentView();
  // All five views are added before any of the constraints below, which tie them to the content
  // view and to each other.
  for (const std::shared_ptr<ui::View>& view :
       std::initializer_list<std::shared_ptr<ui::View>>{iconImageView, titleLabel, membersLabel, usernameLabel, linkIcon}) {
    content->addSubview(view);
  }

  ui::constrain(iconImageView, LayoutAttribute::Top, content, 15);
  ui::constrain(iconImageView, LayoutAttribute::Left, content, 15);
  ui::constrainSize(iconImageView, LayoutAttribute::Width, 35);
  ui::constrainSize(iconImageView, LayoutAttribute::Height, 35);

  // The title starts 10 points to the right of the 35-point avatar, which sits 15 points in, so
  // its text begins 15 + 35 + 10 = 60 points from the left.
  ui::constrain(titleLabel, LayoutAttribute::Left, iconImageView, LayoutAttribute::Right, 10);
  ui::constrain(titleLabel, LayoutAttribute::Top, content, 15);
  ui::constrain(titleLabel, LayoutAttribute::Right, content, -5);
  ui::constrainSize(titleLabel, LayoutAttribute::Height, 22);

  ui::constrain(usernameLabel, LayoutAttribute::Left, titleLabel, LayoutAttribute::Left);
  ui::constrain(usernameLabel, LayoutAttribute::Top, titleLabel, LayoutAttribute::Bottom);
  ui::constrain(usernameLabel, LayoutAttribute::Right, content, -5);
  ui::constrainSize(usernameLabel, LayoutAttribute::Height, 22);

  // The member line is the only one with a minimum rather than a fixed height, and its bottom sits
  // 10 points above the content's bottom. A two-line message therefore makes the row taller: at
  // least 15 + 22 + 22 + 20 + 10 = 89 points.
  ui::constrain(membersLabel, LayoutAttribute::Top, usernameLabel, LayoutAttribute::Bottom);
  ui::constrain(membersLabel, LayoutAttribute::Left, usernameLabel, LayoutAttribute::Left);
  ui::constrain(membersLabel, LayoutAttribute::Right, content, -5);
  ui::constrainSize(membersLabel, LayoutAttribute::Height, 20, ui::LayoutRelation::GreaterOrEqual);
  ui::constrain(membersLabel, LayoutAttribute::Bottom, content, -10);

  // The link symbol is centred vertically and sits 15 points in from the trailing edge.
  ui::constrain(linkIcon, LayoutAttribute::CenterY, content);
  ui::constrainSize(linkIcon, LayoutAttribute::Width, 20);
  ui::constrainSize(linkIcon, LayoutAttribute::Height, 20);
  ui::constrain(linkIcon, LayoutAttribute::Trailing, content, -15);
}

void ChannelInfoCell::configure(const Channel& channel, const std::optional<ChannelInfo>& info,
                                const ImageFetch& fetch) {
  const ui::Image placeholder = ui::Image::systemSymbol(kPlaceholderSymbol);
  // Without a record, the username comes from the channel itself.
  if (!info) {
    titleLabel->setText(kLoadingText);
    usernameLabel->setText("@" + channel.username);
    membersLabel->setText(kLoadingText);
    iconImageView->setImage(placeholder);
    return;
  }
  // An absent title or member line becomes empty text rather than the loading text, so a loaded
  // row never shows "Loading...".
  titleLabel->setText(info->title.value_or(""));
  usernameLabel->setText("@" + info->username);
  membersLabel->setText(info->members.value_or(""));
  // The placeholder is passed as the image to show until the load finishes.
  loadImage(info->imageUrl, placeholder, iconImageView, fetch);
}

void ChannelInfoCell::configure(const Channel& channel, const ChannelInfoFailure& failure) {
  titleLabel->setText(channel.username);
  usernameLabel->setText("@" + channel.username);
  // A gone channel gets the text with the embedded line break, which setNumberOfLines(0) lets wrap
  // onto two lines.
  membersLabel->setText(failure.channelIsGone() ? kUnavailableText : kNotLoadedText);
  iconImageView->setImage(ui::Image::systemSymbol(kPlaceholderSymbol));
}

}  // namespace wrenfold
