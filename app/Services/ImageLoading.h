#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/web/ImageLoader.h"

namespace wrenfold {

// How an image is fetched: the address and where to deliver the image (null on failure), on
// the main queue. By default the shared image loader.
using ImageFetch = std::function<void(const std::string& address, platform::web::ImageLoader::Delivery deliver)>;
ImageFetch sharedImageFetch();

// The image loading step of the cells and the Add channel preview: shows `placeholder` in
// `view` at once; when `address` is present and forms an address (web::Url::parse), fetches
// the image and shows it on arrival. The arrival is dropped when the view has gone or has
// been given any other image since (a reused cell configured for another row, another
// address), so a reused cell never shows a stale picture. A failed fetch leaves the
// placeholder. The view is held weakly. Main thread only.
void loadImage(const std::optional<std::string>& address, const platform::ui::Image& placeholder,
               const std::shared_ptr<platform::ui::ImageView>& view, const ImageFetch& fetch = sharedImageFetch());

}  // namespace wrenfold
