#pragma once

#include <memory>
#include <string>

#include "common/PixwellWebImageManager.h"
#include "platform/ui/ImageView.h"

// Asynchronous loading of an address into an image view: the placeholder
// shows at once, the image replaces it when it arrives (from the caches or
// the network); on failure the placeholder stays. A new load into the same
// view replaces the old one, so a reused table cell never shows a late image
// of the row it showed before. Main thread only.
class PixwellImageViewLoader {
public:
    static void setImageWithURL(const std::shared_ptr<platform::ImageView>& imageView, const std::string& url,
                                std::shared_ptr<platform::Image> placeholder = nullptr, unsigned options = 0,
                                PixwellWebImageManager::Completed completed = nullptr);
    // The view keeps what it shows; its pending load will not change it.
    static void cancelCurrentImageLoad(const std::shared_ptr<platform::ImageView>& imageView);
    // The address of the view's pending load ("" when none).
    static std::string imageURL(const std::shared_ptr<platform::ImageView>& imageView);
};
