#pragma once

#include "recognition/FailedAnswer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "recognition/HttpZorvekArray.h"
#include "recognition/HttpZorvekCmd.h"
#include "recognition/HttpZorvekOperation.h"
#include "recognition/HttpZorvekSettings.h"
#include "recognition/SessionAnswer.h"

class SpeexWrapper;
class HttpZorvekUtils;
class HttpZorvekIceKey;

// One recognition session: turns the client's commands into encoded batches,
// sends them one after another, retries and moves to the alternate address,
// runs the result long-poll beside them, and ends with exactly one answer:
// the service's, or an error answer of its own in the service's shape.
class HttpZorvekWorker : public std::enable_shared_from_this<HttpZorvekWorker> {
public:
    // Session states.
    static constexpr int kStateMade = 0;
    static constexpr int kStateStarted = 1;
    static constexpr int kStateStopping = 2;

    // Time rules, in whole seconds since the session started.
    static constexpr int kAutoStopSeconds = 13;
    static constexpr int kSessionTimeoutSeconds = 30;
    // Encoded bytes gathered before a batch goes out (about a second of sound).
    static constexpr std::size_t kBatchBytes = 3072;
    // A command is sent at most this many times before the session gives up.
    static constexpr int kMaxRetries = 3;

    // Error answers made by the client itself.
    static constexpr int kErrorTimeOut = 30002;
    static constexpr int kErrorDataFormat = 30003;
    static constexpr int kErrorConnect = 40001;
    static constexpr int kErrorRetryFlag = 40002;
    static constexpr int kErrorUnreadable = kUnreadableAnswerCode;

    // domain: the base address, or nullopt for the configured default.
    explicit HttpZorvekWorker(std::optional<std::string> domain,
                              HttpZorvekSettings settings = HttpZorvekSettings::current());
    ~HttpZorvekWorker();
    HttpZorvekWorker(const HttpZorvekWorker&) = delete;
    HttpZorvekWorker& operator=(const HttpZorvekWorker&) = delete;

    void setAppKey(std::string appKey);

    // Queues a command for the command queue; dropped once the session ended.
    void processCmd(std::shared_ptr<HttpZorvekCmd> cmd);
    // Starts the request loop.
    void startWork();
    // Waits until the request loop and the result request have ended.
    void stopWork();
    // Ends the session without an answer (unless it already has one) and
    // cancels the exchanges in flight. Any thread.
    void cancelWork();

    std::optional<std::string> getResult() const;
    bool isHasResult() const { return isHasResult_.load(); }
    bool isRunning() const { return isRunning_.load(); }
    int state() const { return mState_.load(); }
    std::string baseAddress() const;
    std::string sessionId() const;

    // "[{ "error": text, "errorcode": code }]" in the pretty-printed layout.
    static std::string getJsonString(const std::string& text, int code);
    // The failure answer for an answer that could not be read.
    static std::string unreadableAnswer();
    static std::string getSearchUrl(const std::string& base);
    // The sid and appkey values are percent-encoded.
    static std::string getResultUrl(const std::string& base, const std::string& sid, const std::string& appKey);

private:
    enum class PassOutcome { Continue, Leave };

    void doInitialize();
    void handleCmd(const std::shared_ptr<HttpZorvekCmd>& cmd);
    void handleResume(const HttpZorvekCmd& cmd);
    void queueCmd(std::shared_ptr<HttpZorvekCmd> cmd);
    std::string encode(const std::string& pcm);
    std::shared_ptr<HttpZorvekCmd> makeBatchCmd(std::string encoded, bool withLength);

    void requestLoop();
    PassOutcome runPass();
    void completeFields(HttpZorvekCmd& cmd);
    // The body of one exchange, nullopt when it failed in any way.
    std::optional<std::string> send(const HttpZorvekCmd& cmd, int timeoutSeconds);
    PassOutcome handleAnswer(const HttpZorvekCmd& cmd, const std::string& body);
    int wholeSecondsSinceStart() const;

    void notifyStart();
    void notifyResult(std::optional<std::string> answer);
    void notifyStateChanged(int state) { mState_.store(state); }

    const HttpZorvekSettings settings_;
    std::string appKey_;

    HttpZorvekArray<std::shared_ptr<HttpZorvekCmd>> waitArr_;
    std::size_t waitPosition_ = 0;  // request loop only
    int failCount_ = 0;             // request loop only
    double startTime_ = 0;
    platform::DispatchSemaphore semaphore_{0};
    std::shared_ptr<platform::DispatchGroup> group_;
    std::shared_ptr<platform::DispatchQueue> searchQueue_;
    std::shared_ptr<platform::DispatchQueue> cmdQueue_;

    // Command queue only.
    std::unique_ptr<SpeexWrapper> speex_;
    std::string tempData_;

    // Made once before any queue runs. utils_ keeps no state, so the command
    // queue (start signature) and the request loop (call signatures) share it;
    // iceKey_ is used by the request loop only.
    std::unique_ptr<HttpZorvekUtils> utils_;
    std::unique_ptr<HttpZorvekIceKey> iceKey_;

    mutable std::mutex addressMutex_;
    std::string mIP_;
    std::string sessionId_;

    std::atomic<int> mState_{kStateMade};
    std::atomic<bool> isRunning_{false};
    std::atomic<bool> isHasResult_{false};

    SessionAnswer result_;

    std::mutex operationMutex_;
    std::shared_ptr<HttpZorvekOperation> postOperation_;
    std::shared_ptr<HttpZorvekOperation> getOperation_;
};
