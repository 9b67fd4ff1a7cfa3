/*
 * Stands in for the recognition service over HTTP. search() takes the start, resume and stop
 * commands posted to the search path, and result() answers the long-poll GET. Every request is
 * checked by check() under mutex_, may then play a scripted fault, and is passed to a handler that
 * creates or updates a session in sessions_. A session closes once close() stores its answer.
 * changed_ wakes long-polls and held requests whenever sessions, holds or shutdown change, and
 * tests read state back through snapshot methods that take the same mutex.
 */
#include "standin/RecognitionService.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>

#include "SharedSdk/SpeexWrapper/SpeexRecordStream.h"
#include "SharedSdk/SpeexWrapper/SpeexWrapper.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Settings.h"
#include "recognition/ZorvekIceKey.h"
#include "recognition/ZorvekUtils.h"
#include "standin/StandinServer.h"

namespace standin {

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
// A long-poll never outlives this much real time, whatever the script says.
constexpr auto kLongPollLimit = std::chrono::seconds(60);
// These are the only cmd values check() lets through. "result" is counted and faulted under that
// name, but it arrives on its own path.
const std::set<std::string> kCommands = {"start", "resume", "stop"};

// True only for 1 to 18 ASCII digits, so a sign, a space or an empty field fails; "0042" passes.
bool isNumber(const std::string& text) {
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

Answer jsonText(std::string body, int status = 200) { return Answer::text(std::move(body), kJsonType, status); }

// Builds the one-element array a resume is answered with, for example
// [{"status":"resume","retry":true}] when retry is set.
std::string resumeBody(bool retry) {
    nlohmann::json first = {{"status", "resume"}};
    if (retry) first["retry"] = true;
    return nlohmann::json::array({first}).dump();
}

// Field texts never end in a zero byte, so the cipher's zero padding comes off.
std::optional<std::string> decipher(const ZorvekIceKey& key, const std::string& hex) {
    // Returns nullopt when the hex text does not decipher, and check() turns that into a refusal.
    auto padded = key.decryptFromHex(hex);
    if (!padded) return std::nullopt;
    while (!padded->empty() && padded->back() == '\0') padded->pop_back();
    return padded;
}

}  // namespace

// Holds what check() read from one request. fields has the deciphered texts; raw has the texts as
// posted, and the call signature is computed over raw.
struct RecognitionService::Checked {
    std::string cmd;
    int requestId = -1;
    std::map<std::string, std::string> fields;  // deciphered
    std::map<std::string, std::string> raw;     // as sent
    std::optional<std::string> sample;
    std::string sid;

    // Copies the request into the form kept in a session's commands, keeping only the size of the
    // audio and not its bytes.
    RecognitionCommand record(bool resend) const {
        RecognitionCommand command;
        command.cmd = cmd;
        command.requestId = requestId;
        command.fields = fields;
        command.hasSample = sample.has_value();
        command.sampleBytes = sample ? sample->size() : 0;
        command.resend = resend;
        return command;
    }
};

// Both routes capture this. The destructor's shutdown() wakes any request still waiting inside the
// service.
RecognitionService::RecognitionService(StandinServer& server) : server_(server) {
    server_.route("POST", kSearchPath, [this](const LoggedRequest& r) { return search(r); });
    server_.route("GET", kResultPath, [this](const LoggedRequest& r) { return result(r); });
}

RecognitionService::~RecognitionService() { shutdown(); }

// The flag is set under the lock so no waiter can test it and then sleep past the notify; the
// notify is sent after the lock is released.
void RecognitionService::shutdown() {
    {
        std::lock_guard guard(mutex_);
        shuttingDown_ = true;
    }
    changed_.notify_all();
}

void RecognitionService::setKeys(Keys keys) {
    std::lock_guard guard(mutex_);
    keys_ = std::move(keys);
}

void RecognitionService::setScript(Script script) {
    std::lock_guard guard(mutex_);
    script_ = std::move(script);
}

// Faults queue per command name and play in the order they were added. Each one stays at the front
// until it has played times times.
void RecognitionService::fault(const std::string& cmd, Fault fault, int times, std::string body) {
    std::lock_guard guard(mutex_);
    faults_[cmd].push_back({fault, times, std::move(body)});
}

// Bumping the generation frees every request held so far at once; a request held after this call
// waits for the next release.
void RecognitionService::releaseHeld() {
    {
        std::lock_guard guard(mutex_);
        ++holdGeneration_;
    }
    changed_.notify_all();
}

std::string RecognitionService::errorBody(int code, const std::string& text) {
    return nlohmann::json::array({{{"error", text}, {"errorcode", code}}}).dump();
}

// Sessions come out in start order. The audio is decoded into each copy's pcm from its records on
// every call.
std::vector<RecognitionSession> RecognitionService::sessions() const {
    std::vector<RecognitionSession> out;
    std::lock_guard guard(mutex_);
    for (const auto& sid : sessionOrder_) {
        RecognitionSession copy = sessions_.at(sid);
        SpeexWrapper::decodeRecords(copy.records, copy.pcm);
        out.push_back(std::move(copy));
    }
    return out;
}

// Builds the full snapshot, decoding every session's audio, and then picks the one with that sid.
std::optional<RecognitionSession> RecognitionService::session(const std::string& sid) const {
    for (auto& candidate : sessions())
        if (candidate.sid == sid) return candidate;
    return std::nullopt;
}

std::vector<std::pair<int, std::string>> RecognitionService::rejections() const {
    std::lock_guard guard(mutex_);
    return rejections_;
}

std::size_t RecognitionService::arrivals(const std::string& cmd) const {
    std::lock_guard guard(mutex_);
    auto it = arrivals_.find(cmd);
    return it == arrivals_.end() ? 0 : it->second;
}

// An unset key is read from the settings on every call, so a test can change a setting between
// requests.
std::string RecognitionService::keyOr(const std::optional<std::string>& value, const char* setting) const {
    return value ? *value : platform::Settings::shared().string(setting);
}

// Called with mutex_ held. The refusal is logged for rejections() and answered with status 200 and
// the error body, for example [{"error":"wrong vkey","errorcode":20002}].
Answer RecognitionService::refuse(int code, const std::string& reason) {
    rejections_.emplace_back(code, reason);
    return jsonText(errorBody(code, reason));
}

// Hands back a copy of the front fault and counts it down, erasing it once the count reaches zero.
// For example, times 2 plays the fault on the next two requests of that kind.
std::optional<RecognitionService::PendingFault> RecognitionService::takeFault(const std::string& cmd) {
    auto it = faults_.find(cmd);
    if (it == faults_.end() || it->second.empty()) return std::nullopt;
    PendingFault pending = it->second.front();
    if (--it->second.front().times <= 0) it->second.erase(it->second.begin());
    return pending;
}

// ServerError, EmptyBody and Body end the request without accepting it. Hold waits for a release
// and then yields nothing, so the caller goes on as if there were no fault, unless shutdown is
// what woke it.
std::optional<Answer> RecognitionService::playFault(const std::string& cmd, std::unique_lock<std::mutex>& lock) {
    auto pending = takeFault(cmd);
    if (!pending) return std::nullopt;
    switch (pending->fault) {
        case Fault::ServerError:
            return jsonText(errorBody(500, "internal server error"), 500);
        case Fault::EmptyBody:
            return jsonText("");
        case Fault::Body:
            return jsonText(pending->body);
        case Fault::Hold:
            waitWhileHeld(lock);
            if (shuttingDown_) return jsonText("");
            break;
    }
    return std::nullopt;
}

// The generation is read with the lock held, and the wait releases the lock while asleep so other
// requests and releaseHeld() can run.
void RecognitionService::waitWhileHeld(std::unique_lock<std::mutex>& lock) {
    const std::size_t generation = holdGeneration_;
    changed_.wait(lock, [&] { return shuttingDown_ || holdGeneration_ != generation; });
}

// --- checks -------------------------------------------------------------------

std::optional<Answer> RecognitionService::check(const LoggedRequest& request, Checked& out,
                                                std::unique_lock<std::mutex>&) {
    // Every field except call_sig must decipher with the cipher key. A name posted twice is
    // refused.
    const ZorvekIceKey cipher(keyOr(keys_.cipherKey, "keys.cipher_key"));
    for (const auto& [name, value] : request.form) {
        if (out.raw.count(name)) return refuse(kErrorBadField, "field " + name + " sent twice");
        out.raw[name] = value;
        if (name == "call_sig") {
            out.fields[name] = value;
            continue;
        }
        auto clear = decipher(cipher, value);
        if (!clear) return refuse(kErrorBadField, "field " + name + " is not enciphered");
        out.fields[name] = *clear;
    }
    auto field = [&out](const char* name) -> std::string {
        auto it = out.fields.find(name);
        return it == out.fields.end() ? std::string() : it->second;
    };
    // The command is counted before any refusal, so arrivals() includes requests refused below. A
    // field that was not sent reads as empty.
    out.cmd = field("cmd");
    ++arrivals_[out.cmd];
    // The key first: with another key every field deciphers to noise.
    if (field("vkey") != keyOr(keys_.cipherKey, "keys.cipher_key")) return refuse(kErrorBadKey, "wrong vkey");
    if (!kCommands.count(out.cmd)) return refuse(kErrorBadField, "unknown command");
    if (!isNumber(field("request_id")) || !isNumber(field("call_id")))
        return refuse(kErrorBadField, "request_id and call_id must be numbers");
    out.requestId = std::stoi(field("request_id"));

    // The signature covers the appkey and call_id as posted, still enciphered, joined with no
    // separator.
    const std::string rawAppKey = out.raw.count("appkey") ? out.raw["appkey"] : std::string();
    const std::string expectedSig = ZorvekUtils::callSignature(keyOr(keys_.signingSalt, "keys.signing_salt"),
                                                               rawAppKey + out.raw["call_id"]);
    if (field("call_sig") != expectedSig) return refuse(kErrorBadCallSig, "call signature does not match");

    const std::string doStop = field("do_stop");
    if (doStop != "0" && doStop != "1") return refuse(kErrorBadField, "do_stop must be 0 or 1");

    // Only file parts are examined: at most one is allowed, named sample with file name sample.ef,
    // and its bytes become the request's audio.
    for (const auto& part : request.parts) {
        if (part.fileName.empty()) continue;
        if (out.sample || part.name != "sample" || part.fileName != "sample.ef")
            return refuse(kErrorBadField, "unexpected file part " + part.name);
        out.sample = part.data;
    }

    if (out.cmd == "start") {
        if (out.sample) return refuse(kErrorBadField, "start carries no audio");
        if (field("appkey") != keyOr(keys_.appKey, "keys.recognition_app_key"))
            return refuse(kErrorBadAppKey, "unknown access key");
        const std::string bundle =
            keys_.bundleIdentifier ? *keys_.bundleIdentifier : platform::Device::bundleIdentifier();
        if (field("signature") != ZorvekUtils::bundleSignature(bundle))
            return refuse(kErrorBadBundle, "bundle signature names another application");
        // do_stop may already be "1": a caller can stop before the start is sent.
        if (field("compress_type") != "0" || !isNumber(field("compress_quality")))
            return refuse(kErrorBadField, "start fields");
        return std::nullopt;
    }

    // Every command except start needs a sid that handleStart already made.
    out.sid = field("sid");
    if (!sessions_.count(out.sid)) return refuse(kErrorNoSession, "no such session");
    if (out.cmd == "resume") {
        if (!out.sample) return refuse(kErrorBadField, "resume without audio");
        if (field("compress_type") != "0") return refuse(kErrorBadField, "compress_type");
        if (out.fields.count("sample_bytes") && field("sample_bytes") != std::to_string(out.sample->size()))
            return refuse(kErrorBadField, "sample_bytes does not match the audio part");
        // Reads the audio through to its end; a stop reason other than a clean end of data is
        // refused.
        SpeexRecordStream stream(*out.sample);
        while (stream.next()) {
        }
        if (stream.stop() != SpeexDecodeResult::Stop::EndOfData)
            return refuse(kErrorBadAudio, "the audio part is not whole records");
    } else if (out.sample || doStop != "1") {
        return refuse(kErrorBadField, "stop fields");
    }
    return std::nullopt;
}

// --- the search path ------------------------------------------------------------

Answer RecognitionService::search(const LoggedRequest& request) {
    // The lock is held through the checks, the faults and the handler; holds and long-polls
    // release it only while they wait.
    std::unique_lock lock(mutex_);
    Checked checked;
    if (auto refused = check(request, checked, lock)) return *refused;

    if (checked.cmd == "stop") {
        // Noted before any hold, so a long-poll scripted to answer at the stop
        // answers while the stop itself is still held.
        sessions_[checked.sid].stopReceived = true;
        changed_.notify_all();
    }
    // A fault is played only for a request that passed the checks. A held start still makes its
    // session once it is released.
    if (auto answer = playFault(checked.cmd, lock)) return *answer;
    if (checked.cmd == "start") return handleStart(checked);

    RecognitionSession& session = sessions_[checked.sid];
    // Request ids count up by one per command of the session; a repeat of an
    // accepted id is the client sending again what it did not hear answered.
    int highest = 0;
    // The start command is in the list too. Once ids 1 and 2 are accepted, 3 is taken as new, 2
    // again as a resend, and 4 is refused.
    bool seen = false;
    for (const auto& command : session.commands) {
        highest = std::max(highest, command.requestId);
        seen = seen || command.requestId == checked.requestId;
    }
    if (!seen && checked.requestId != highest + 1) return refuse(kErrorOutOfOrder, "request_id skipped");
    // A resend is logged but adds no audio and no resume. It gets the session's answer if the
    // session is closed; otherwise it gets the plain resume answer or, for a stop, the scripted
    // answer without closing the session.
    if (seen) {
        ++session.resends;
        session.commands.push_back(checked.record(true));
        if (session.answer) return jsonText(*session.answer);
        return jsonText(checked.cmd == "resume" ? resumeBody(false) : scriptedAnswer(session));
    }
    return checked.cmd == "resume" ? handleResume(checked, session) : handleStop(checked, session);
}

Answer RecognitionService::handleStart(Checked& request) {
    RecognitionSession session;
    // Gives sids such as "sid1-8080": a counter shared by all sessions, then the server's port.
    session.sid = "sid" + std::to_string(nextSession_++) + "-" + std::to_string(server_.port());
    session.appKey = request.fields["appkey"];
    session.compressQuality = request.fields["compress_quality"];
    session.commands.push_back(request.record(false));
    const std::string sid = session.sid;
    sessionOrder_.push_back(sid);
    sessions_[sid] = std::move(session);
    changed_.notify_all();
    return jsonText(nlohmann::json::array({{{"sid", sid}}}).dump());
}

Answer RecognitionService::handleResume(Checked& request, RecognitionSession& session) {
    // number is the resume this request would become, and a retried sending does not raise it.
    // With retries {2:1}, the first resume is accepted, the second is answered retry, and its next
    // sending is accepted as resume 2.
    const int number = static_cast<int>(session.resumes) + 1;
    auto retry = script_.retries.find(number);
    if (retry != script_.retries.end() && retry->second > 0) {
        // Asked to send again: this sending is not kept.
        --retry->second;
        // The retried request is left out of commands, so the client's next sending with the same
        // request_id counts as new rather than as a resend.
        ++session.retriesAnswered;
        return jsonText(resumeBody(true));
    }
    ++session.resumes;
    session.records += *request.sample;
    session.commands.push_back(request.record(false));
    changed_.notify_all();
    if (session.answer) return jsonText(*session.answer);
    // With answerAt Resume, the resume numbered resumeNumber closes the session with the scripted
    // answer and carries that answer back.
    if (script_.answerAt == AnswerAt::Resume && number == script_.resumeNumber) {
        close(session, scriptedAnswer(session));
        return jsonText(*session.answer);
    }
    return jsonText(resumeBody(false));
}

Answer RecognitionService::handleStop(Checked& request, RecognitionSession& session) {
    session.commands.push_back(request.record(false));
    // When the long-poll carries the answer and stopSongs is set, the stop answers stopSongs and
    // leaves the session open. Otherwise the stop closes the session, keeping any answer given
    // before.
    const bool longPollAnswers =
        script_.answerAt == AnswerAt::LongPoll || script_.answerAt == AnswerAt::LongPollAtStop;
    if (longPollAnswers && script_.stopSongs) return jsonText(script_.stopSongs->dump());
    if (!session.answer) close(session, scriptedAnswer(session));
    return jsonText(*session.answer);
}

std::string RecognitionService::scriptedAnswer(const RecognitionSession& session) const {
    // A scripted error wins over any songs. Otherwise the position in sessionOrder_ picks the
    // songs: even positions get songs, odd ones get alternateSongs.
    if (script_.error) return errorBody(script_.error->first, script_.error->second);
    if (script_.alternateSongs) {
        auto started = std::find(sessionOrder_.begin(), sessionOrder_.end(), session.sid);
        if ((started - sessionOrder_.begin()) % 2 == 1) return script_.alternateSongs->dump();
    }
    return script_.songs.dump();
}

void RecognitionService::close(RecognitionSession& session, std::string answer) {
    // The first answer stored stays; later calls only wake waiters.
    if (!session.answer) session.answer = std::move(answer);
    changed_.notify_all();
}

// --- the long-poll ----------------------------------------------------------------

bool RecognitionService::longPollReady(const RecognitionSession& session) const {
    // LongPoll is ready once resumes reaches resumeNumber, so 0 is ready at once. LongPollAtStop
    // is ready once the stop has been noted. Any other mode never lets the long-poll close the
    // session.
    switch (script_.answerAt) {
        case AnswerAt::LongPoll:
            return static_cast<int>(session.resumes) >= script_.resumeNumber;
        case AnswerAt::LongPollAtStop:
            return session.stopReceived;
        default:
            return false;
    }
}

Answer RecognitionService::result(const LoggedRequest& request) {
    std::unique_lock lock(mutex_);
    // Counted before any fault or check, so refused and faulted long-polls count too. A fault
    // plays before the appkey and sid are checked.
    ++arrivals_["result"];
    if (auto answer = playFault("result", lock)) return *answer;
    const std::string sid = request.queryValue("sid").value_or("");
    if (request.queryValue("appkey").value_or("") != keyOr(keys_.appKey, "keys.recognition_app_key"))
        return refuse(kErrorBadAppKey, "unknown access key");
    auto found = sessions_.find(sid);
    if (found == sessions_.end()) return refuse(kErrorNoSession, "no such session");
    RecognitionSession& session = found->second;
    ++session.resultRequests;

    // Waits at most kLongPollLimit for an answer, readiness or shutdown; if it times out with
    // nothing ready, the body is empty.
    changed_.wait_for(lock, kLongPollLimit,
                      [&] { return shuttingDown_ || session.answer.has_value() || longPollReady(session); });
    if (shuttingDown_) return jsonText("");
    // A ready long-poll closes the session itself, so a later stop or resend gets the same answer.
    if (!session.answer && longPollReady(session)) close(session, scriptedAnswer(session));
    return jsonText(session.answer.value_or(""));
}

}  // namespace standin
