/*
 * Loads a remote image into an image view without letting a late answer overwrite a newer image.
 * loadImage shows the placeholder first and records the view's image generation. The fetch's
 * answer is applied only while the view still exists and its generation has not moved.
 * sharedImageFetch adapts the shared loader to the ImageFetch shape, so callers can pass another
 * fetch.
 */
#include "app/Services/ImageLoading.h"

#include "platform/runtime/BindWeak.h"
#include "platform/runtime/ThreadCheck.h"
#include "platform/web/Url.h"

namespace wrenfold {

ImageFetch sharedImageFetch() {
  return [](const std::string& address, platform::web::ImageLoader::Delivery deliver) {
    platform::web::ImageLoader::shared().load(address, std::move(deliver));
  };
}

void loadImage(const std::optional<std::string>& address, const platform::ui::Image& placeholder,
               const std::shared_ptr<platform::ui::ImageView>& view, const ImageFetch& fetch) {
  PLATFORM_CHECK_MAIN_THREAD();
  if (!view) return;
  // The placeholder is set even when nothing will be fetched, so a reused view never keeps the
  // previous row's picture.
  view->setImage(placeholder);
  if (!address || !platform::web::Url::parse(*address) || !fetch) return;
  // Read after the placeholder is set, so the placeholder itself does not count as a later image.
  const uint64_t generation = view->imageGeneration();
  fetch(*address, platform::bindWeak(
                      [generation](platform::ui::ImageView& target, std::shared_ptr<const platform::web::ImageData> image) {
                        // A null image (failed fetch) or any image set since the request leaves
                        // the view as it is.
                        if (!image || target.imageGeneration() != generation) return;
                        target.setImage(platform::ui::Image::loaded(std::move(image)));
                      },
                      view));
}

}  // namespace wrenfold
