#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "recognition/HttpZorvekSettings.h"

class HttpZorvekWorker;

// What the recognition engine sees of one session with the recognition
// service: start it, feed it raw PCM (8000 Hz mono signed 16-bit), stop it
// (blocking until the session has ended), cancel it, take its answer.
// One client serves one session.
//
// Threads: doRecognize never blocks (the capture thread calls it); start,
// stop and cancel may come from any thread; stopRecognize blocks until the
// answer is in or the session has timed out (at most about 40 seconds).
class HttpZorvekClient {
public:
    // domain: the service's base address, nullopt for the configured one.
    HttpZorvekClient(std::string appKey, int compressQuality, std::optional<std::string> domain = std::nullopt,
                     HttpZorvekSettings settings = HttpZorvekSettings::current());
    // Cancels a session still running.
    ~HttpZorvekClient();
    HttpZorvekClient(const HttpZorvekClient&) = delete;
    HttpZorvekClient& operator=(const HttpZorvekClient&) = delete;

    // Once per session: queues the start command and starts the request loop.
    // withHeader says the session will begin with a pre-roll header (the
    // protocol does not send it).
    void startRecognize(bool withHeader);
    // Queues a copy of len bytes of PCM. Returns true once the session has
    // ended (the caller can stop feeding), false while it goes on or when
    // the session was never started.
    bool doRecognize(const void* pcm, std::size_t len, bool isHeader);
    // Queues the stop command and waits until the request loop and the result
    // request have ended.
    void stopRecognize();
    // Ends the session at once without waiting; the answer is then nothing
    // (unless one had already arrived).
    void cancelRecognize();
    // The answer, a JSON text: an array of songs (empty when none matched) or
    // [{"error": text, "errorcode": code}]; nullopt without one. Also
    // drops the worker, so a second call gives nullopt.
    std::optional<std::string> getResult();

    const std::string& appKey() const { return appKey_; }
    int compressQuality() const { return compressQuality_; }
    bool isRecing() const { return isRecing_.load(); }
    // The session's worker (nullptr once dropped); for tests.
    std::shared_ptr<HttpZorvekWorker> worker() const;

private:
    std::shared_ptr<HttpZorvekWorker> takeWorker();

    const std::string appKey_;
    const int compressQuality_;
    std::atomic<bool> isRecing_{false};
    std::atomic<bool> started_{false};
    mutable std::mutex mutex_;
    std::shared_ptr<HttpZorvekWorker> worker_;
};
