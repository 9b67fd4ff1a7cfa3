/*
 * Gives the discovery screens one entry point for downloading a song. It looks the md5sum up in
 * the shared download manager first. A known entry is reported, or resumed when asked to and
 * stopped or paused, and is never started again. Only an unknown song is counted, started as a new
 * item and announced.
 */
#include "discovery/DiscoveryDownloads.h"

#include "common/AnalyticsUtils.h"
#include "discovery/DiscoveryRequests.h"
#include "services/DownloadFailureNotice.h"
#include "services/VelmoDownloadManager.h"
#include "services/AppServices.h"
#include "storage/DBDownloadItem.h"

namespace discovery {

std::string addedToDownloadsText(const std::string& artist, const std::string& title) {
    // For artist "A" and title "B" this gives "A-B", a line break, then the localized label.
    return artist + "-" + title + "\n" + text("label_add_to_download");
}

void downloadSong(const std::string& md5sum, const std::string& title, const std::string& artist,
                  bool resumeStopped, const std::shared_ptr<platform::View>& view,
                  std::shared_ptr<DownloadFailureNotice>& notice) {
    auto& services = AppServices::shared();
    auto manager = services.downloads();
    // With no manager the call ends silently, with no toast and no notice set up.
    if (!manager) return;
    // Runs before the lookup, so the paths that only report a known entry also pass through it.
    DownloadFailureNotice::ensure(notice, manager, view);
    if (auto known = manager->entryFor(md5sum)) {
        if (known->state == DBDownloadItem::kStateDownloaded) {
            toast(text("label_already_in_downloaded"), view);
        } else if (resumeStopped && (known->state == DBDownloadItem::kStateStopped ||
                                     known->state == DBDownloadItem::kStatePaused)) {
            // The manager's existing entry is resumed, not a new item.
            manager->resume(known);
            toast(addedToDownloadsText(artist, title), view);
        } else {
            // A known entry in any other state, or a stopped or paused one when resumeStopped is
            // false, is only reported.
            toast(text("label_already_in_downloading"), view);
        }
        return;
    }
    AnalyticsUtils::event("song_download");
    // Both counts are sent only for songs the manager did not know yet.
    services.addUserStatistic("8", md5sum);
    auto item = std::make_shared<DBDownloadItem>();
    item->md5sum = md5sum;
    item->title = title;
    item->artist = artist;
    manager->start(item);
    toast(addedToDownloadsText(artist, title), view);
}

}  // namespace discovery
