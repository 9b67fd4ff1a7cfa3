/*
 * Shows the similar-songs list for one song id. create stores the id, loadView lays out a
 * full-width table under the nav bar, and viewDidLoad logs an analytics event and starts the
 * request. The shared song-list base does the fetching and display; this file supplies only the
 * query URL and a function that extracts the list from the answer.
 */
#include "discovery/SimilarSongViewController.h"

#include "common/AnalyticsUtils.h"
#include "common/AppSettings.h"
#include "discovery/DiscoveryRequests.h"
#include "platform/foundation/Device.h"

using platform::Rect;

std::shared_ptr<SimilarSongViewController> SimilarSongViewController::create(const std::string& md5sum) {
    auto page = std::make_shared<SimilarSongViewController>();
    // The id must be set before viewDidLoad, because loadSimilarSongByMd5sum reads md5sum_ at that
    // point. An empty id is still sent as the query value.
    page->setMd5sum(md5sum);
    return page;
}

SimilarSongViewController::SimilarSongViewController()
    : DiscoverySongListViewController({"src_similar", "image", true, "", "", "No %@'s track information on iTunes"},
                                      "similar", kCellIdentifier, kRowHeight) {}

void SimilarSongViewController::loadView() {
    BaseViewController::loadView();
    setTVTitle(discovery::text("title_similar_song"));
    addTable(Rect(0, kNavBarHeight, platform::Device::screenWidth(), platform::Device::screenHeight() - kNavBarHeight));
    bringNavBarToFront();
}

void SimilarSongViewController::viewDidLoad() {
    DiscoverySongListViewController::viewDidLoad();
    AnalyticsUtils::event("song_similar");
    loadSimilarSongByMd5sum();
}

void SimilarSongViewController::loadSimilarSongByMd5sum() {
    // The extractor returns nullopt for any answer that is not an object with an array under
    // "playlist". For example, {"playlist": null} or a bare array gives no list.
    startRequest(AppSettings::webApiUrl(kSimilarPath) + "?" + HttpUtils::queryString({{"id", md5sum_}}),
                 [](const nlohmann::json& answer) -> std::optional<nlohmann::json> {
                     if (!answer.is_object()) return std::nullopt;
                     auto playlist = answer.find("playlist");
                     if (playlist == answer.end() || !playlist->is_array()) return std::nullopt;
                     return *playlist;
                 });
}
