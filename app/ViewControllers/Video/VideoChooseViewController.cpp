#include "app/ViewControllers/Video/VideoChooseViewController.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void VideoChooseViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("selectButton", selectButton);
  binder.outlet("imageView", imageView);
  binder.outlet("videoIconButton", videoIconButton);
  binder.outlet("shareButton", shareButton);
  binder.outlet("cancelButton", cancelButton);
  binder.outlet("loadingIndicator", loadingIndicator);
  binder.action("selectVideoAction", &VideoChooseViewController::selectVideoAction);
  binder.action("playButtonAction", &VideoChooseViewController::playButtonAction);
  binder.action("shareButtonAction", &VideoChooseViewController::shareButtonAction);
  binder.action("cancelButtonAction", &VideoChooseViewController::cancelButtonAction);
}

}  // namespace wrenfold
