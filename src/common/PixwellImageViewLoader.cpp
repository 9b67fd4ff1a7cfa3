/*
 * Ties each image view to at most one pending load, kept by the shared manager. Setting an address
 * cancels the view's earlier load, shows the placeholder at once and registers the new token under
 * the view. The completion holds the view only weakly, so a view that has gone is neither kept
 * alive nor touched when the image arrives.
 */
#include "common/PixwellImageViewLoader.h"

void PixwellImageViewLoader::setImageWithURL(const std::shared_ptr<platform::ImageView>& imageView,
                                             const std::string& url, std::shared_ptr<platform::Image> placeholder,
                                             unsigned options, PixwellWebImageManager::Completed completed) {
    if (!imageView) return;
    auto& manager = PixwellWebImageManager::sharedManager();
    // The earlier load is cancelled before the placeholder goes up. Its completion then finds its
    // token cancelled and cannot draw the previous row's image over this one.
    manager.cancelCurrentLoad(imageView);
    imageView->setImage(std::move(placeholder));
    std::weak_ptr<platform::ImageView> weak = imageView;
    auto token = manager.downloadImageWithURL(
        url, options,
        [weak, completed](std::shared_ptr<platform::Image> image, std::optional<platform::Error> error,
                          PixwellImageCacheType type, const std::string& loaded) {
            auto view = weak.lock();
            if (!view) return;
            // The view's entry is dropped on every completion, failed ones too, so imageURL
            // returns "" once the load is over.
            PixwellWebImageManager::sharedManager().forgetCurrentLoad(std::weak_ptr<void>(view));
            if (image) view->setImage(image);
            if (completed) completed(image, error, type, loaded);
        });
    // The owner is set on the token here. From then on, isWanted reports false to the downloader
    // as soon as the view is destroyed.
    manager.setCurrentLoad(imageView, token, url);
}

void PixwellImageViewLoader::cancelCurrentImageLoad(const std::shared_ptr<platform::ImageView>& imageView) {
    if (imageView) PixwellWebImageManager::sharedManager().cancelCurrentLoad(imageView);
}

std::string PixwellImageViewLoader::imageURL(const std::shared_ptr<platform::ImageView>& imageView) {
    return imageView ? PixwellWebImageManager::sharedManager().currentLoadURL(imageView) : std::string();
}
