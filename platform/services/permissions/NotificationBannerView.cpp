/*
 * Builds the notification banner: a rounded panel inset from the window's sides and just under the
 * safe area, holding three black labels stacked top to bottom (application name, title, body),
 * plus a tap recognizer that runs the caller's callback.
 */
#include "platform/services/permissions/NotificationBannerView.h"

#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

namespace platform::services {
namespace {

constexpr double kMargin = 8, kPadding = 14;

std::shared_ptr<ui::Label> bannerLabel(const std::string& identifier, const std::string& text, ui::Font font,
                                       ui::Rect frame, int lines) {
  auto label = std::make_shared<ui::Label>();
  label->setIdentifier(identifier);
  label->setText(text);
  label->setFont(font);
  label->setTextColor(ui::Color::black());
  label->setNumberOfLines(lines);
  label->setFrame(frame);
  return label;
}

}  // namespace

NotificationBannerView::NotificationBannerView(const std::string& applicationName, UserNotification notification,
                                               bool sound, std::function<void()> onTap)
    : View(ui::Rect{kMargin, ui::Window::kSafeAreaInsets.top + 4, ui::kWindowSize.width - 2 * kMargin, kHeight}),
      notification_(std::move(notification)),
      sound_(sound) {
  setIdentifier("notificationBanner");
  setBackgroundColor(ui::Color::fromHex("#F2F2F7"));
  setCornerRadius(18);
  // Clipping keeps the labels inside the rounded corners.
  setClipsToBounds(true);
  const double width = frame().width - 2 * kPadding;
  addSubview(bannerLabel("notificationApp", applicationName, {"System", 12}, {kPadding, 10, width, 16}, 1));
  addSubview(bannerLabel("notificationTitle", notification_.title, {"System-Bold", 15}, {kPadding, 28, width, 20}, 1));
  // The two-line body's 36 points end at 84, inside the banner's 88. All three labels share the
  // banner width less kPadding on each side.
  addSubview(bannerLabel("notificationBody", notification_.body, {"System", 15}, {kPadding, 48, width, 36}, 2));
  addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(std::move(onTap)));
}

void NotificationBannerView::describe(json::Object& out) const {
  View::describe(out);
  out.set("title", json::Value::string(notification_.title));
  out.set("body", json::Value::string(notification_.body));
  out.set("sound", json::Value::boolean(sound_));
}

}  // namespace platform::services
