#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "standin/Answer.h"
#include "standin/LoggedRequest.h"
#include "standin/RecognitionSession.h"

namespace standin {

class StandinServer;

// The recognition service: POST /dsearch (start, resume, stop) and the
// long-poll GET /get_result. It deciphers every text field, checks the cipher
// key, the call signature, the bundle signature and the application key the
// way the real service must, keys sessions by sid, keeps and decodes the
// audio, and answers as the test scripts it.
class RecognitionService {
public:
    static constexpr const char* kSearchPath = "/dsearch";
    static constexpr const char* kResultPath = "/get_result";

    // The service's own error codes, answered as [{"error": ..., "errorcode": ...}].
    static constexpr int kErrorBadField = 20001;      // a field missing, malformed or not enciphered
    static constexpr int kErrorBadKey = 20002;        // vkey is not the shared cipher key
    static constexpr int kErrorBadCallSig = 20003;    // the call signature does not match
    static constexpr int kErrorBadBundle = 20004;     // the bundle signature names another application
    static constexpr int kErrorBadAppKey = 20005;     // unknown access key
    static constexpr int kErrorNoSession = 20006;     // unknown sid
    static constexpr int kErrorBadAudio = 20007;      // the audio part is not whole records
    static constexpr int kErrorOutOfOrder = 20008;    // a request_id was skipped

    // What the client and the service share. Unset fields come from the
    // program's settings at the time of each request.
    struct Keys {
        std::optional<std::string> cipherKey, signingSalt, appKey, bundleIdentifier;
    };

    enum class AnswerAt {
        Stop,            // the stop request answers
        Resume,          // the resume numbered resumeNumber (1-based) answers
        LongPoll,        // the long-poll answers once resumeNumber resumes arrived (0: at once)
        LongPollAtStop,  // the long-poll answers when the stop request arrives
    };

    struct Script {
        nlohmann::json songs = nlohmann::json::array();
        // When set, sessions answer in turn: the first (by start) `songs`, the
        // second these, the third `songs` again, and so on.
        std::optional<nlohmann::json> alternateSongs;
        AnswerAt answerAt = AnswerAt::Stop;
        int resumeNumber = 0;
        // Answer this error instead of the songs.
        std::optional<std::pair<int, std::string>> error;
        // What the stop request answers when the long-poll answers (default: the songs).
        std::optional<nlohmann::json> stopSongs;
        // Resume number -> how many times that resume is answered "retry".
        std::map<int, int> retries;
    };

    // Per-command misbehaviour, for the next `times` requests of that kind
    // ("start", "resume", "stop", or "result" for the long-poll).
    enum class Fault {
        ServerError,  // status 500, request not accepted
        EmptyBody,    // status 200, nothing in the body, request not accepted
        Body,         // status 200 with the given body, request not accepted
        Hold,         // wait (real time) until releaseHeld(), then handle normally
    };

    explicit RecognitionService(StandinServer& server);
    ~RecognitionService();
    RecognitionService(const RecognitionService&) = delete;
    RecognitionService& operator=(const RecognitionService&) = delete;

    void setKeys(Keys keys);
    void setScript(Script script);
    void fault(const std::string& cmd, Fault fault, int times = 1, std::string body = {});
    void releaseHeld();
    // Wakes every waiting request so the server can stop.
    void shutdown();

    // Snapshots, with each session's audio decoded.
    std::vector<RecognitionSession> sessions() const;
    std::optional<RecognitionSession> session(const std::string& sid) const;
    // Why requests were refused, in order (each an error code and a reason).
    std::vector<std::pair<int, std::string>> rejections() const;
    // Requests that arrived, including refused and faulted ones.
    std::size_t arrivals(const std::string& cmd) const;

    // The error answer shape shared with the client.
    static std::string errorBody(int code, const std::string& text);

private:
    struct PendingFault {
        Fault fault;
        int times;
        std::string body;
    };
    struct Checked;

    Answer search(const LoggedRequest& request);
    Answer result(const LoggedRequest& request);
    // Deciphers and checks the common fields; an error answer when refused.
    std::optional<Answer> check(const LoggedRequest& request, Checked& out, std::unique_lock<std::mutex>& lock);
    Answer refuse(int code, const std::string& reason);  // mutex_ held
    std::optional<PendingFault> takeFault(const std::string& cmd);  // mutex_ held
    // Plays the next fault scripted for cmd: the answer it gives, or nothing
    // when there is none or it only held the request until released.
    std::optional<Answer> playFault(const std::string& cmd, std::unique_lock<std::mutex>& lock);
    void waitWhileHeld(std::unique_lock<std::mutex>& lock);
    Answer handleStart(Checked& request);
    Answer handleResume(Checked& request, RecognitionSession& session);
    Answer handleStop(Checked& request, RecognitionSession& session);
    std::string scriptedAnswer(const RecognitionSession& session) const;
    void close(RecognitionSession& session, std::string answer);
    bool longPollReady(const RecognitionSession& session) const;
    std::string keyOr(const std::optional<std::string>& value, const char* setting) const;

    StandinServer& server_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool shuttingDown_ = false;
    std::size_t holdGeneration_ = 0;
    Keys keys_;
    Script script_;
    std::map<std::string, std::vector<PendingFault>> faults_;
    std::map<std::string, RecognitionSession> sessions_;
    std::vector<std::string> sessionOrder_;
    std::vector<std::pair<int, std::string>> rejections_;
    std::map<std::string, std::size_t> arrivals_;
    std::map<std::string, std::string> longPollAnswers_;  // sid -> answer the long-poll gives
    int nextSession_ = 1;
};

}  // namespace standin
