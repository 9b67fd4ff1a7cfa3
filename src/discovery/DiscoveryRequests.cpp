/*
 * Small helpers the discovery screens share: the chart language code, localized texts, a toast
 * that needs a view, a standard song track, and a check for cancelled requests.
 */
#include "discovery/DiscoveryRequests.h"

#include "common/HttpUtils.h"
#include "common/ShareUtils.h"
#include "platform/foundation/Localization.h"
#include "player/Track.h"

namespace discovery {

std::string chartLanguage() {
    const std::string language = ShareUtils::getCurrentLanguage();
    // Only "zh-Hans" is mapped; "zh-Hant", for example, is passed on unchanged.
    return language == "zh-Hans" ? "zh" : language;
}

std::string text(const std::string& key) { return platform::Localization::shared().string(key); }

void toast(const std::string& message, const std::shared_ptr<platform::View>& view) {
    // A null view shows nothing.
    if (view) HttpUtils::ShowAlertWithText(message, view);
}

std::shared_ptr<Track> makeTrack(const std::string& title, const std::string& artist, const std::string& md5sum,
                                 const std::string& source) {
    return Track::create(title, artist, md5sum, std::nullopt, std::nullopt, 0, source, std::string(), true);
}

bool isCancellation(long code) { return code == platform::kURLErrorCancelled; }

}  // namespace discovery
