#include "recognition/AQPlayerManager.h"

#include <cctype>
#include <cstdio>
#include <system_error>

#include "SharedSdk/SpeexWrapper/SpeexWrapper.h"
#include "common/FileNameEncoding.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/WebAddress.h"

namespace {

// Ordinary file-name characters stay; anything else (a slash above all) is
// written as %XX, so a tag can only ever name a file in the temporary folder.
std::string fileNameForTag(const std::string& tag) {
    std::string out = escapeForFileName(tag, FileNameEscape::PercentHex, [](std::string_view text, size_t at) {
        const auto c = static_cast<unsigned char>(text[at]);
        return !(std::isalnum(c) || c == '-' || c == '_' || c == '.');
    });
    if (out.size() > 200) out = platform::md5Hex(tag);  // keep within file-name limits
    return out;
}

}  // namespace

std::shared_ptr<AQPlayerManager> AQPlayerManager::sharedInstance() {
    static std::shared_ptr<AQPlayerManager> shared = makeForTesting();
    return shared;
}

std::shared_ptr<AQPlayerManager> AQPlayerManager::makeForTesting() {
    auto manager = std::make_shared<AQPlayerManager>(Private{});
    manager->setUp();
    return manager;
}

AQPlayerManager::AQPlayerManager(Private) : player_(AQPlayer::make()) {}

std::filesystem::path AQPlayerManager::encodedClipPath(const std::string& tag) {
    return platform::Directories::standard().temporary() / ("t" + fileNameForTag(tag) + ".spx");
}

std::filesystem::path AQPlayerManager::pcmClipPath(const std::string& tag) {
    return platform::Directories::standard().temporary() / ("t" + fileNameForTag(tag) + ".pcm");
}

double AQPlayerManager::getDuration(const std::filesystem::path& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return 0;
    return double(size) / 16000.0;
}

void AQPlayerManager::setUp() {
    using platform::AudioSession;
    auto& session = AudioSession::sharedInstance();
    std::weak_ptr<AQPlayerManager> weak = weak_from_this();
    auto onMain = [weak](auto block) {
        platform::DispatchQueue::main()->async([weak, block] {
            if (auto self = weak.lock()) block(*self);
        });
    };
    if (!session.initialize()) {
        std::fprintf(stderr, "ERROR INITIALIZING AUDIO SESSION! %d\n", -1);
    } else {
        if (!session.setCategory(AudioSession::Category::PlayAndRecord))
            std::fprintf(stderr, "couldn't set audio category!\n");
        bool ok = true;
        session.inputAvailable(&ok);
        if (!ok) std::fprintf(stderr, "ERROR GETTING INPUT AVAILABILITY! %d\n", -1);
        // Changes of input availability do not concern clips.
        if (auto l = session.addInputAvailabilityListener([](bool) {})) sessionListeners_.push_back(l);
        else std::fprintf(stderr, "ERROR ADDING AUDIO SESSION PROP LISTENER! %d\n", -1);
        if (!session.setActive(true)) std::fprintf(stderr, "AudioSessionSetActive (true) failed\n");
    }
    // Session events may be raised on any thread; clip state lives on the main one.
    if (auto l = session.addInterruptionListener(
            [onMain](bool began) { onMain([began](AQPlayerManager& m) { m.interruption(began); }); }))
        sessionListeners_.push_back(l);
    if (auto l = session.addRouteChangeListener([onMain](AudioSession::RouteChangeReason reason) {
            onMain([reason](AQPlayerManager& m) { m.routeChanged(reason); });
        }))
        sessionListeners_.push_back(l);
    else
        std::fprintf(stderr, "ERROR ADDING AUDIO SESSION PROP LISTENER! %d\n", -1);

    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(kPlaybackQueueStoppedNotification, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->queueStopped(n);
    }));
    observers_.push_back(center.addObserver(kPlaybackQueueResumedNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->queueResumed();
    }));
    observers_.push_back(center.addObserver(kApplicationWillResignActiveNotification, [weak](const auto&) {
        if (auto self = weak.lock(); self && self->player_->isRunning()) self->player_->stop();
    }));
    observers_.push_back(center.addObserver(kApplicationWillEnterForegroundNotification, [](const auto&) {
        if (!platform::AudioSession::sharedInstance().setActive(true))
            std::fprintf(stderr, "AudioSessionSetActive (true) failed\n");
    }));
}

// A new request stops the clip that plays; its end is reported with its own
// tag now, as the stopped queue's late report would name the new clip.
void AQPlayerManager::stopRunningQueue() {
    if (player_->isRunning()) player_->stop();
    if (active_) {
        std::string tag = active_->tag;
        active_.reset();
        if (auto d = delegate()) d->onAQPlayerEnd(tag);
    }
}

void AQPlayerManager::startPath(const std::filesystem::path& path, const std::string& tag) {
    currentTag_ = tag;
    std::uint64_t request = ++request_;
    pending_ = true;
    stopRunningQueue();
    state_ = Idle;
    std::weak_ptr<AQPlayerManager> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, request, path] {
        if (auto self = weak.lock()) self->play(request, path, true);
    });
}

void AQPlayerManager::startUrl(const std::string& url, const std::string& tag) {
    currentTag_ = tag;
    std::uint64_t request = ++request_;
    pending_ = true;
    stopRunningQueue();
    state_ = Idle;
    std::weak_ptr<AQPlayerManager> weak = weak_from_this();
    platform::DispatchQueue::global()->async([weak, request, url, tag] {
        auto self = weak.lock();
        if (!self || !self->isCurrent(request)) return;
        if (!std::filesystem::exists(encodedClipPath(tag))) {
            self->beginBuffering(request);
            self->download(request, url, tag);  // goes on to decoding when the clip is in
        } else {
            self->decode(request, tag);
        }
    });
}

void AQPlayerManager::beginBuffering(std::uint64_t request) {
    std::weak_ptr<AQPlayerManager> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, request] {
        auto self = weak.lock();
        if (!self || !self->isCurrent(request) || self->state_ != Idle) return;
        self->state_ = Buffering;
        if (auto d = self->delegate()) d->onAQPlayerBuffering(self->currentTag_);
    });
}

void AQPlayerManager::download(std::uint64_t request, const std::string& url, const std::string& tag) {
    if (!platform::webaddress::isWeb(url)) {
        fail(request);
        return;
    }
    platform::HttpRequestSpec spec;
    spec.url = url;
    spec.timeout = platform::seconds(kDownloadTimeout);
    spec.maxBodyBytes = kMaxClipBytes;
    std::weak_ptr<AQPlayerManager> weak = weak_from_this();
    platform::HttpClient::shared()->send(
        spec,
        [weak, request, tag](platform::HttpResult result) {
            auto self = weak.lock();
            if (!self || !self->isCurrent(request)) return;
            // Only a whole successful answer becomes the clip, so an error page
            // is never kept and replayed as audio; the file appears by rename.
            bool ok = result.response && result.response->status >= 200 && result.response->status < 300 &&
                      !result.response->body.empty() &&
                      platform::writeFileAtomically(encodedClipPath(tag), result.response->body);
            if (!ok) {
                self->fail(request);
                return;
            }
            self->decode(request, tag);
        },
        platform::DispatchQueue::global());
}

void AQPlayerManager::decode(std::uint64_t request, const std::string& tag) {
    if (!isCurrent(request)) return;
    auto pcm = pcmClipPath(tag);
    if (!std::filesystem::exists(pcm)) {
        beginBuffering(request);
        // Each request decodes into a file of its own: two requests for one
        // clip may decode at once, and the one renamed last must be whole.
        auto partial = pcm;
        partial += "." + std::to_string(request) + ".part";
        SpeexWrapper speex;
        SpeexDecodeResult decoded = speex.decode(encodedClipPath(tag), partial);
        std::error_code ec;
        // A cut-short clip plays what decoded; one with nothing in it fails.
        if (decoded.pcmBytes == 0 || decoded.stop == SpeexDecodeResult::Stop::CannotWriteOutput) {
            std::filesystem::remove(partial, ec);
            fail(request);
            return;
        }
        std::filesystem::rename(partial, pcm, ec);
        if (ec) {
            std::filesystem::remove(partial, ec);
            fail(request);
            return;
        }
    }
    std::weak_ptr<AQPlayerManager> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, request, pcm] {
        if (auto self = weak.lock()) self->play(request, pcm, false);
    });
}

// On the main thread: the clip of this request starts, if it is still wanted.
void AQPlayerManager::play(std::uint64_t request, std::filesystem::path pcm, bool beginTwice) {
    if (!isCurrent(request)) return;
    pending_ = false;
    player_->disposeQueue(true);
    state_ = Playing;
    std::string tag = currentTag_;
    if (auto d = delegate()) d->onAQPlayerBegin(tag);
    if (!isCurrent(request)) return;  // the delegate asked for another clip
    if (!player_->createQueueForFile(pcm) || !player_->start(false)) {
        player_->disposeQueue(true);
        state_ = Idle;
        if (auto d = delegate()) d->onAQPlayerEnd(tag);
        return;
    }
    active_ = Active{player_->queueSerial(), request, tag};
    if (beginTwice)
        if (auto d = delegate()) d->onAQPlayerBegin(tag);
}

void AQPlayerManager::fail(std::uint64_t request) {
    std::weak_ptr<AQPlayerManager> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, request] {
        auto self = weak.lock();
        if (!self || !self->isCurrent(request)) return;
        self->pending_ = false;
        self->state_ = Idle;
        if (auto d = self->delegate()) d->onAQPlayerEnd(self->currentTag_);
    });
}

void AQPlayerManager::stop() {
    if (pending_) {
        // A clip asked for and not yet started (its start still queued, or
        // downloading or decoding) goes no further.
        ++request_;
        pending_ = false;
        state_ = Idle;
        if (auto d = delegate()) d->onAQPlayerEnd(currentTag_);
        return;
    }
    player_->stop();
}

void AQPlayerManager::queueStopped(const platform::Notification& note) {
    if (!active_) return;
    std::uint64_t queue = note.userInfo.is_object() ? note.userInfo.value("queue", std::uint64_t(0)) : 0;
    if (queue != active_->queue) return;  // a queue replaced earlier, already accounted for
    Active ended = *active_;
    active_.reset();
    // A newer request owns the state once it has been made.
    if (isCurrent(ended.request)) state_ = Idle;
    if (auto d = delegate()) d->onAQPlayerEnd(ended.tag);
}

void AQPlayerManager::queueResumed() {
    active_ = Active{player_->queueSerial(), request_.load(), currentTag_};
    if (auto d = delegate()) d->onAQPlayerBegin(currentTag_);
}

void AQPlayerManager::interruption(bool began) {
    auto& center = platform::NotificationCenter::defaultCenter();
    if (began) {
        if (player_->isRunning()) {
            // The phone's system silences the queue itself; here nothing
            // would, so the queue is paused to be resumed at the end.
            player_->pause();
            center.post(kPlaybackQueueStoppedNotification, nullptr, {{"queue", player_->queueSerial()}});
            playbackWasInterrupted_ = true;
        }
        return;
    }
    if (playbackWasInterrupted_) {
        player_->start(true);
        center.post(kPlaybackQueueResumedNotification);
        playbackWasInterrupted_ = false;
    }
}

void AQPlayerManager::routeChanged(platform::AudioSession::RouteChangeReason reason) {
    if (reason != platform::AudioSession::RouteChangeReason::OldDeviceUnavailable || !player_->isRunning()) return;
    player_->pause();
    platform::NotificationCenter::defaultCenter().post(kPlaybackQueueStoppedNotification, nullptr,
                                                       {{"queue", player_->queueSerial()}});
}
