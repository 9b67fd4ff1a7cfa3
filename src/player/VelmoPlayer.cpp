/*
 * Drives playback of one play list through streaming players made by the injected factory. The
 * commands play, next and prev pick the current track and call startCurrentTrack. That call tears
 * down the old stream and then either starts a stored address directly or asks the web service for
 * a stream address and starts it when the answer comes. Stream reports come in on the stream's
 * thread and are moved to the main queue, where onStreamChange and onStatus turn them into play
 * states, notifications and delegate calls. A repeating progress timer and a one-shot silence
 * timer watch the live stream; onStall restarts a stuck song from where it stood a limited number
 * of times, then treats it as failed.
 */
#include "player/VelmoPlayer.h"

#include <random>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "common/ShareUtils.h"
#include "common/VLError.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/GstStreamingPlayer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/NowPlayingInfoCenter.h"
#include "player/AudioAddress.h"
#include "player/NowPlayingUpdater.h"
#include "storage/VelmoDatabase.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/ui/WebAddress.h"

using platform::StreamChange;
using platform::StreamStatus;

namespace {

// Seconds between progress ticks. It is also the margin onStall counts as the end of a song: a 200
// s song stalled at 199.5 s counts as finished.
constexpr double kProgressInterval = 1.0;
// A stream address this short cannot name anything.
constexpr size_t kShortestAddress = 4;

void post(const char* name, std::shared_ptr<platform::Object> object = nullptr, nlohmann::json info = nullptr) {
    platform::NotificationCenter::defaultCenter().post(name, std::move(object), std::move(info));
}

// Wraps any index into [0, count), negatives included: with count 5, -1 gives ((-1 % 5) + 5) % 5 =
// 4, and 7 gives 2. count must be positive, so callers check for an empty list first.
long wrapIndex(long index, long count) { return ((index % count) + count) % count; }

// Both states mean a stream exists but is not sounding, so play and resume can start it again
// without building a new one.
bool pausedOrIdle(StreamStatus status) { return status == StreamStatus::Paused || status == StreamStatus::Idle; }

}  // namespace

std::shared_ptr<VelmoPlayer> VelmoPlayer::shareInstance() {
    // A function-local static, so the shared player is built once, on first use, with the Gst
    // streaming factory. create lets other callers pass their own factory.
    static const std::shared_ptr<VelmoPlayer> instance = create(std::make_shared<platform::GstStreamingPlayerFactory>());
    return instance;
}

std::shared_ptr<VelmoPlayer> VelmoPlayer::create(std::shared_ptr<platform::StreamingPlayerFactory> streams) {
    return std::make_shared<VelmoPlayer>(Private{}, std::move(streams));
}

VelmoPlayer::VelmoPlayer(Private, std::shared_ptr<platform::StreamingPlayerFactory> streams)
    : streams_(std::move(streams)) {
    auto& defaults = platform::UserDefaults::standard();
    // A stored repeat mode wins. On first launch RepeatAll is written back, so later launches find
    // the key.
    if (defaults.hasKey(kRepeatModeKey)) {
        repeatMode_ = long(defaults.integerForKey(kRepeatModeKey, RepeatAll));
    } else {
        repeatMode_ = RepeatAll;
        defaults.setObject(kRepeatModeKey, repeatMode_);
        defaults.synchronize();
    }
    usageRecorder_ = [](const std::string& code, const std::string& param) {
        VelmoDatabase::addUserStatistic(code, param);
    };
    // The engine sits in a shared_ptr so the lambda stays copyable as a std::function while every
    // copy draws from one sequence.
    random_ = [engine = std::make_shared<std::mt19937>(std::random_device{}())] { return uint32_t((*engine)()); };
}

VelmoPlayer::~VelmoPlayer() {
    if (addressRequest_) addressRequest_->cancel();
    if (progressTimer_) progressTimer_->invalidate();
    std::lock_guard guard(streamMutex_);
    if (stream_) {
        // The observer is detached before stop, so stopping raises no further report from this
        // stream.
        stream_->setObserver(nullptr);
        stream_->stop();
    }
}

void VelmoPlayer::setUsageRecorder(UsageRecorder recorder) { usageRecorder_ = std::move(recorder); }

void VelmoPlayer::setRandomSource(std::function<uint32_t()> source) {
    // An empty function is ignored, so drawRandom always has a source to call.
    if (source) random_ = std::move(source);
}

uint32_t VelmoPlayer::drawRandom() { return random_(); }

std::shared_ptr<Track> VelmoPlayer::track() const {
    std::lock_guard guard(trackMutex_);
    return track_;
}

void VelmoPlayer::setTrack(std::shared_ptr<Track> track) {
    std::lock_guard guard(trackMutex_);
    track_ = std::move(track);
}

std::shared_ptr<platform::StreamingPlayer> VelmoPlayer::stream() const {
    std::lock_guard guard(streamMutex_);
    return stream_;
}

void VelmoPlayer::recordPlayStatistic() {
    auto current = track();
    // An absent md5sum is recorded as an empty parameter rather than skipped.
    if (usageRecorder_ && current) usageRecorder_(kPlayStatisticCode, current->md5sum().value_or(""));
}

// The desktop's media controls show the state: a song that loads plays
// nothing yet, and waits as a paused one does. A stopped player is at the
// start of nothing.
void VelmoPlayer::setPlayState(PlayState state) {
    playState_.store(state);
    auto& nowPlaying = platform::NowPlayingInfoCenter::defaultCenter();
    // Loading shows as Paused; everything else, Idle included, shows as Stopped.
    auto shown = state == Playing                     ? platform::PlaybackState::Playing
                 : state == Paused || state == Loading ? platform::PlaybackState::Paused
                                                       : platform::PlaybackState::Stopped;
    if (state == Idle) nowPlaying.setPlaybackTime(0, 0);
    nowPlaying.setPlaybackState(shown);
    // Posted also when the state stays (a failure while idle): a view that
    // showed a start it was asked for learns that nothing plays.
    post(kPlayStateChangedNotification, shared_from_this(), int(state));
}

// --- the audio session follows play and pause --------------------------------

void VelmoPlayer::tellStreamToPlay(platform::StreamingPlayer& stream) {
    auto& session = platform::AudioSession::sharedInstance();
    // Playing sets the category without options, while pausing sets it with mixWithOthers. Both
    // force output to the speaker before the stream is told.
    session.setCategory(platform::AudioSession::Category::PlayAndRecord);
    session.overrideOutputToSpeaker(true);
    stream.play();
}

void VelmoPlayer::tellStreamToPause(platform::StreamingPlayer& stream) {
    auto& session = platform::AudioSession::sharedInstance();
    platform::AudioSession::Options mix;
    mix.mixWithOthers = true;
    session.setCategory(platform::AudioSession::Category::PlayAndRecord, mix);
    session.overrideOutputToSpeaker(true);
    stream.pause();
}

// --- commands ----------------------------------------------------------------

void VelmoPlayer::play() {
    // With no valid current index (an empty list, or -1 after clearPlayList) there is nothing to
    // play.
    if (curIndex_ < 0 || curIndex_ >= long(playlist_.size())) return;
    setTrack(playlist_[size_t(curIndex_)]);
    recordPlayStatistic();
    std::lock_guard guard(streamMutex_);
    if (stream_) {
        const auto status = stream_->status();
        // A paused or idle stream is resumed in place, keeping its position, instead of being
        // fetched again.
        if (pausedOrIdle(status)) {
            tellStreamToPlay(*stream_);
            armSilenceWatch();
            return;
        }
        // A stream that failed or ended plays nothing more: start anew.
        if (status != StreamStatus::Error && status != StreamStatus::Finished) return;
    }
    startCurrentTrack();
}

void VelmoPlayer::resume() {
    std::lock_guard guard(streamMutex_);
    if (stream_ && pausedOrIdle(stream_->status())) {
        tellStreamToPlay(*stream_);
        armSilenceWatch();
    }
}

void VelmoPlayer::pause() {
    std::lock_guard guard(streamMutex_);
    disarmSilenceWatch();  // a stream that is not to play owes nothing
    // While Loading (an address fetch or a buffering stream), the state goes straight to Idle and
    // the float view's ring gets its loaded notification, because no later report would end the
    // wait.
    if (playState() == Loading) {
        // The abandoned fetch reports nothing: the listener hears a pause.
        cancelAddressRequest();
        post(kTrackLoadedNotification);
        setPlayState(Idle);
        if (auto d = delegate()) d->onVelmoPlayerPause();
    }
    // Only a stream that is sounding or buffering gets a pause call; its Paused report later comes
    // through onStatus.
    if (stream_ && !pausedOrIdle(stream_->status())) tellStreamToPause(*stream_);
}

void VelmoPlayer::stop() { cleanUp(); }

// Leaves the player Idle with no stream, timers or pending fetch. The play list, index and current
// track stay, so play() can start the same song again.
void VelmoPlayer::cleanUp() {
    cancelAddressRequest();
    {
        std::lock_guard guard(streamMutex_);
        if (stream_) {
            stream_->stop();
            stream_->setObserver(nullptr);
            stream_.reset();
        }
    }
    setPlayState(Idle);
    stopProgressTimer();
    disarmSilenceWatch();
    // Clearing resumeAt_ here means every stop forgets any position a stall restart was aiming
    // for.
    resumeAt_.reset();
}

void VelmoPlayer::cancelAddressRequest() {
    // The generation is bumped first, so a callback already queued for the old request drops
    // itself even when cancel comes too late.
    ++addressGeneration_;
    if (auto request = std::exchange(addressRequest_, nullptr)) request->cancel();
}

void VelmoPlayer::next() {
    const long count = long(playlist_.size());
    if (count == 0) return;
    {
        std::lock_guard guard(streamMutex_);
        // The old stream is paused before the switch so it does not keep sounding;
        // startCurrentTrack then drops it.
        if (stream_ && !pausedOrIdle(stream_->status())) tellStreamToPause(*stream_);
    }
    // RepeatOne keeps the index, so next replays the same track. RepeatRandom takes the draw
    // modulo the count (draw 12 with 5 tracks picks index 2) and may pick the current track again.
    if (repeatMode_ == RepeatOne) {
    } else if (repeatMode_ == RepeatRandom) {
        curIndex_ = long(drawRandom() % uint32_t(count));
    } else {
        curIndex_ += 1;
    }
    if (curIndex_ == count) curIndex_ = 0;
    curIndex_ = wrapIndex(curIndex_, count);
    setTrack(playlist_[size_t(curIndex_)]);
    recordPlayStatistic();
    startCurrentTrack();
}

void VelmoPlayer::prev() {
    const long count = long(playlist_.size());
    // Unlike next, prev does nothing on a one-track list.
    if (count <= 1) return;
    if (repeatMode_ == RepeatOne) {
    } else if (repeatMode_ == RepeatRandom) {
        curIndex_ = long(drawRandom() % uint32_t(count));
    } else {
        curIndex_ -= 1;
    }
    // Stepping back from index 0 lands on the last track: with 4 tracks, -1 becomes 3.
    if (curIndex_ == -1) curIndex_ = count - 1;
    curIndex_ = wrapIndex(curIndex_, count);
    setTrack(playlist_[size_t(curIndex_)]);
    recordPlayStatistic();
    startCurrentTrack();
}

void VelmoPlayer::seekTo(double seconds) {
    std::lock_guard guard(streamMutex_);
    // Seeks are ignored unless the player is Playing, so they are dropped while loading, paused or
    // idle.
    if (stream_ && playState() == Playing) stream_->setCurrentTime(seconds);
}

void VelmoPlayer::setPlaylist(std::vector<std::shared_ptr<Track>> list, long andTrackIndex) {
    if (list.empty()) {
        // Nothing to choose from: forget what was there rather than divide by zero.
        cleanUp();
        playlist_.clear();
        curIndex_ = -1;
        setTrack(nullptr);
        return;
    }
    // An out-of-range start index wraps rather than failing: index 5 in a 3-track list starts at
    // index 2.
    const long index = wrapIndex(andTrackIndex, long(list.size()));
    const auto& entry = list[size_t(index)];
    // A list equal track by track (md5sum, source, fid) whose start track equals the current one
    // leaves playback untouched. Any difference stops the stream and takes the new list.
    bool same = Track::equal(track(), entry) && list.size() == playlist_.size();
    for (size_t i = 0; same && i < list.size(); ++i) same = Track::equal(playlist_[i], list[i]);
    if (same) return;

    cleanUp();
    playlist_ = std::move(list);
    curIndex_ = index;
    setTrack(playlist_[size_t(index)]);
    // kShowFloatViewNotification is posted only when a new list is taken, with 1 as its info.
    post(kShowFloatViewNotification, nullptr, 1);
}

// Unlike an empty setPlaylist, this does not call cleanUp, so a running stream keeps playing.
void VelmoPlayer::clearPlayList() {
    playlist_.clear();
    setTrack(nullptr);
    curIndex_ = -1;
}

double VelmoPlayer::duration() const {
    std::lock_guard guard(streamMutex_);
    return stream_ ? stream_->duration() : 0;
}

double VelmoPlayer::position() const {
    std::lock_guard guard(streamMutex_);
    return stream_ ? stream_->currentTime() : 0;
}

bool VelmoPlayer::setRepeatMode(long mode) {
    repeatMode_ = mode;
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(kRepeatModeKey, mode);
    // Returns whether the defaults were written; the mode in memory changes either way.
    return defaults.synchronize();
}

// --- starting a track ----------------------------------------------------------

void VelmoPlayer::startCurrentTrack(double from) {
    cleanUp();
    // Set after cleanUp, which clears resumeAt_. A from of 0 starts at the beginning and leaves no
    // pending seek.
    if (from > 0) resumeAt_ = from;
    auto current = track();
    if (!current) return;
    // The song that opens is where it will start, as long as its answer said.
    platform::NowPlayingInfoCenter::defaultCenter().setPlaybackTime(from, current->length());
    // Listeners learn of the track before any audio plays: the delegate, the media controls
    // through NowPlayingUpdater, and kTrackChangedNotification, which the float view uses to fetch
    // its cover.
    if (auto d = delegate()) d->onVelmoPlayerTrackChanged(current);
    NowPlayingUpdater::refresh(current, weak_from_this());
    post(kTrackChangedNotification, current);

    if (auto url = current->audioFileURL()) {
        // A stored address with no file path is started as it is; one with a file path is used
        // only while that file still exists.
        auto path = AudioAddress::pathOfFileURL(*url);
        std::error_code ec;
        // A downloaded copy deleted since falls through to the stream address.
        if (!path || std::filesystem::is_regular_file(*path, ec)) {
            startAddress(*url);
            return;
        }
    }
    fetchStreamAddress();
}

void VelmoPlayer::fetchStreamAddress() {
    // Loading is set before the request. This lets pause() cancel it, and lets onAddressAnswer
    // tell that the listener paused or stopped meanwhile.
    setPlayState(Loading);
    if (auto d = delegate()) d->onVelmoPlayerLoading();
    auto current = track();
    std::string url = AppSettings::webApiUrl(kStreamLinkPath) + "?" +
                      HttpUtils::queryString({{"md5", current ? current->md5sum().value_or("") : ""}, {"version", "1.0"}});
    // Each fetch gets a new generation. Its callbacks capture the number and act only if no later
    // fetch or cancel has bumped it.
    const uint64_t generation = ++addressGeneration_;
    std::weak_ptr<VelmoPlayer> weak = weak_from_this();
    addressRequest_ = HttpUtils::doGet(
        url,
        [weak, generation](const std::string& bytes) {
            auto self = weak.lock();
            if (!self || generation != self->addressGeneration_) return;
            self->addressRequest_.reset();
            self->onAddressAnswer(bytes);
        },
        [weak, generation](const platform::Error&) {
            auto self = weak.lock();
            // A request we gave up on is not a failure anyone asked to hear of.
            if (!self || generation != self->addressGeneration_) return;
            self->addressRequest_.reset();
            self->setPlayState(Idle);
            if (auto d = self->delegate()) d->onVelmoPlayerError(VLError::errorWithCode(VLError::ConnectFailed));
        });
}

void VelmoPlayer::onAddressAnswer(const std::string& bytes) {
    // The answer counts only when it is an object with integer code 1 and an object data. Anything
    // else, unparsable bytes included, is an unusable address.
    auto answer = platform::parseUntrustedJson(bytes);
    const nlohmann::json* data = nullptr;
    if (answer.is_object()) {
        auto code = answer.find("code");
        auto found = answer.find("data");
        if (code != answer.end() && code->is_number_integer() && code->get<long long>() == 1 &&
            found != answer.end() && found->is_object())
            data = &*found;
    }
    auto unusable = [this] {
        setPlayState(Idle);
        if (auto d = delegate()) d->onVelmoPlayerError(VLError::errorWithCode(VLError::InvalidStreamUrl));
    };
    if (!data) return unusable();
    // Order matters: a malformed answer is reported even after a pause, but a good one is dropped
    // once the state has left Loading.
    if (playState() != Loading) return;  // paused or stopped meanwhile

    std::optional<std::string> address;
    // A missing or non-string mp3link leaves address empty, which startAddress reports as invalid.
    if (auto link = data->find("mp3link"); link != data->end() && link->is_string()) address = link->get<std::string>();
    // Only web addresses are taken from the service; anything else could
    // make the player open a local file the service chose.
    if (address && address->size() > kShortestAddress && !platform::webaddress::isWeb(*address)) return unusable();
    startAddress(address);
}

void VelmoPlayer::startAddress(const std::optional<std::string>& address) {
    auto current = track();
    // The address is stored even when it is about to be rejected. An absent address clears the
    // stored one, so the next start fetches anew.
    if (current) current->setAudioFileURL(address);
    // A rejected address goes through onPlaybackError, which may skip to the next track.
    if (!address || address->size() <= kShortestAddress || !AudioAddress::isPlayable(*address)) {
        setPlayState(Idle);
        onPlaybackError(VLError::errorWithCode(VLError::InvalidStreamUrl));
        return;
    }
    std::lock_guard guard(streamMutex_);
    // The old stream loses its observer before it is replaced, so its late reports are not taken
    // for the new stream's.
    if (stream_) stream_->setObserver(nullptr);
    stream_ = streams_->makeStream(*address);
    observe(stream_);
    tellStreamToPlay(*stream_);
    armSilenceWatch();
}

// --- what the stream reports ----------------------------------------------------

void VelmoPlayer::observe(const std::shared_ptr<platform::StreamingPlayer>& stream) {
    std::weak_ptr<VelmoPlayer> weak = weak_from_this();
    std::weak_ptr<platform::StreamingPlayer> source = stream;
    // Runs on the stream's thread: hand over without waiting.
    stream->setObserver([weak, source](StreamChange change) {
        platform::DispatchQueue::main()->async([weak, source, change] {
            if (auto self = weak.lock()) self->onStreamChange(source, change);
        });
    });
}

void VelmoPlayer::onStreamChange(const std::weak_ptr<platform::StreamingPlayer>& source, StreamChange change) {
    std::shared_ptr<platform::StreamingPlayer> current;
    {
        std::lock_guard guard(streamMutex_);
        current = stream_;
    }
    // A report of a stream that was replaced or dropped meanwhile is old news.
    auto from = source.lock();
    // Comparing with the live stream drops reports from a replaced stream, even ones queued before
    // the swap.
    if (!current || from != current) return;
    // The stream still speaks: a wait for its next report starts again.
    if (silenceTimer_) armSilenceWatch();
    switch (change) {
        case StreamChange::Status:
            // A stream refused for its size says so, as a download past the limit does.
            if (auto why = current->error(); why && why->code == platform::kStreamTooLargeErrorCode &&
                                              current->status() == StreamStatus::Error) {
                disarmSilenceWatch();
                onPlaybackError(VLError::errorWithCode(VLError::DownloadTooLarge));
                break;
            }
            onStatus(current->status());
            break;
        case StreamChange::Duration:
            progressTick();
            break;
        case StreamChange::BufferingRatio:
            if (auto d = delegate()) d->onVelmoPlayerBuffering(float(current->bufferingRatio()));
            break;
    }
}

void VelmoPlayer::onStatus(StreamStatus status) {
    // Every status but Buffering ends the silence watch; Buffering rearms it below.
    if (status != StreamStatus::Buffering) disarmSilenceWatch();
    switch (status) {
        case StreamStatus::Playing: {
            errorCount_ = 0;
            // A fresh stream for a stalled song goes back to where the listener was.
            if (auto from = std::exchange(resumeAt_, std::nullopt)) {
                std::lock_guard guard(streamMutex_);
                if (stream_) stream_->setCurrentTime(*from);
            }
            if (auto d = delegate()) d->onVelmoPlayerPlaying();
            setPlayState(Playing);
            post(kTrackLoadedNotification);
            stopProgressTimer();
            // -1 marks that no tick has happened yet. The first tick then always counts as
            // movement but does not reset stallRestarts_, so a restart count holds until the new
            // stream moves between two real ticks.
            lastTickPosition_ = -1;
            stillTicks_ = 0;
            std::weak_ptr<VelmoPlayer> weak = weak_from_this();
            progressTimer_ = platform::Timer::scheduled(kProgressInterval, true, [weak](const auto&) {
                if (auto self = weak.lock()) self->progressTimerFired();
            });
            break;
        }
        case StreamStatus::Paused:
            if (auto d = delegate()) d->onVelmoPlayerPause();
            stopProgressTimer();
            setPlayState(Paused);
            break;
        case StreamStatus::Idle:
            setPlayState(Idle);
            break;
        case StreamStatus::Finished:
            onEnd();
            break;
        case StreamStatus::Buffering:
            if (auto d = delegate()) d->onVelmoPlayerLoading();
            post(kTrackLoadingNotification);
            setPlayState(Loading);
            // A stream that waits for its queue owes a report; the clock of
            // its silence starts now.
            armSilenceWatch();
            break;
        case StreamStatus::Error:
            onPlaybackError(VLError::errorWithCode(VLError::PlayStreamFailed));
            break;
    }
}

void VelmoPlayer::onEnd() {
    stopProgressTimer();
    setPlayState(Idle);
    if (auto d = delegate()) d->onVelmoPlayerFinish();
    // RepeatAll and RepeatOne go on through next (RepeatOne with the same index). RepeatRandom and
    // any other mode stop when a song ends.
    if (repeatMode_ == RepeatOne || repeatMode_ == RepeatAll) {
        next();
    } else {
        cleanUp();
        if (auto d = delegate()) d->onVelmoPlayerPause();
    }
}

void VelmoPlayer::onPlaybackError(const platform::Error& error) {
    if (auto d = delegate()) d->onVelmoPlayerError(error);
    post(kTrackLoadedNotification);
    errorCount_ += 1;
    // A skip is tried only with a second track and only while errorCount_ is within
    // kMaxSkippedErrors. The count returns to 0 on the next Playing, so the limit applies to
    // failures in a row.
    if (playlist_.size() >= 2 && errorCount_ <= kMaxSkippedErrors) {
        next();
    } else {
        setPlayState(Idle);
        stopProgressTimer();
    }
}

void VelmoPlayer::progressTick() {
    double position = 0, length = 0;
    {
        std::lock_guard guard(streamMutex_);
        if (stream_) {
            position = stream_->currentTime();
            length = stream_->duration();
        }
    }
    platform::NowPlayingInfoCenter::defaultCenter().setPlaybackTime(position, length);
    // When ShareUtils::isChinese() is false, a song plays only up to kPreviewSeconds; then the
    // player stops and the delegate hears a pause.
    if (!ShareUtils::isChinese() && position >= kPreviewSeconds) {
        if (auto d = delegate()) d->onVelmoPlayerPause();
        stop();
        return;
    }
    if (auto d = delegate()) {
        // A zero length (not yet known) reports 0 for all three values rather than dividing by
        // zero.
        if (length != 0)
            d->onVelmoPlayerPercent(float(position / length), float(position), float(length));
        else
            d->onVelmoPlayerPercent(0, 0, 0);
    }
}

void VelmoPlayer::stopProgressTimer() {
    if (auto timer = std::exchange(progressTimer_, nullptr)) timer->invalidate();
}

// Between ticks a playing stream's position moves; one that has not moved
// for several ticks plays nothing, whatever it says.
void VelmoPlayer::progressTimerFired() {
    double position = 0;
    {
        std::lock_guard guard(streamMutex_);
        if (stream_) position = stream_->currentTime();
    }
    // A position that moved clears the still count. stallRestarts_ is cleared only when an earlier
    // real tick exists, so the stream must be seen moving across two ticks.
    if (position > lastTickPosition_) {
        if (lastTickPosition_ >= 0) stallRestarts_ = 0;
        stillTicks_ = 0;
    } else if (playState() == Playing) {
        ++stillTicks_;  // a buffering stream sits still by right; the silence watch minds it
    }
    lastTickPosition_ = position;
    progressTick();
    // progressTimer_ is checked because progressTick may already have stopped the player at the
    // preview limit.
    if (stillTicks_ >= kStillTicks && progressTimer_) onStall();
}

void VelmoPlayer::armSilenceWatch() {
    disarmSilenceWatch();
    std::weak_ptr<VelmoPlayer> weak = weak_from_this();
    // One-shot: it fires only if kSilentStreamSeconds pass with no stream report that rearms it.
    silenceTimer_ = platform::Timer::scheduled(kSilentStreamSeconds, false, [weak](const auto&) {
        if (auto self = weak.lock()) {
            // Cleared first, so onStall's disarm does not invalidate the timer whose callback is
            // running.
            self->silenceTimer_.reset();
            self->onStall();
        }
    });
}

void VelmoPlayer::disarmSilenceWatch() {
    if (auto timer = std::exchange(silenceTimer_, nullptr)) timer->invalidate();
}

// A stream that stopped moving or speaking. At its end it has ended, as
// far as anyone listening can tell; elsewhere the song starts anew from
// where it stood, and after a few fresh starts that stall too the stream
// has failed.
void VelmoPlayer::onStall() {
    disarmSilenceWatch();
    stopProgressTimer();
    double position = 0, length = 0;
    {
        std::lock_guard guard(streamMutex_);
        if (!stream_) return;
        position = stream_->currentTime();
        length = stream_->duration();
    }
    // A stall within one tick of the end counts as the end: with a 180 s length, a stall at 179.2
    // s goes to onEnd.
    if (length > 0 && position >= length - kProgressInterval) {
        onEnd();
        return;
    }
    if (stallRestarts_ < kMaxStallRestarts) {
        ++stallRestarts_;
        // Where it stood, or where an earlier fresh start was still on its way to.
        startCurrentTrack(std::max(position, resumeAt_.value_or(0)));
        return;
    }
    // The counter is reset so that the next song, or a later play, gets its full number of
    // restarts.
    stallRestarts_ = 0;
    // Dropped, so that a later play() starts the song anew.
    cleanUp();
    onPlaybackError(VLError::errorWithCode(VLError::PlayStreamFailed));
}
