/*
 * Builds the full-screen house ad page in code: a black root the window's size, the ad image
 * centred at 320 × 480, and an "Ad" badge and a close button in one row under the safe area. A tap
 * on the image opens the ad's link through the application, and the close button calls onClose_,
 * leaving dismissal to whoever presented the page. The outlets closeButton and adImageView point
 * at nothing until loadView has run.
 */
#include "platform/services/ads/AdPageViewController.h"

#include "platform/runtime/BindWeak.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

namespace platform::services {

AdPageViewController::AdPageViewController(HouseAd ad, std::function<void()> onClose)
    : ad_(std::move(ad)), onClose_(std::move(onClose)) {
  setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
}

void AdPageViewController::loadView() {
  using ui::LayoutAttribute;
  auto root = std::make_shared<ui::View>(ui::Rect{0, 0, ui::kWindowSize.width, ui::kWindowSize.height});
  root->setIdentifier("adPage");
  root->setBackgroundColor(ui::Color::black());

  auto image = std::make_shared<ui::ImageView>();
  image->setIdentifier("adImageView");
  image->setImage(ui::Image::packaged("ads", ad_.image));
  root->addSubview(image);
  ui::constrain(image, LayoutAttribute::CenterX, root);
  ui::constrain(image, LayoutAttribute::CenterY, root);
  ui::constrainSize(image, LayoutAttribute::Width, 320);
  ui::constrainSize(image, LayoutAttribute::Height, 480);
  // The link is copied out so that the tap handler holds its own string and does not reach back
  // into this controller.
  const std::string link = ad_.link;
  image->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([link] { ui::Application::shared().open(link); }));

  // The "Ad" badge and the close button share a row under the status bar: a badge wide
  // enough for its word, and a close button of the size a finger needs.
  auto badge = std::make_shared<ui::Label>();
  badge->setIdentifier("adBadge");
  badge->setText("Ad");
  badge->setTextColor(ui::Color::black());
  badge->setTextAlignment(ui::TextAlignment::Center);
  badge->setFont(ui::Font::boldSystem(12));
  badge->setBackgroundColor(ui::Color::rgba(1, 0.835, 0.29));
  badge->setCornerRadius(4);
  root->addSubview(badge);
  // The badge top is 17 below the safe area and the close top is 5 below it. With heights 20 and
  // 44, both centres sit 27 points below the safe area top (17 + 10 and 5 + 22), so the two line
  // up in one row.
  ui::constrain(badge, LayoutAttribute::Top, root, ui::Window::kSafeAreaInsets.top + 17);
  ui::constrain(badge, LayoutAttribute::Left, root, 20);
  ui::constrainSize(badge, LayoutAttribute::Width, 32);
  ui::constrainSize(badge, LayoutAttribute::Height, 20);

  auto close = std::make_shared<ui::Button>();
  close->setIdentifier("closeButton");
  close->setTitle("Close");
  close->setImage(ui::Image::systemSymbol("xmark"));
  close->setTitleColor(ui::Color::black());
  close->setTitleFont(ui::Font::boldSystem(15));
  close->setTintColor(ui::Color::black());
  close->setBackgroundColor(ui::Color::rgba(1, 1, 1, 0.9));
  // A corner radius of 22 is half the height of 44, which gives the button a capsule shape.
  close->setCornerRadius(22);
  root->addSubview(close);
  ui::constrain(close, LayoutAttribute::Top, root, ui::Window::kSafeAreaInsets.top + 5);
  ui::constrain(close, LayoutAttribute::Right, root, -16);
  ui::constrainSize(close, LayoutAttribute::Width, 104);
  ui::constrainSize(close, LayoutAttribute::Height, 44);
  // The action reaches the controller through bindWeak instead of capturing it directly.
  close->addAction(ui::ControlEvent::PrimaryAction, "closeAction", bindWeak(
                                                                        [](AdPageViewController& self) {
                                                                          // onClose_ may be empty, so it is checked before the
                                                                          // call.
                                                                          if (self.onClose_) self.onClose_();
                                                                        },
                                                                        this));

  // The outlets are connected after their views are added and before setView, so they are wired by
  // the time the view is set.
  closeButton.connect(close);
  adImageView.connect(image);
  setView(root);
}

}  // namespace platform::services
