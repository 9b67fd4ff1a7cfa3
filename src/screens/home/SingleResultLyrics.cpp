// What the song screen shows of the song itself: the album art, the lyric
// over the cover (following a live result's estimated position), the
// picking of lyric lines to share, and the artist's hot songs.
#include <cmath>

#include "common/PixwellImageViewLoader.h"
#include "common/AlbumArtAddress.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/UnreadableAnswer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "screens/home/HotSongCell.h"
#include "screens/home/SingleResultViewController.h"
#include "platform/foundation/JsonLimits.h"

namespace {

bool isCancellation(const platform::Error& error) { return error.code == platform::kURLErrorCancelled; }

// The lyric's lines, held with the lyric rather than copied: the views share them.
std::shared_ptr<const std::vector<LyricLine>> linesOf(const std::shared_ptr<LyricItem>& item) {
    if (!item || !item->lrcArray) return std::make_shared<const std::vector<LyricLine>>();
    return {item, &*item->lrcArray};
}

}  // namespace

void SingleResultViewController::loadCover(const std::string& size) {
    if (!coverImageView_ || !curTrack_) return;
    PixwellImageViewLoader::setImageWithURL(coverImageView_, albumArtAddress(curTrack_->md5sum().value_or(""), size),
                                            platform::Image::named(kCoverPlaceholder, coverImageView_->frame().size));
}

// --- lyric ---------------------------------------------------------------------------

void SingleResultViewController::loadLyricInBackground() {
    if (!curTrack_) return;
    // The loader does its own work in the background; starting it here keeps
    // the loader pointer on the main thread with the rest of the screen.
    if (lrcLoader_) {
        if (lrcLoader_->isExcuting()) lrcLoader_->cancelLoader();
        lrcLoader_->setDelegate({});
    }
    lrcLoader_ = LyricLoader::create();
    lrcLoader_->setDelegate(self<LyricLoaderDelegate>());
    lrcLoader_->loadLyric(curTrack_->md5sum());
}

void SingleResultViewController::onLyricLoadCompleted(const std::shared_ptr<LyricItem>& item) {
    if (!item) return;
    lyricItem_ = item;
    buildLyricView();
    const auto lines = linesOf(item);
    lrcView_->setLines(lines);
    // The player's own song starts the lyric where the song stands.
    if (openedFromPlayer_) showSongPosition();
    if (!fromRecorder_ || lines->size() < kLyricMinLines) return;
    showLyricOverCover();
    // Only a live result's song plays in the room; the player's own song,
    // playing or stopped, moves the lyric by its progress reports alone.
    if (openedFromPlayer_) return;
    playOffset_ += item->timeCostOnLoading * 1000;
    stopLyricTimer();
    auto weak = weakSelf();
    lrcTimer_ = platform::Timer::scheduled(kLyricFollowSeconds, true, [weak](const std::shared_ptr<platform::Timer>&) {
        if (auto screen = weak.lock()) screen->autoUpdateLyric();
    });
}

void SingleResultViewController::onLyricLoadFailed(const platform::Error&) {}

void SingleResultViewController::buildLyricView() {
    if (lrcView_) return;
    lrcView_ = platform::construct<LyricView>(platform::Rect(0, 0, 320, 320));
    auto weak = weakSelf();
    auto tap = std::make_shared<platform::TapGestureRecognizer>();
    tap->addAction([weak](platform::GestureRecognizer&) {
        if (auto screen = weak.lock()) screen->onLyricViewTapped();
    });
    lrcView_->addGestureRecognizer(tap);
    auto press = std::make_shared<platform::LongPressGestureRecognizer>();
    press->addAction([weak](platform::GestureRecognizer& recognizer) {
        if (recognizer.state() != platform::GestureRecognizer::State::Began) return;
        if (auto screen = weak.lock()) screen->onLyricViewLongPressed();
    });
    lrcView_->addGestureRecognizer(press);
    lrcView_->setAlpha(0);
    lrcView_->setHidden(true);
}

void SingleResultViewController::showLyricOverCover() {
    if (!lrcView_ || !cnCoverView_) return;
    cnCoverView_->addSubview(lrcView_);
    cnCoverView_->bringSubviewToFront(lrcView_);
    // The lyric covers the picture, not the cover's two buttons: drawn
    // through it they would look live and take its taps instead.
    for (const auto& button : {reportButton_, collectButton_})
        if (button && button->superview() == cnCoverView_) cnCoverView_->bringSubviewToFront(button);
    lrcView_->setHidden(false);
    auto lyric = lrcView_;
    platform::View::animate(0.3, [lyric] { lyric->setAlpha(0.9); });
}

void SingleResultViewController::autoUpdateLyric() {
    if (!lyricItem_ || !lyricItem_->lrcArray || lyricItem_->lrcArray->empty() || !lrcView_) {
        stopLyricTimer();
        return;
    }
    const long last = lyricItem_->lrcArray->back().startTime;
    const long seconds = long(std::floor(playOffset_ / 1000));
    if (seconds * 100 < last) {
        lrcView_->updateLyricWithTime(seconds);
        playOffset_ += 500;
    } else {
        stopLyricTimer();
    }
}

void SingleResultViewController::stopLyricTimer() {
    if (lrcTimer_) lrcTimer_->invalidate();
    lrcTimer_.reset();
}

void SingleResultViewController::onCoverViewTapped() {
    if (lrcView_ && lrcView_->isHidden()) showLyricOverCover();
}

void SingleResultViewController::onLyricViewTapped() {
    auto lyric = lrcView_;
    if (!lyric) return;
    platform::View::animate(0.3, [lyric] { lyric->setAlpha(0); }, [lyric](bool) {
        // A show in the meantime wins.
        if (lyric->alpha() > 0.01) return;
        lyric->setHidden(true);
        lyric->removeFromSuperview();
    });
}

void SingleResultViewController::onLyricViewLongPressed() {
    if (lrcShareView_ && lrcShareView_->alpha() > 0) return;
    if (!lrcShareView_) {
        lrcShareView_ = platform::construct<LyricShareView>(view()->bounds());
        lrcShareView_->setDelegate(self<LyricShareViewDelegate>());
        lrcShareView_->setHidden(true);
        lrcShareView_->setAlpha(0);
    }
    lrcShareView_->setLines(linesOf(lyricItem_));
    view()->addSubview(lrcShareView_);
    view()->bringSubviewToFront(lrcShareView_);
    auto picker = lrcShareView_;
    platform::View::animate(0.2, [picker] { picker->setAlpha(1); });
    picker->setHidden(false);
}

void SingleResultViewController::shareLyricWithString(const std::optional<std::string>& text) {
    if (auto picker = lrcShareView_) {
        platform::View::animate(0.2, [picker] { picker->setAlpha(0); }, [picker](bool) {
            if (picker->alpha() > 0.01) return;
            picker->setHidden(true);
            picker->removeFromSuperview();
        });
    }
    if (!text) return;
    onLyricViewTapped();
    gotoShareWithStr(text);
}

// --- hot songs -----------------------------------------------------------------------

void SingleResultViewController::loadHotSongs() {
    if (!curTrack_) return;
    if (hotSongSpinner_) hotSongSpinner_->startAnimating();
    if (hotSongsRequest_) hotSongsRequest_->cancel();
    const std::string url = AppSettings::webApiUrl(kArtistMusicPath) + "?" +
                            HttpUtils::queryString({{"artist", curTrack_->artist().value_or("")}});
    auto weak = weakSelf();
    auto handle = std::make_shared<HttpUtils::Handle>();
    hotSongsRequest_ = HttpUtils::doGet(
        url,
        [weak, handle](const std::string& bytes) {
            auto screen = weak.lock();
            if (!screen || screen->hotSongsRequest_ != *handle) return;
            if (screen->hotSongSpinner_) screen->hotSongSpinner_->stopAnimating();
            auto answer = platform::parseUntrustedJson(bytes);
            if (answer.is_discarded()) {
                // The songs shown so far stay.
                screen->toast(UnreadableAnswer::text());
                return;
            }
            if (!answer.is_array()) return;
            // Only song objects take one of the few rows: anything else in the
            // list would show as a blank row and push a real song out.
            auto songs = nlohmann::json::array();
            for (auto& element : answer)
                if (element.is_object()) songs.push_back(std::move(element));
            if (songs.empty()) return;
            screen->hotSongs_ = std::move(songs);
            if (screen->hotSongTable_) screen->hotSongTable_->reloadData();
        },
        [weak, handle](const platform::Error& error) {
            auto screen = weak.lock();
            // A request given up for a newer one, or by a closed screen, says nothing.
            if (!screen || screen->hotSongsRequest_ != *handle || isCancellation(error)) return;
            if (screen->hotSongSpinner_) screen->hotSongSpinner_->stopAnimating();
            screen->toast(error.localizedDescription);
        });
    *handle = hotSongsRequest_;
}

int SingleResultViewController::numberOfRows(platform::TableView&, int) {
    return int(std::min<std::size_t>(hotSongs_.size(), kMaxHotSongs));
}

std::optional<double> SingleResultViewController::heightForRow(platform::TableView&, platform::IndexPath) {
    return 72.0;
}

std::shared_ptr<platform::TableViewCell> SingleResultViewController::cellForRow(platform::TableView& table,
                                                                                platform::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<HotSongCell>(table.dequeueReusableCell(HotSongCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<HotSongCell>();
    const auto& song = hotSongs_.at(std::size_t(path.row));
    if (song.is_object()) {
        // Service data: read through the typed accessors, never a throwing read.
        cell->songName()->setText(stringForKey(song, "name"));
        cell->songSinger()->setText(stringForKey(song, "artist_name"));
        std::string md5 = song.contains("image") && song["image"].is_string() ? song["image"].get<std::string>() : "";
        PixwellImageViewLoader::setImageWithURL(cell->songCover(), albumArtAddress(md5, "small"),
                                                platform::Image::named(kHotSongPlaceholder, {57, 57}));
    }
    return cell;
}

void SingleResultViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
    table.deselectRow(path, false);
    if (path.row < 0 || std::size_t(path.row) >= hotSongs_.size()) return;
    const auto& song = hotSongs_[std::size_t(path.row)];
    if (!song.is_object()) return;
    auto text = [&](const char* key) -> std::optional<std::string> {
        if (song.contains(key) && song[key].is_string()) return song[key].get<std::string>();
        return std::nullopt;
    };
    auto track = Track::create(text("name"), text("artist_name"), text("image"), std::nullopt, std::nullopt, 0,
                               std::string(kHotSongSource), std::string(), true);
    auto list = std::make_shared<TrackList>();
    list->setTracks({track});
    list->setTrackIndex(0);
    auto screen = std::make_shared<SingleResultViewController>();
    screen->setTrackList(list);
    screen->setCurTrack(track);
    pushScreen(screen);
}
