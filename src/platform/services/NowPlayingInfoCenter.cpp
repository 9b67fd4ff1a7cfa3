/*
 * Keeps the song, its history, the playback state and the playback time under one mutex. It tells
 * MprisPlayer when something sent to the desktop has changed. Each notification is made after the
 * lock is released, because MprisProperties reads back through these getters, which take the same
 * mutex.
 */
#include "platform/services/NowPlayingInfoCenter.h"

#include "platform/services/MprisPlayer.h"

namespace platform {

NowPlayingInfoCenter& NowPlayingInfoCenter::defaultCenter() {
    static NowPlayingInfoCenter center;
    return center;
}

void NowPlayingInfoCenter::setNowPlayingInfo(std::optional<NowPlayingInfo> info) {
    {
        std::lock_guard guard(mutex_);
        // A null info clears the song but adds nothing to the history; the same info set twice is
        // recorded twice.
        if (info) history_.push_back(*info);
        current_ = std::move(info);
    }
    MprisPlayer::shared().nowPlayingChanged();
}

std::optional<NowPlayingInfo> NowPlayingInfoCenter::nowPlayingInfo() const {
    std::lock_guard guard(mutex_);
    return current_;
}

std::vector<NowPlayingInfo> NowPlayingInfoCenter::history() const {
    std::lock_guard guard(mutex_);
    return history_;
}

void NowPlayingInfoCenter::setPlaybackState(PlaybackState state) {
    {
        std::lock_guard guard(mutex_);
        // An unchanged state sends nothing.
        if (state_ == state) return;
        state_ = state;
    }
    MprisPlayer::shared().nowPlayingChanged();
}

PlaybackState NowPlayingInfoCenter::playbackState() const {
    std::lock_guard guard(mutex_);
    return state_;
}

void NowPlayingInfoCenter::setPlaybackTime(double elapsedSeconds, double durationSeconds) {
    bool lengthChanged;
    {
        std::lock_guard guard(mutex_);
        // The comparison is exact: any change of the duration announces new metadata, while a
        // change in elapsed time alone never does.
        lengthChanged = duration_ != durationSeconds;
        elapsed_ = elapsedSeconds;
        duration_ = durationSeconds;
    }
    // The position alone is read when asked; the length is part of the song's description.
    if (lengthChanged) MprisPlayer::shared().nowPlayingChanged();
}

double NowPlayingInfoCenter::elapsedSeconds() const {
    std::lock_guard guard(mutex_);
    return elapsed_;
}

double NowPlayingInfoCenter::durationSeconds() const {
    std::lock_guard guard(mutex_);
    return duration_;
}

void NowPlayingInfoCenter::clear() {
    {
        std::lock_guard guard(mutex_);
        current_.reset();
        history_.clear();
        state_ = PlaybackState::Stopped;
        elapsed_ = 0;
        duration_ = 0;
    }
    // Always announces, even if nothing was set.
    MprisPlayer::shared().nowPlayingChanged();
}

}  // namespace platform
