#include "platform/services/NowPlayingInfoCenter.h"

namespace platform {

NowPlayingInfoCenter& NowPlayingInfoCenter::defaultCenter() {
    static NowPlayingInfoCenter center;
    return center;
}

void NowPlayingInfoCenter::setNowPlayingInfo(std::optional<NowPlayingInfo> info) {
    std::lock_guard guard(mutex_);
    if (info) history_.push_back(*info);
    current_ = std::move(info);
}

std::optional<NowPlayingInfo> NowPlayingInfoCenter::nowPlayingInfo() const {
    std::lock_guard guard(mutex_);
    return current_;
}

std::vector<NowPlayingInfo> NowPlayingInfoCenter::history() const {
    std::lock_guard guard(mutex_);
    return history_;
}

void NowPlayingInfoCenter::clear() {
    std::lock_guard guard(mutex_);
    current_.reset();
    history_.clear();
}

}  // namespace platform
