// The song screen's player: starting the song, the play, previous and next
// buttons, the remote control, the position slider, the loading spinner and
// what the player reports back.
#include <algorithm>
#include <cstdio>

#include "common/AnalyticsUtils.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Animation.h"
#include "player/VelmoPlayer.h"
#include "screens/home/ResultScreenServices.h"
#include "screens/home/SingleResultViewController.h"

namespace {

// Each call in this file passes its own size, so the 40 × 40 default is not used.
std::shared_ptr<platform::Image> image(const std::string& name, platform::Size size = {40, 40}) {
    return platform::Image::named(name, size);
}

}  // namespace

// When the player already holds this track, the method only brings the button in line with it and
// resumes or starts the track. Any other track is stopped and replaced by the screen's playlist at
// its current index. A screen opened from the recorder never starts playback here.
void SingleResultViewController::setUpMediaPlayer() {
    auto player = this->player();
    if (!player || !curTrack_) return;
    if (auto current = player->track(); current && current->isEqual(*curTrack_)) {
        if (player->isPlaying()) {
            setupPlayBtnState(false);
            return;
        }
        setupPlayBtnState(true);
        if (!fromRecorder_) {
            if (player->isPause())
                player->resume();
            else
                player->play();
        }
        return;
    }
    player->stop();
    setupPlayBtnState(true);
    // With no tracks to give, the player stays stopped and the button shows play.
    if (!trackList_ || trackList_->tracks().empty()) return;
    player->setPlaylist(trackList_->tracks(), trackList_->trackIndex());
    // Autoplay needs a network type equal to 4, so on any other type the new playlist waits for a
    // press.
    if (!fromRecorder_ && ResultScreenServices::shared().networkType() == 4) player->play();
}

void SingleResultViewController::setupPlayBtnState(bool showPlay) {
    if (!playButton_) return;
    // chinese_ must match the layout that was built, because the two branches use different assets
    // and sizes (48 against 60) on the same playButton_.
    if (chinese_) {
        playButton_->setImage(image(showPlay ? "music_play1@2x" : "music_pause1@2x", {48, 48}));
        playButton_->setImage(image(showPlay ? "music_play2@2x" : "music_pause2@2x", {48, 48}),
                              platform::ControlState::Highlighted);
    } else {
        playButton_->setImage(image(showPlay ? "single_pause@2x" : "single_play@2x", {60, 60}));
    }
}

void SingleResultViewController::showPlayerState() {
    auto player = this->player();
    auto current = player ? player->track() : nullptr;
    // Compared by song: a track without feed id equals no track, itself included.
    bool ours = current && curTrack_ && current->md5sum() == curTrack_->md5sum();
    // A different song counts as Idle, so the spinner stops and the button shows play.
    int state = ours ? player->playState() : int(VelmoPlayer::Idle);
    if (state == VelmoPlayer::Loading)
        startLoading();
    else
        stopLoading();
    // A song that opens plays nothing yet: the spinner says it waits, and
    // the button is not a playing song's.
    setupPlayBtnState(state != VelmoPlayer::Playing);
}

void SingleResultViewController::showSongPosition() {
    auto player = this->player();
    auto current = player ? player->track() : nullptr;
    // The method returns quietly unless the player holds this very song.
    if (!current || !curTrack_ || current->md5sum() != curTrack_->md5sum()) return;
    const double length = player->duration();
    if (!(length > 0)) return;  // not known yet: the first report brings it
    // For example, position 95 and length 190 put the knob at 0.5 and the labels at 01:35 and
    // 03:10. The clamp keeps a negative or over-long position inside the song.
    const double position = std::clamp(player->position(), 0.0, length);
    if (playSlider_ && !thumbTouched_) playSlider_->setValue(position / length);
    if (currentTimeLabel_) currentTimeLabel_->setText(timeText(position));
    if (totalTimeLabel_) totalTimeLabel_->setText(timeText(length));
    if (lrcView_) lrcView_->updateLyricWithTime(long(position));
}

void SingleResultViewController::showTrackLength() {
    // Without a current track the label reads 00:00.
    if (totalTimeLabel_) totalTimeLabel_->setText(timeText(curTrack_ ? curTrack_->length() : 0));
}

void SingleResultViewController::showOpeningPosition() {
    if (playSlider_ && !thumbTouched_) playSlider_->setValue(0);
    showSeekPosition(0);
}

void SingleResultViewController::showSeekPosition(double seconds) {
    if (currentTimeLabel_) currentTimeLabel_->setText(timeText(seconds));
    if (lrcView_) lrcView_->updateLyricWithTime(long(seconds));
}

void SingleResultViewController::onPlayButtonClicked() {
    auto player = this->player();
    if (!player) return;
    if (chinese_) {
        // Loading counts as playing here, so a press during loading pauses instead of starting a
        // second play. Starting play stops the lyric follow timer, leaving the lyric to the
        // player's progress reports.
        if (player->isPlaying() || player->playState() == VelmoPlayer::Loading) {
            player->pause();
        } else {
            player->play();
            stopLyricTimer();
        }
        return;
    }
    // Pausing happens only when the player is playing this screen's song. Any other state restarts
    // the playlist from scratch.
    if (player->isPlaying() && player->track() && curTrack_ && player->track()->md5sum() == curTrack_->md5sum()) {
        player->pause();
        playButton_->setImage(image("single_pause@2x", {60, 60}));
        return;
    }
    // The event is logged even when there is no current track to play.
    AnalyticsUtils::event("song_play");
    if (!curTrack_) return;
    player->stop();
    // Without a list, the current track alone becomes a one-song playlist.
    if (trackList_ && !trackList_->tracks().empty())
        player->setPlaylist(trackList_->tracks(), trackList_->trackIndex());
    else
        player->setPlaylist({curTrack_}, 0);
    player->play();
    playButton_->setImage(image("single_play@2x", {60, 60}));
}

void SingleResultViewController::onPrevButtonClicked() {
    if (auto player = this->player()) player->prev();
}

void SingleResultViewController::onNextButtonClicked() {
    if (auto player = this->player()) player->next();
}

void SingleResultViewController::remoteControlReceivedWithEvent(platform::RemoteControlEvent event) {
    switch (event) {
        // The desktop shows a song that opens as not playing: its Play
        // leaves the opening be, as its Pause leaves a paused song.
        case platform::RemoteControlEvent::Play: {
            auto player = this->player();
            // Play presses the button only when the player is not already heading to play, and
            // Pause or Stop only when it is. A repeated command therefore never flips the state
            // back.
            if (!player || !player->isOnItsWayToPlay()) onPlayButtonClicked();
            break;
        }
        case platform::RemoteControlEvent::Pause:
        case platform::RemoteControlEvent::Stop: {
            auto player = this->player();
            if (player && player->isOnItsWayToPlay()) onPlayButtonClicked();
            break;
        }
        case platform::RemoteControlEvent::TogglePlayPause: onPlayButtonClicked(); break;
        case platform::RemoteControlEvent::NextTrack: onNextButtonClicked(); break;
        case platform::RemoteControlEvent::PreviousTrack: onPrevButtonClicked(); break;
    }
}

void SingleResultViewController::onSliderValueChanged() { thumbTouched_ = true; }

// A seek happens only while the song is playing; otherwise the knob stays where it was let go.
void SingleResultViewController::onSliderReleased() {
    thumbTouched_ = false;
    auto player = this->player();
    if (!player || !playSlider_ || !player->isPlaying()) return;
    double duration = player->duration();
    // The target stays at least 2 seconds before the end. For example, duration 200 and value
    // 0.995 give 199, which becomes 198. A song shorter than 2 seconds seeks to 0.
    double target = std::max(0.0, std::min(playSlider_->value() * duration, duration - 2));
    player->seekTo(target);
    showSeekPosition(target);
}

void SingleResultViewController::onSliderCancelled() {
    thumbTouched_ = false;
    showSongPosition();
}

std::string SingleResultViewController::timeText(double seconds) {
    // Zero, negative and NaN values all read 00:00. Fractions are dropped, so 125.7 gives 02:05.
    // Minutes are not capped: 6000 gives 100:00.
    long whole = seconds > 0 ? long(seconds) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", whole / 60, whole % 60);
    return text;
}

void SingleResultViewController::refreshBufferingRatio(double ratio) {
    // The clamped ratio is stored even while no fill view exists. For example, 0.25 makes the fill
    // 80 of 320 points wide.
    bufferingRatio_ = std::clamp(ratio, 0.0, 1.0);
    if (!bufferFill_) return;
    auto frame = bufferFill_->frame();
    bufferFill_->setFrame({frame.origin.x, frame.origin.y, bufferingRatio_ * 320, frame.size.height});
}

void SingleResultViewController::startLoading() {
    // The guard keeps repeated loading reports from stacking a second animation on a spinner that
    // is already turning.
    if (!loadingImageView_ || !loadingImageView_->isHidden() || loadingImageView_->animationForKey("loading")) return;
    auto spin = platform::Animation::basic("transform.rotation.z");
    spin->fromValue = 0.0;
    // The spinner turns once a second, counter-clockwise, until stopLoading removes it.
    spin->toValue = -2 * M_PI;
    spin->duration = 1.0;
    spin->repeatCount = platform::Animation::kForever;
    loadingImageView_->addAnimation(spin, "loading");
    // The tag is 1 while spinning and 0 after, mirroring the spinner's visibility.
    loadingImageView_->setTag(1);
    loadingImageView_->setHidden(false);
}

void SingleResultViewController::stopLoading() {
    if (!loadingImageView_ || loadingImageView_->isHidden()) return;
    loadingImageView_->removeAllAnimations();
    loadingImageView_->setTag(0);
    loadingImageView_->setHidden(true);
}

void SingleResultViewController::onVelmoPlayerTrackChanged(const std::shared_ptr<Track>& track) {
    setupPlayBtnState(true);
    // A report of the same track only resets the button. A new track also clears fromRecorder_,
    // stops the lyric timer, and resets the buffer and slider to the start.
    if (!track || (curTrack_ && track->isEqual(*curTrack_))) return;
    curTrack_ = track;
    fromRecorder_ = false;
    stopLyricTimer();
    refreshTrackUI();
    refreshBufferingRatio(0);
    showOpeningPosition();
}

void SingleResultViewController::onVelmoPlayerPlaying() {
    stopLoading();
    setupPlayBtnState(false);
}

void SingleResultViewController::onVelmoPlayerLoading() {
    setupPlayBtnState(true);
    startLoading();
}

void SingleResultViewController::onVelmoPlayerBuffering(float ratio) { refreshBufferingRatio(ratio); }

void SingleResultViewController::onVelmoPlayerPause() {
    stopLoading();
    setupPlayBtnState(true);
}

void SingleResultViewController::onVelmoPlayerFinish() {
    // At the end, the current time label shows the full length.
    if (auto player = this->player(); player && currentTimeLabel_) currentTimeLabel_->setText(timeText(player->duration()));
    setupPlayBtnState(true);
}

void SingleResultViewController::onVelmoPlayerError(const platform::Error& error) {
    stopLoading();
    setupPlayBtnState(true);
    auto weak = weakSelf();
    std::string text = error.localizedDescription;
    // The toast is posted to the main queue and dropped if the screen is gone by the time it runs.
    platform::DispatchQueue::main()->async([weak, text] {
        if (auto screen = weak.lock()) screen->toast(text);
    });
}

void SingleResultViewController::onVelmoPlayerPercent(float percent, float position, float duration) {
    // While a finger holds the knob, the whole report is ignored: the lyric and the time label do
    // not move either.
    if (!playSlider_ || thumbTouched_) return;
    playSlider_->setValue(percent);
    if (lrcView_) lrcView_->updateLyricWithTime(long(position));
    if (currentTimeLabel_) currentTimeLabel_->setText(timeText(position));
    // A stream not yet open reports no length: the answer's, if it said one, stays.
    if (duration > 0) {
        if (totalTimeLabel_) totalTimeLabel_->setText(timeText(duration));
    } else {
        showTrackLength();
    }
}
