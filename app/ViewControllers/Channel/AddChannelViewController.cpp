/*
 * Drives the Add channel screen. addButtonAction fetches a page's details and shows them in the
 * preview, selectCategoryButtonAction opens the category picker, and confirmButtonAction builds
 * and submits a request whose outcome showOutcome reports in an alert. The entry and preview sets
 * of views are switched only through showArrangement. Each asynchronous reply is bound weakly to
 * the screen, and the fetch reply is moved to the main queue before it touches any view.
 * selectedInfo and selectedCategory must both be set before a confirm does anything.
 */
#include "app/ViewControllers/Channel/AddChannelViewController.h"

#include "app/App/Navigation.h"
#include "app/App/ScreenFactory.h"
#include "app/Network/Utility.h"
#include "app/Services/ImageLoading.h"
#include "app/ViewControllers/Channel/CategorySelectionViewController.h"
#include "app/ViewControllers/Channel/ChannelProposal.h"
#include "app/ViewControllers/Channel/ChannelRequestStatusViewController.h"
#include "platform/runtime/BindWeak.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/PostTaskAndReply.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;

// Shown both when the request cannot be encoded and when the gateway reports a failure.
constexpr const char* kFailureMessage = "Unable to add channel, please try again later.";
constexpr const char* kDuplicateMessage = "Channel already exist or requested, please try again with different channel.";
constexpr const char* kThanksMessage =
    "Your request has been sent to moderator. Your channel will be automatically available in Wrenfold once it is "
    "approved. You can track the status of your channel request by tapping 👉 Show Previous Requests.";

}  // namespace

void AddChannelViewController::bindLayout(ui::OutletBinder& binder) {
  binder.outlet("channelTextField", channelTextField);
  binder.outlet("addButton", addButton);
  binder.outlet("showRequestsButton", showRequestsButton);
  binder.outlet("helpView", helpView);
  binder.outlet("previewView", previewView);
  binder.outlet("previewIconImageView", previewIconImageView);
  binder.outlet("verifyIcon", verifyIcon);
  binder.outlet("titleLabel", titleLabel);
  binder.outlet("usernameLabel", usernameLabel);
  binder.outlet("membersLabel", membersLabel);
  binder.outlet("selectCategoryButton", selectCategoryButton);
  binder.outlet("confirmButton", confirmButton);
  binder.outlet("cancelButton", cancelButton);
  binder.action("addButtonAction", &AddChannelViewController::addButtonAction);
  binder.action("selectCategoryButtonAction", &AddChannelViewController::selectCategoryButtonAction);
  binder.action("confirmButtonAction", &AddChannelViewController::confirmButtonAction);
  binder.action("cancelButtonAction", &AddChannelViewController::cancelButtonAction);
  binder.action("showRequestButtonAction", &AddChannelViewController::showRequestButtonAction);
  binder.action("backAction", &AddChannelViewController::backAction);
}

void AddChannelViewController::viewDidLoad() {
  previewIconImageView->setCornerRadius(18);
  previewIconImageView->setClipsToBounds(true);
  // All four buttons get radius 20, and clipping makes the rounding crop their contents.
  for (const auto& button : {addButton.get(), showRequestsButton.get(), confirmButton.get(), cancelButton.get()}) {
    button->setCornerRadius(20);
    button->setClipsToBounds(true);
  }
  cancelButton->setBorderWidth(1);
  cancelButton->setBorderColor(ui::Color::named("appBlue"));
  channelTextField->setDelegate(weakAs<ui::TextFieldDelegate>());
  showArrangement(Arrangement::entry);
}

void AddChannelViewController::addButtonAction() {
  // A text that trims to nothing starts no fetch.
  const std::string link = trimmedLink(channelTextField->text());
  if (link.empty()) return;
  // Order 0 is passed for every fetch. replyOnMain moves the completion to the main queue, and
  // bindWeak drops it if the screen has gone.
  fetchInfo(link, 0, platform::replyOnMain(platform::bindWeak(
                         [](AddChannelViewController& self, std::optional<ChannelInfo> info, std::optional<ChannelInfoFailure>) {
                           // The failure argument is ignored, so a failed fetch leaves the current
                           // preview and selectedInfo as they were.
                           if (!info) return;
                           self.selectedInfo = info;
                           self.showPreview(*info);
                         },
                         this)));
}

void AddChannelViewController::showPreview(const ChannelInfo& info) {
  showArrangement(Arrangement::preview);
  // A missing title or member count shows as empty text.
  titleLabel->setText(info.title.value_or(""));
  usernameLabel->setText(info.username);
  membersLabel->setText(info.members.value_or(""));
  // The flag is true when the page does NOT carry the verified mark.
  verifyIcon->setHidden(info.isVerified);
  // The box symbol is the placeholder handed to loadImage for the picture.
  loadImage(info.imageUrl, ui::Image::systemSymbol("cube.box.fill"), previewIconImageView.get());
}

void AddChannelViewController::selectCategoryButtonAction() {
  auto navigation = navigationController();
  // Without a navigation stack the picker cannot be pushed, so the tap does nothing.
  if (!navigation) return;
  auto selection = instantiateScreen<CategorySelectionViewController>(kMainLayout);
  selection->selectedCategory = selectedCategory;
  // The picker keeps this callback as long as it lives, so it holds the screen weakly. A report
  // with no category keeps the current choice.
  selection->selectionAction = platform::bindWeak(
      [](AddChannelViewController& self, std::optional<Category> category) {
        if (!category) return;
        self.selectedCategory = category;
        self.selectCategoryButton->setTitle(category->title, ui::ControlState::Normal);
      },
      this);
  navigation->pushViewController(selection, true);
}

void AddChannelViewController::confirmButtonAction() {
  // Needs both a previewed channel and a chosen category; otherwise the tap does nothing.
  if (!selectedInfo || !selectedCategory) return;
  // The device id and a clock that reads the main queue's time go into the request.
  const ChannelRequest request = makeChannelRequest(*selectedInfo, *selectedCategory, Utility::shared().deviceId,
                                                    [] { return platform::MainQueue::shared().now(); });
  const std::optional<platform::json::Value> object = jsonObject(request);
  // A request that cannot be turned into JSON is not submitted and shows the failure alert
  // instead.
  if (!object) {
    showErrorAlert(kFailureMessage);
    return;
  }
  // The outcome reaches showOutcome only while the screen still exists.
  network->submitRequest(request, *object, platform::bindWeak(&AddChannelViewController::showOutcome, this));

}

void AddChannelViewController::showOutcome(NetworkHandler::SubmitOutcome outcome) {
  switch (outcome) {
    // Duplicate and failure leave the preview arrangement and both selections in place.
    case NetworkHandler::SubmitOutcome::duplicate:
      showErrorAlert(kDuplicateMessage);
      return;
    case NetworkHandler::SubmitOutcome::failure:
      showErrorAlert(kFailureMessage);
      return;
    case NetworkHandler::SubmitOutcome::success: {
      showArrangement(Arrangement::entry);
      channelTextField->setText("");
      auto alert = std::make_shared<ui::AlertController>("Thank you", kThanksMessage, ui::AlertStyle::Alert);
      alert->addAction({"OK", ui::AlertActionStyle::Cancel, {}});
      present(alert, true);
      return;
    }
  }
}

void AddChannelViewController::showErrorAlert(const std::string& message) {
  auto alert = std::make_shared<ui::AlertController>("Error", message, ui::AlertStyle::Alert);
  alert->addAction({"Ok", ui::AlertActionStyle::Default, {}});
  // Index 0 is the only action, the Ok button.
  alert->setPreferredAction(0);
  present(alert, true);
}

void AddChannelViewController::cancelButtonAction() { showArrangement(Arrangement::entry); }

void AddChannelViewController::showRequestButtonAction() {
  auto navigation = navigationController();
  if (!navigation) return;
  navigation->pushViewController(instantiateScreen<ChannelRequestStatusViewController>(kMainLayout), true);
}

void AddChannelViewController::backAction() { popScreen(*this); }

bool AddChannelViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

// entry shows the entry views and hides previewView, and preview does the reverse, so only one set
// is visible at a time.
void AddChannelViewController::showArrangement(Arrangement arrangement) {
  const bool entry = arrangement == Arrangement::entry;
  channelTextField->setHidden(!entry);
  addButton->setHidden(!entry);
  showRequestsButton->setHidden(!entry);
  helpView->setHidden(!entry);
  previewView->setHidden(entry);
}

}  // namespace wrenfold
