/*
 * Drops the web image cache's entry for a photo address; an empty address is ignored.
 */
#include "services/ProfilePhotoCache.h"

#include "common/PixwellWebImageManager.h"

void forgetCachedProfilePhoto(const std::string& url) {
    if (url.empty()) return;
    PixwellWebImageManager::sharedManager().imageCache().removeImageForKey(url);
}
