#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "recognition/AQPlayer.h"

// What a screen hears about the clip it asked for; each call carries the tag.
class AQPlayerDelegate {
public:
    virtual ~AQPlayerDelegate() = default;
    virtual void onAQPlayerBuffering(const std::string& tag) = 0;
    virtual void onAQPlayerBegin(const std::string& tag) = 0;
    virtual void onAQPlayerEnd(const std::string& tag) = 0;
};

// Application events the manager follows (posted by the shell).
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";

// The one player of voice clips: a local raw PCM file, or a Speex clip on the
// server that is downloaded to the temporary directory, decoded there and
// kept for the next time. Screens ask for a clip under a tag and follow it
// through the delegate. State, tag and delegate calls live on the main thread.
class AQPlayerManager : public std::enable_shared_from_this<AQPlayerManager> {
public:
    enum State : unsigned { Idle = 0, Buffering = 1, Playing = 2 };

    static std::shared_ptr<AQPlayerManager> sharedInstance();

    void setDelegate(std::weak_ptr<AQPlayerDelegate> delegate) { delegate_ = std::move(delegate); }
    void startPath(const std::filesystem::path& path, const std::string& tag);
    void startUrl(const std::string& url, const std::string& tag);
    void stop();

    unsigned state() const { return state_; }
    const std::string& currentTag() const { return currentTag_; }
    double getCurrentTime() const { return player_->currentTime(); }
    static double getDuration(const std::filesystem::path& path);

    // The temporary files of a tag: "t<tag>.spx" and "t<tag>.pcm". A tag
    // that is not an ordinary file name is encoded, so no tag leads outside
    // the temporary directory.
    static std::filesystem::path encodedClipPath(const std::string& tag);
    static std::filesystem::path pcmClipPath(const std::string& tag);

    // Seconds a clip download may take (on the run loop's clock).
    static constexpr double kDownloadTimeout = 30.0;
    // A clip is half a minute of speech-coded sound, some tens of kilobytes.
    static constexpr std::size_t kMaxClipBytes = 2 * 1024 * 1024;

    // For tests: a manager of their own instead of the shared one.
    static std::shared_ptr<AQPlayerManager> makeForTesting();
    struct Private {};
    explicit AQPlayerManager(Private);

private:
    void setUp();
    bool isCurrent(std::uint64_t request) const { return request_.load() == request; }
    void stopRunningQueue();
    void beginBuffering(std::uint64_t request);
    void download(std::uint64_t request, const std::string& url, const std::string& tag);
    void decode(std::uint64_t request, const std::string& tag);
    void play(std::uint64_t request, std::filesystem::path pcm, bool beginTwice);
    void fail(std::uint64_t request);
    void queueStopped(const platform::Notification& note);
    void queueResumed();
    void interruption(bool began);
    void routeChanged(platform::AudioSession::RouteChangeReason reason);
    std::shared_ptr<AQPlayerDelegate> delegate() const { return delegate_.lock(); }

    std::shared_ptr<AQPlayer> player_;
    std::weak_ptr<AQPlayerDelegate> delegate_;
    std::atomic<unsigned> state_{Idle};
    std::string currentTag_;
    std::atomic<std::uint64_t> request_{0};  // each request for a clip gets a new number
    bool pending_ = false;  // the current request has neither started nor failed yet (main thread)
    // The queue playing for a request, and that request's tag: its stop ends that clip.
    struct Active {
        std::uint64_t queue;
        std::uint64_t request;
        std::string tag;
    };
    std::optional<Active> active_;
    bool playbackWasInterrupted_ = false;
    std::vector<std::shared_ptr<platform::ObserverToken>> observers_;
    std::vector<std::shared_ptr<platform::AudioSession::Listener>> sessionListeners_;
};
