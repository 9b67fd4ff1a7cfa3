#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/StreamingPlayer.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Timer.h"
#include "platform/net/HttpClient.h"
#include "player/Track.h"
#include "player/VelmoPlayerDelegate.h"

// The one music player of the process: a play list, the current track, the
// play state and the repeat mode, played one track at a time through a
// streaming player. A track without a usable address gets its stream address
// from the web API first. Every operation is called on the main thread; the
// stream's reports are handed over to it.
class VelmoPlayer : public platform::Object, public std::enable_shared_from_this<VelmoPlayer> {
public:
    enum PlayState : int { Idle = 0, Loading = 1, Playing = 2, Paused = 3 };
    enum RepeatMode : long { RepeatOne = 0, RepeatAll = 1, RepeatRandom = 2 };

    static constexpr const char* kRepeatModeKey = "repeat_mode";
    static constexpr const char* kTrackChangedNotification = "track_changed";
    static constexpr const char* kTrackLoadingNotification = "track_loading";
    static constexpr const char* kTrackLoadedNotification = "track_loaded";
    static constexpr const char* kShowFloatViewNotification = "show_floatview";
    // Every setting of playState, whoever caused it (a screen, a remote
    // command, the sleep timer, the stream itself); the object is the player,
    // the information the new state. Every view of the player (its buttons,
    // list markers, the disc, the desktop's media controls) takes its look
    // from this one report, so no two of them can disagree.
    static constexpr const char* kPlayStateChangedNotification = "play_state_changed";
    static constexpr const char* kStreamLinkPath = "zorvekData/getmp3Link.php";
    static constexpr const char* kAlbumTitle = "薇莫拉";
    static constexpr const char* kDefaultArtwork = "music_album_default1.jpg";
    static constexpr const char* kPlayStatisticCode = "2";
    // Outside the Chinese language setting every song stops this far in.
    static constexpr double kPreviewSeconds = 29.0;
    // Playback errors in a row after which the player stops skipping.
    static constexpr int kMaxSkippedErrors = 9;
    // A stream told to play that says nothing this long, or one that plays
    // without its position moving this long, has stalled: the player starts
    // the song afresh from where it stood (or, at its end, does what follows
    // an end) rather than show it playing where nothing moves.
    static constexpr double kSilentStreamSeconds = 10.0;
    static constexpr int kStillTicks = 5;
    // Fresh starts after stalls in a row before the player reports a failure.
    static constexpr int kMaxStallRestarts = 2;

    // The process's player, on real audio; made on first use.
    static std::shared_ptr<VelmoPlayer> shareInstance();
    // A player on the given streams (tests use the fake ones).
    static std::shared_ptr<VelmoPlayer> create(std::shared_ptr<platform::StreamingPlayerFactory> streams);

    // Where play starts are counted (the usage statistics of the main database).
    using UsageRecorder = std::function<void(const std::string& code, const std::string& param)>;
    void setUsageRecorder(UsageRecorder recorder);
    // Where random mode draws from; the default is a seeded engine.
    void setRandomSource(std::function<uint32_t()> source);

    void play();
    void resume();
    void pause();
    void stop();
    void next();
    void prev();
    void seekTo(double seconds);
    void setPlaylist(std::vector<std::shared_ptr<Track>> list, long andTrackIndex);
    void clearPlayList();

    double duration() const;
    // Where the current song stands, in seconds (0 without one).
    double position() const;
    bool isPlaying() const { return playState() == Playing; }
    bool isPause() const { return playState() == Paused; }
    // The mode is in force at once; false when it could not be stored for later runs.
    bool setRepeatMode(long mode);
    long repeatMode() const { return repeatMode_; }

    std::shared_ptr<VelmoPlayerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<VelmoPlayerDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<std::shared_ptr<Track>>& playlist() const { return playlist_; }
    std::shared_ptr<Track> track() const;
    long curIndex() const { return curIndex_; }
    int playState() const { return playState_.load(); }
    // Playing, or loading on its way to play: what every view shows as playing.
    bool isOnItsWayToPlay() const { return playState() == Playing || playState() == Loading; }
    float volume() const { return volume_; }
    int errorCount() const { return errorCount_; }
    bool hasProgressTimer() const { return progressTimer_ != nullptr; }
    bool watchesForSilence() const { return silenceTimer_ != nullptr; }
    std::shared_ptr<platform::StreamingPlayer> stream() const;

    struct Private {};
    VelmoPlayer(Private, std::shared_ptr<platform::StreamingPlayerFactory> streams);
    ~VelmoPlayer() override;

private:
    void setTrack(std::shared_ptr<Track> track);
    void setPlayState(PlayState state);
    void recordPlayStatistic();
    void cleanUp();
    void cancelAddressRequest();
    // from: where the fresh stream goes once it plays (a stalled song's place).
    void startCurrentTrack(double from = 0);
    void fetchStreamAddress();
    void onAddressAnswer(const std::string& bytes);
    void startAddress(const std::optional<std::string>& address);
    void observe(const std::shared_ptr<platform::StreamingPlayer>& stream);
    void onStreamChange(const std::weak_ptr<platform::StreamingPlayer>& source, platform::StreamChange change);
    void onStatus(platform::StreamStatus status);
    void onPlaybackError(const platform::Error& error);
    void progressTick();
    void progressTimerFired();
    void stopProgressTimer();
    void armSilenceWatch();
    void disarmSilenceWatch();
    void onStall();
    void onEnd();
    void refreshNowPlayingInfo();
    void tellStreamToPlay(platform::StreamingPlayer& stream);
    void tellStreamToPause(platform::StreamingPlayer& stream);
    uint32_t drawRandom();

    std::shared_ptr<platform::StreamingPlayerFactory> streams_;
    mutable std::recursive_mutex streamMutex_;  // guards stream_
    std::shared_ptr<platform::StreamingPlayer> stream_;

    std::shared_ptr<platform::HttpRequest> addressRequest_;
    uint64_t addressGeneration_ = 0;  // answers of an abandoned request are dropped
    std::shared_ptr<platform::Timer> progressTimer_;
    std::shared_ptr<platform::Timer> silenceTimer_;  // armed while a stream owes a report
    double lastTickPosition_ = -1;
    int stillTicks_ = 0;
    int stallRestarts_ = 0;
    // A song started afresh after a stall continues here once it plays.
    std::optional<double> resumeAt_;

    long repeatMode_ = RepeatAll;
    int errorCount_ = 0;
    float volume_ = 0;
    std::weak_ptr<VelmoPlayerDelegate> delegate_;
    std::vector<std::shared_ptr<Track>> playlist_;
    mutable std::mutex trackMutex_;
    std::shared_ptr<Track> track_;
    long curIndex_ = -1;
    std::atomic<int> playState_{Idle};

    UsageRecorder usageRecorder_;
    std::function<uint32_t()> random_;
};
