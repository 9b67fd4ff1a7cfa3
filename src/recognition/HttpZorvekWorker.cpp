/*
 * Runs one recognition session over HTTP, in two halves joined by waitArr_ and the semaphore. On
 * the serial command queue, client commands are prepared and appended to waitArr_: start gets its
 * fixed fields, resume audio is Speex-encoded into batches of about kBatchBytes, and stop flushes
 * what is left. On the concurrent search queue, a request loop walks waitArr_ by waitPosition_,
 * stamps each command, posts it and moves back to retry after a failure. A start answer records
 * the session id and launches the result long-poll in the same dispatch group. Answers end through
 * notifyResult, whose accepted answer triggers cancelWork, and stopWork waits for the group.
 */
#include "recognition/HttpZorvekWorker.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

#include "SharedSdk/SpeexWrapper/SpeexWrapper.h"
#include "platform/foundation/RunLoop.h"
#include "recognition/FailedAnswer.h"
#include "recognition/HttpWrapper.h"
#include "recognition/HttpZorvekIceKey.h"
#include "recognition/HttpZorvekUtils.h"
#include "platform/foundation/JsonLimits.h"

namespace {

constexpr const char* kCmdQueueName = "com.zorvek.cmd";
constexpr const char* kSearchQueueName = "com.zorvek.search";
constexpr const char* kSearchPath = "dsearch";
constexpr const char* kResultPath = "get_result";
// The compress_type value sent with start and with every batch, matching the narrowband Speex
// encoder set up in doInitialize.
constexpr const char* kCompressTypeSpeex = "0";
constexpr int kSpeexComplexity = 10;
constexpr int kSpeexQuality = 10;
// How long an idle pass waits for a command; well under a second, so the
// 13- and 30-second rules are checked in time.
constexpr double kIdleWaitSeconds = 0.25;
// Per-command POST time-outs, chosen in runPass by command type: start 3 s, stop 10 s, anything
// else 5 s.
constexpr int kStartTimeoutSeconds = 3;
constexpr int kResumeTimeoutSeconds = 5;
constexpr int kStopTimeoutSeconds = 10;
// The long-poll always has a time-out of its own, so a blocking stop returns.
constexpr int kMinResultWaitSeconds = 1;

// A pass that cannot go on because the session lacks what a command needs.
struct PassFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Wall-clock seconds from the main run loop's clock; startTime_ and call_id both come from it.
double now1970() { return platform::RunLoop::main().clock()->secondsSince1970(); }

bool contains(const std::string& body, const char* word) { return body.find(word) != std::string::npos; }

// The first element of a JSON array answer when it is an object.
std::optional<nlohmann::json> firstObject(const nlohmann::json& answer) {
    // Gives nullopt for a non-array, an empty array, or an array whose first element is not an
    // object; later elements are ignored.
    if (!answer.is_array() || answer.empty() || !answer.front().is_object()) return std::nullopt;
    return answer.front();
}

// A flag read the way the phone reads a boolean from any JSON value.
std::optional<bool> readFlag(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    // Any nonzero number counts as true, e.g. 2 or 0.5; strings outside the listed spellings,
    // null, arrays and objects give nullopt, which handleAnswer turns into the 40002 error.
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == "true" || text == "1" || text == "yes" || text == "YES") return true;
        if (text == "false" || text == "0" || text == "no" || text == "NO") return false;
    }
    return std::nullopt;
}

}  // namespace

HttpZorvekWorker::HttpZorvekWorker(std::optional<std::string> domain, HttpZorvekSettings settings)
    : settings_(std::move(settings)) {
    // An explicit domain wins even when it is empty; otherwise the settings callback supplies it,
    // and with no callback the address is empty.
    mIP_ = domain ? *domain : (settings_.defaultDomain ? settings_.defaultDomain() : std::string());
    // Queues, encoder and key helpers are made here, before any work can be queued, so the
    // handlers find them ready.
    doInitialize();
}

HttpZorvekWorker::~HttpZorvekWorker() = default;

void HttpZorvekWorker::doInitialize() {
    group_ = std::make_shared<platform::DispatchGroup>();
    searchQueue_ = platform::DispatchQueue::concurrent(kSearchQueueName);
    cmdQueue_ = platform::DispatchQueue::serial(kCmdQueueName);
    speex_ = std::make_unique<SpeexWrapper>();
    // The encoder always runs at its best, whatever quality the client reports.
    speex_->encodeInit(SpeexWrapper::kModeNarrowband);
    speex_->setQuality(kSpeexComplexity, kSpeexQuality);
    utils_ = std::make_unique<HttpZorvekUtils>();
    iceKey_ = std::make_unique<HttpZorvekIceKey>();
}

void HttpZorvekWorker::setAppKey(std::string appKey) { appKey_ = std::move(appKey); }

std::string HttpZorvekWorker::baseAddress() const {
    std::lock_guard guard(addressMutex_);
    return mIP_;
}

std::string HttpZorvekWorker::sessionId() const {
    std::lock_guard guard(addressMutex_);
    return sessionId_;
}

std::optional<std::string> HttpZorvekWorker::getResult() const {
    return result_.get();
}

// --- commands ---------------------------------------------------------------

void HttpZorvekWorker::processCmd(std::shared_ptr<HttpZorvekCmd> cmd) {
    // The result check runs again on the queue, because an answer may arrive between queueing and
    // running.
    if (!cmd || isHasResult()) return;
    // Captured weakly, so a worker destroyed before the block runs is not kept alive and the
    // command is dropped.
    std::weak_ptr<HttpZorvekWorker> weak = weak_from_this();
    cmdQueue_->async([weak, cmd = std::move(cmd)] {
        if (auto self = weak.lock(); self && !self->isHasResult()) self->handleCmd(cmd);
    });
}

void HttpZorvekWorker::queueCmd(std::shared_ptr<HttpZorvekCmd> cmd) {
    // Appended before the signal, so a loop woken by the semaphore finds the command at
    // waitPosition_.
    waitArr_.addObject(std::move(cmd));
    semaphore_.signal();
}

void HttpZorvekWorker::handleCmd(const std::shared_ptr<HttpZorvekCmd>& cmd) {
    const std::string& type = cmd->getCmdType();
    if (type == HttpZorvekCmd::kStart) {
        // completeFields reads the state at send time to fill do_stop, so the state must change
        // here, before the command reaches the loop.
        notifyStateChanged(kStateStarted);
        cmd->addParam(std::string(kCompressTypeSpeex), "compress_type");
        cmd->addParam(utils_->bundleIdentifierDigest(), "signature");
        // Start carries no sid, and completeFields does not require one for it.
        queueCmd(cmd);
    } else if (type == HttpZorvekCmd::kResume) {
        handleResume(*cmd);
    } else if (type == HttpZorvekCmd::kStop) {
        // From here every command the loop stamps carries do_stop "1", including batches queued
        // earlier but not yet sent.
        notifyStateChanged(kStateStopping);
        if (!tempData_.empty()) {
            // The last batch goes out as it is; the service learns its length
            // from the part itself.
            queueCmd(makeBatchCmd(std::move(tempData_), false));
            // A moved-from string is only valid but unspecified, so it is cleared before audio
            // gathers in it again.
            tempData_.clear();
        }
        queueCmd(HttpZorvekCmd::make(HttpZorvekCmd::kStop));
    }
}

void HttpZorvekWorker::handleResume(const HttpZorvekCmd& cmd) {
    const auto* sample = cmd.getDataForKey("sample");
    // A missing sample, a sample of another variant type, or empty data drops the command.
    const auto* bytes = sample ? std::get_if<HttpZorvekBytes>(sample) : nullptr;
    if (!bytes || bytes->data.empty()) return;
    const auto* header = cmd.getDataForKey("isHeader");
    // isHeader is read as a long long; when it is absent, of another type or zero, the chunk is
    // ordinary audio.
    const auto* headerFlag = header ? std::get_if<long long>(header) : nullptr;

    if (headerFlag && *headerFlag != 0) {
        // The pre-roll goes out alone, in one request, as soon as it is encoded.
        queueCmd(makeBatchCmd(encode(bytes->data), true));
        return;
    }
    speex_->encode(bytes->data, tempData_, false);
    // The size is checked after each chunk, so a batch goes out once it reaches 3072 encoded bytes
    // and may be somewhat larger.
    if (tempData_.size() >= kBatchBytes) {
        queueCmd(makeBatchCmd(std::move(tempData_), true));
        tempData_.clear();
    }
}

std::string HttpZorvekWorker::encode(const std::string& pcm) {
    std::string encoded;
    speex_->encode(pcm, encoded, false);
    return encoded;
}

std::shared_ptr<HttpZorvekCmd> HttpZorvekWorker::makeBatchCmd(std::string encoded, bool withLength) {
    auto batch = HttpZorvekCmd::make(HttpZorvekCmd::kResume);
    batch->addParam(std::string(kCompressTypeSpeex), "compress_type");
    // sample_bytes holds the encoded length as decimal text, e.g. "3100"; the final batch from
    // stop leaves it out.
    if (withLength) batch->addParam(std::to_string(encoded.size()), "sample_bytes");
    batch->addParam(HttpZorvekBytes{std::move(encoded)}, "sample");
    return batch;
}

// --- the request loop ---------------------------------------------------------

void HttpZorvekWorker::startWork() {
    // Set before the loop is queued, so the 13- and 30-second rules count from this moment.
    startTime_ = now1970();
    isRunning_.store(true);
    auto self = shared_from_this();
    // The strong capture keeps the worker alive until the loop returns, and the group lets
    // stopWork wait for it.
    group_->async(searchQueue_, [self] { self->requestLoop(); });
}

int HttpZorvekWorker::wholeSecondsSinceStart() const {
    // Truncated, so 12.9 s counts as 12 and the auto-stop fires only once 13.0 s have passed.
    return static_cast<int>(std::trunc(now1970() - startTime_));
}

void HttpZorvekWorker::requestLoop() {
    while (isRunning()) {
        PassOutcome outcome;
        try {
            outcome = runPass();
        } catch (const std::exception&) {
            // Any exception from a pass, PassFailure or a JSON or library error, ends the session
            // with the data format error 30003.
            notifyResult(getJsonString("Data format error", kErrorDataFormat));
            outcome = PassOutcome::Leave;
        }
        if (outcome == PassOutcome::Leave) break;
    }
}

HttpZorvekWorker::PassOutcome HttpZorvekWorker::runPass() {
    const int elapsed = wholeSecondsSinceStart();
    // Checked before any command, so the session ends on time even while commands are still
    // waiting.
    if (elapsed >= kSessionTimeoutSeconds) {
        notifyResult(getJsonString("Search time out", kErrorTimeOut));
        return PassOutcome::Leave;
    }
    // Only in the started state: the auto-stop sets stopping, so this branch queues one stop at
    // most, and none after a client stop.
    if (elapsed >= kAutoStopSeconds && state() == kStateStarted) {
        // The caller never stopped: stop on its behalf. Audio still in the
        // batch stays behind, the service has heard enough by now.
        notifyStateChanged(kStateStopping);
        queueCmd(HttpZorvekCmd::make(HttpZorvekCmd::kStop));
        return PassOutcome::Continue;
    }
    // With nothing new, it waits up to 0.25 s for a signal and then re-checks the time rules.
    if (waitPosition_ >= waitArr_.count()) {
        semaphore_.waitSeconds(kIdleWaitSeconds);
        return PassOutcome::Continue;
    }

    auto cmd = waitArr_.objectAtIndex(waitPosition_);
    if (!cmd || !*cmd) throw PassFailure("missing command");
    // Fields are stamped on every attempt, retries included, so request_id, vkey, call_id and
    // do_stop are refreshed each time, while call_sig and sid are kept once present.
    completeFields(**cmd);
    // Advanced before sending; a failure or a true retry flag moves it back, and the same command
    // is sent again.
    ++waitPosition_;

    const std::string& type = (*cmd)->getCmdType();
    const int timeout = type == HttpZorvekCmd::kStart  ? kStartTimeoutSeconds
                        : type == HttpZorvekCmd::kStop ? kStopTimeoutSeconds
                                                       : kResumeTimeoutSeconds;
    std::optional<std::string> body = send(**cmd, timeout);
    // cancelWork during the exchange clears isRunning, and the answer is then ignored.
    if (!isRunning()) return PassOutcome::Leave;

    if (!body) {
        // failCount_ counts consecutive failures. Four failed sends of one command play out as
        // three retries, then the connect error 40001 on the fourth.
        if (failCount_ < kMaxRetries) {
            // Only a failed start switches the address, once per failure; later commands use
            // whatever address the session ended up with.
            if (type == HttpZorvekCmd::kStart && settings_.alternateAddress) {
                std::string alternate = settings_.alternateAddress();
                std::lock_guard guard(addressMutex_);
                mIP_ = std::move(alternate);
            }
            --waitPosition_;
            ++failCount_;
            return PassOutcome::Continue;
        }
        // The error text stands in for the body, so handleAnswer decides how the session ends.
        body = getJsonString("connect server failed", kErrorConnect);
    }
    failCount_ = 0;
    return handleAnswer(**cmd, *body);
}

void HttpZorvekWorker::completeFields(HttpZorvekCmd& cmd) {
    // request_id is the position in waitArr_, so a retried command keeps its id.
    cmd.addParam(std::to_string(waitPosition_), "request_id");
    cmd.addParam(HttpZorvekIceKey::cipherKey(), "vkey");
    cmd.addParam(std::to_string(static_cast<long long>(std::trunc(now1970()))), "call_id");
    // On a retry call_sig already exists, so the signature made with the first call_id is kept.
    if (!cmd.hasKey("call_sig")) {
        const std::string* appKey = cmd.getTextForKey("appkey");
        const std::string* callId = cmd.getTextForKey("call_id");
        // A missing appkey contributes empty text; the signature covers the encrypted appkey
        // followed by the encrypted call_id.
        std::string signedText = (appKey ? iceKey_->encryptString(*appKey) : std::string()) +
                                 iceKey_->encryptString(callId ? *callId : std::string());
        cmd.addParam(utils_->Gen_sig(signedText), "call_sig");
    }
    cmd.addParam(std::string(state() == kStateStopping ? "1" : "0"), "do_stop");
    // Every non-start command needs the session id from start's answer; without one the pass
    // throws and the session ends with 30003.
    if (cmd.getCmdType() != HttpZorvekCmd::kStart && !cmd.hasKey("sid")) {
        std::string sid = sessionId();
        if (sid.empty()) throw PassFailure("no session id");
        cmd.addParam(std::move(sid), "sid");
    }
}

std::optional<std::string> HttpZorvekWorker::send(const HttpZorvekCmd& cmd, int timeoutSeconds) {
    std::optional<std::string> received;
    int status = 0;
    // The completion writes into locals captured by reference, which stay valid because send waits
    // for the operation before returning.
    auto operation = HttpZorvekOperation::make(
        HttpWrapper::doPost(cmd.getParam(), getSearchUrl(baseAddress()), timeoutSeconds),
        [&received, &status](std::optional<std::string> body, int statusCode) {
            received = std::move(body);
            status = statusCode;
        });
    {
        std::lock_guard guard(operationMutex_);
        // Checked under the lock cancelWork takes, so no exchange is registered after a result,
        // and a registered one can be cancelled.
        if (isHasResult()) return std::nullopt;
        postOperation_ = operation;
    }
    operation->start();
    operation->waitUntilFinished();
    operation->cancel();
    {
        std::lock_guard guard(operationMutex_);
        postOperation_.reset();
    }
    // An answer too long to read is an answer: asking again brings the same.
    if (status == HttpZorvekOperation::kStatusAnswerTooLarge) return unreadableAnswer();
    // A non-200 status, a missing body and an empty body all count as failures that runPass may
    // retry.
    if (status != 200 || !received || received->empty()) return std::nullopt;
    return received;
}

std::string HttpZorvekWorker::unreadableAnswer() { return getJsonString("Answer unreadable", kErrorUnreadable); }

HttpZorvekWorker::PassOutcome HttpZorvekWorker::handleAnswer(const HttpZorvekCmd& cmd, const std::string& body) {
    // A failed answer to any command becomes the session's result.
    if (isFailedAnswer(body)) {
        notifyResult(body);
        return PassOutcome::Leave;
    }
    const std::string& type = cmd.getCmdType();
    if (type == HttpZorvekCmd::kStart) {
        // For start, an unparsable body is not fatal: the sid simply stays unset.
        nlohmann::json answer = platform::parseUntrustedJson(body);
        if (!answer.is_discarded()) {
            auto first = firstObject(answer);
            if (!first) {
                notifyResult(body);
                return PassOutcome::Leave;
            }
            auto sid = first->find("sid");
            // The sid may be a string or an integer; an integer is stored as its JSON text, e.g.
            // 123 becomes "123".
            if (sid != first->end() && (sid->is_string() || sid->is_number_integer())) {
                std::lock_guard guard(addressMutex_);
                sessionId_ = sid->is_string() ? sid->get<std::string>() : sid->dump();
            }
        }
        // Without a session id the next command ends the session.
        notifyStart();
        return PassOutcome::Continue;
    }
    if (type == HttpZorvekCmd::kResume) {
        // A resume answer with no text "resume" anywhere in it is taken as the final answer.
        if (!contains(body, "resume")) {
            notifyResult(body);
            return PassOutcome::Leave;
        }
        // The flag is read only when "retry" appears in the body. True resends the same batch,
        // false moves on, and an unreadable flag ends the session with 40002.
        if (contains(body, "retry")) {
            nlohmann::json answer = platform::parseUntrustedJson(body);
            std::optional<bool> retry;
            if (auto first = answer.is_discarded() ? std::nullopt : firstObject(answer)) {
                auto flag = first->find("retry");
                if (flag != first->end()) retry = readFlag(*flag);
            }
            if (!retry) {
                notifyResult(getJsonString("Data format error", kErrorRetryFlag));
                return PassOutcome::Leave;
            }
            if (*retry) --waitPosition_;
        }
        return PassOutcome::Continue;
    }
    if (type == HttpZorvekCmd::kStop) {
        notifyResult(body);
        return PassOutcome::Leave;
    }
    // Other command types leave the session running.
    return PassOutcome::Continue;
}

// --- the result request and the end of the session ---------------------------

void HttpZorvekWorker::notifyStart() {
    double wait = settings_.resultWaitSeconds ? settings_.resultWaitSeconds() : 0;
    // The wait is truncated with a floor of one second: 7.9 gives 7, and 0 or no callback gives 1.
    const int timeout = std::max(kMinResultWaitSeconds, static_cast<int>(std::trunc(wait)));
    // The URL takes the sid held at this moment, which is empty when start's answer had none.
    const std::string url = getResultUrl(baseAddress(), sessionId(), appKey_);
    auto self = shared_from_this();
    // Run in the same group, so stopWork also waits for the long-poll.
    group_->async(platform::DispatchQueue::global(platform::DispatchQueue::Priority::Default), [self, url, timeout] {
        std::optional<std::string> answer;
        auto operation = HttpZorvekOperation::make(HttpWrapper::doGet(url, timeout),
                                                   [&answer](std::optional<std::string> body, int status) {
                                                       // Whatever the status, a body is the answer.
                                                       if (body && !body->empty()) answer = std::move(body);
                                                       // An answer-too-large status overrides any body
                                                       // received.
                                                       if (status == HttpZorvekOperation::kStatusAnswerTooLarge)
                                                           answer = unreadableAnswer();
                                                   });
        {
            std::lock_guard guard(self->operationMutex_);
            // With a result already present nothing is sent and notifyResult is not called.
            if (self->isHasResult()) return;
            self->getOperation_ = operation;
        }
        operation->start();
        operation->waitUntilFinished();
        {
            std::lock_guard guard(self->operationMutex_);
            self->getOperation_.reset();
        }
        // Offered even as nullopt when no body came back.
        self->notifyResult(std::move(answer));
    });
}

void HttpZorvekWorker::notifyResult(std::optional<std::string> answer) {
    // Only an answer that result_.offer accepts cancels the work.
    if (result_.offer(std::move(answer))) cancelWork();
}

void HttpZorvekWorker::cancelWork() {
    isRunning_.store(false);
    // isRunning_ is cleared first, so a pass that ends now leaves the loop and ignores its answer.
    isHasResult_.store(true);
    {
        std::lock_guard guard(operationMutex_);
        if (postOperation_) postOperation_->cancel();
        if (getOperation_) getOperation_->cancel();
    }
    // Wake an idle request loop so it sees the end at once.
    semaphore_.signal();
}

// Blocks until the loop and the long-poll end; the loop leaves only after an answer, a cancel or
// the 30-second rule.
void HttpZorvekWorker::stopWork() { group_->wait(); }

// --- texts --------------------------------------------------------------------

std::string HttpZorvekWorker::getJsonString(const std::string& text, int code) {
    try {
        // ordered_json keeps "error" before "errorcode", and dump(2) indents by two spaces.
        nlohmann::ordered_json error = {{"error", text}, {"errorcode", code}};
        return "[" + error.dump(2) + "]";
    } catch (const nlohmann::json::exception&) {
        return "[{'error':'json exception','errorcode':40003}]";
    }
}

std::string HttpZorvekWorker::getSearchUrl(const std::string& base) { return HttpZorvekSettings::join(base, kSearchPath); }

std::string HttpZorvekWorker::getResultUrl(const std::string& base, const std::string& sid, const std::string& appKey) {
    // Query values are appended after the joined path.
    return HttpZorvekSettings::join(base, kResultPath) + "?sid=" + platform::HttpClient::percentEncode(sid) +
           "&appkey=" + platform::HttpClient::percentEncode(appKey);
}
