/*
 * Builds the lock screen's now-playing information for a track and publishes it. assemble fills
 * title, artist and album with fallbacks, then makes two blocking fetches: the album-art address
 * by md5sum, and the picture it names. The picture is kept only when its address is a web address
 * and its bytes start like an image. refresh runs this on a global queue and sets the result on
 * the main queue.
 */
#include "player/NowPlayingUpdater.h"

#include <future>

#include "common/AlbumArtAddress.h"
#include "common/ShareUtils.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Utf8.h"
#include "player/AudioAddress.h"
#include "player/Track.h"
#include "player/VelmoPlayer.h"
#include "platform/ui/PictureHeader.h"
#include "platform/ui/WebAddress.h"

namespace {

constexpr double kFetchTimeout = 20;
constexpr const char* kUnknown = "unknown";

// Strips spaces, tabs and line breaks at both ends: " abc \n" becomes "abc", and an all-blank text
// becomes empty.
std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n";
    size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Whether the bytes are an image the lock screen can show (PNG, JPEG or GIF).
bool looksLikeImage(const std::string& bytes) {
    // rfind with position 0 only matches at the start, so each test is a starts-with check.
    return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0 || bytes.rfind("\xFF\xD8\xFF", 0) == 0 ||
           bytes.rfind("GIF87a", 0) == 0 || bytes.rfind("GIF89a", 0) == 0;
}

}  // namespace

std::optional<std::string> NowPlayingUpdater::fetchSynchronously(const std::string& url) {
    platform::HttpRequestSpec spec;
    spec.url = url;
    spec.timeout = platform::seconds(kFetchTimeout);
    // The same fetch serves the album art's address and then its picture.
    spec.maxBodyBytes = platform::kMaxPictureBytes;
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = answer->get_future();
    platform::HttpClient::shared()->send(
        std::move(spec),
        [answer](platform::HttpResult result) {
            // Only a status from 200 to 299 yields the body; no response or any other status gives
            // nullopt.
            bool ok = result.response && result.response->status >= 200 && result.response->status <= 299;
            answer->set_value(ok ? std::optional<std::string>(result.response->body) : std::nullopt);
        },
        platform::DispatchQueue::global(platform::DispatchQueue::Priority::Default));
    return future.get();
}

std::optional<platform::NowPlayingInfo> NowPlayingUpdater::assemble(const std::shared_ptr<Track>& track) {
    if (!track) return std::nullopt;
    platform::NowPlayingInfo info;
    info.title = track->title().value_or(kUnknown);
    info.artist = track->artist().value_or(kUnknown);
    // The song's own album where known; the player's title otherwise.
    info.albumTitle = track->album() && !track->album()->empty() ? *track->album() : VelmoPlayer::kAlbumTitle;
    // Each fetch has its own 20-second timeout, and the two run one after the other on the calling
    // thread.
    if (track->md5sum()) {
        std::string albumUrl = albumArtAddress(*track->md5sum(), "big");
        // The answer is the image's address; only a web address is followed.
        if (auto address = fetchSynchronously(albumUrl)) {
            std::string imageUrl = trimmed(platform::sanitizeUtf8(*address));
            if (platform::webaddress::isWeb(imageUrl)) {
                if (auto bytes = fetchSynchronously(imageUrl); bytes && looksLikeImage(*bytes))
                    info.artworkData = *bytes;
            }
        }
    }
    // Any failure on the way, or a track without an md5sum, leaves the data empty and falls back
    // to the named default artwork.
    if (info.artworkData.empty()) info.artworkName = VelmoPlayer::kDefaultArtwork;
    return info;
}

void NowPlayingUpdater::refresh(std::shared_ptr<Track> track, std::weak_ptr<void> alive) {
    platform::DispatchQueue::global()->async([track = std::move(track), alive = std::move(alive)] {
        // Does nothing unless ShareUtils::isChinese() holds. alive is checked again on the main
        // queue because its owner may go while the fetches run.
        if (!ShareUtils::isChinese() || !track || alive.expired()) return;
        auto info = assemble(track);
        platform::DispatchQueue::main()->async([info = std::move(info), alive] {
            if (alive.expired() || !info) return;
            platform::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(info);
        });
    });
}
