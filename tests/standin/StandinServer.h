#pragma once

#include <atomic>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "standin/AccountRegistry.h"
#include "standin/Answer.h"
#include "standin/LoggedRequest.h"
#include "support/RealTimeBound.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace standin {

class AccountService;
class SocialGraphService;
class WebApiBasics;
class DiscoveryService;
class HistorySyncService;
class LibraryService;
class MusicService;
class PushRegistrationService;
class RecognitionService;
class SongCatalogue;
class SongScreenService;
class StoreService;
class TaskService;
class WebPageService;

// Ways a path can be made to misbehave.
enum class Failure {
    ServerError,  // status 500 with a JSON body
    EmptyBody,    // status 200 with nothing in the body
    Drop,         // the connection closes before any answer
    DropAfterWork,  // the service does what was asked, then the connection closes before any answer
    Truncate,     // headers and half the body (of a ranged answer: half the range), then the connection closes
    Endless,      // status 200 and a body without end, until the client hangs up
    // Songs that would fill a disk: a WAV whose header announces 4 GB of
    // audio, then silence until the client hangs up.
    EndlessSong,      // chunked: no length is announced
    OversizedSong,    // with a Content-Length of 1.5 GB
    UnderstatedSong,  // with a Content-Length of 8 MB (kUnderstatedSongBytes), sending on past it
    // Ranged answers (206) of a path that serves a file, each of one range:
    LyingTotal,     // Content-Range names a total smaller than the bytes the piece reaches
    ShiftingTotal,  // Content-Range names a different total at each piece
    ShortBody,      // the body ends cleanly after half the range its Content-Range names
    WholeBody,      // a ranged request gets status 200 and the whole body, as from a server without ranges
    // Whole as far as the transport can tell, and unreadable (UnreadableBodies.h):
    CutShort,          // the answer less its last 100 bytes
    LoneSurrogate,     // a lone \ud800 escape opens the answer's first text
    NumberPastDouble,  // 1e400 where the answer's first count goes
};

// The length an UnderstatedSong announces: well within a song's limit.
inline constexpr std::size_t kUnderstatedSongBytes = 8 * 1000 * 1000;

// The local stand-in for the maker's services: an HTTP server on 127.0.0.1
// on its own thread, answering routes, logging every request and misbehaving
// on demand. Each test makes its own; the destructor stops it.
class StandinServer {
public:
    using Handler = std::function<Answer(const LoggedRequest&)>;

    // port 0 picks a free port.
    explicit StandinServer(int port = 0);
    ~StandinServer();
    StandinServer(const StandinServer&) = delete;
    StandinServer& operator=(const StandinServer&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const;               // "http://127.0.0.1:PORT/"
    std::string url(const std::string& path) const;  // baseUrl() + path without its leading '/'

    // Routes: method "GET", "POST" or "*" (either); path with or without its
    // leading '/'; a path ending in '*' answers every path it begins (the
    // longest such prefix wins, an exact path beats any prefix). A later route
    // for the same method and path replaces the earlier.
    void route(const std::string& method, const std::string& path, Handler handler);

    // Fixed answers that take precedence over routes, for any method.
    void setAnswer(const std::string& path, Answer answer);
    void setJsonAnswer(const std::string& path, const nlohmann::json& value, int status = 200);
    void clearAnswer(const std::string& path);

    // Every answer, of every path, passes through the mutator when one is set
    // (hostile mode, see HostileAnswers); nullptr turns it off.
    using AnswerMutator = std::function<Answer(const LoggedRequest&, Answer)>;
    void setAnswerMutator(AnswerMutator mutator);

    // Failure injection, per path. times < 0: every request until cleared.
    void fail(const std::string& path, Failure failure, int times = -1);
    void clearFailure(const std::string& path);
    void setDelay(const std::string& path, std::chrono::milliseconds delay);
    // Requests to a held path wait, logged, until release() (or the server stops).
    void hold(const std::string& path);
    void release(const std::string& path);
    // The body of each answer on path goes out only as far as the test lets
    // it: its first `bytes` bytes (counted from the start of the whole body,
    // whatever range was asked), the rest once more is let go (or the server
    // stops), as from a server that sends a little and then stalls. Without
    // a length: sent chunked, without Content-Length, the whole body whatever
    // range was asked.
    void meter(const std::string& path, std::size_t bytes, bool withoutLength = false);
    void letGo(const std::string& path, std::size_t bytes);  // raises what may go
    // Waits in real time until some answer on a metered path has sent bytes.
    bool waitUntilSent(const std::string& path, std::size_t bytes,
                       std::chrono::milliseconds timeout = testsupport::realTimeBound(std::chrono::seconds(10)));

    // Waits in real time until count requests to path are being held.
    bool waitUntilHeld(const std::string& path, size_t count = 1,
                       std::chrono::milliseconds timeout = testsupport::realTimeBound(std::chrono::seconds(10)));

    // The bytes of song bodies sent so far by EndlessSong, OversizedSong and UnderstatedSong.
    std::size_t songBytesSent() const { return songBytesSent_.load(); }
    // Waits in real time until no such song is being sent: each client hung up.
    bool waitUntilNoSongIsSent(std::chrono::milliseconds timeout) const;

    // The request log.
    std::vector<LoggedRequest> requests() const;
    std::vector<LoggedRequest> requestsTo(const std::string& path) const;
    // The oldest and the newest request to path, or an empty one (no method,
    // no fields) before any came: a test that reads one too early fails on
    // its values instead of reading past the end of an empty log.
    LoggedRequest firstRequestTo(const std::string& path) const;
    LoggedRequest lastRequestTo(const std::string& path) const;
    size_t requestCount(const std::string& path) const;
    // Waits in real time, without running the main loop, until count
    // requests to path have come (their answers may still be on their way).
    bool waitForRequests(
        const std::string& path, size_t count = 1,
        std::chrono::milliseconds timeout = testsupport::realTimeBound(std::chrono::seconds(10))) const;
    void clearLog();

    // What the built-in web-API routes kept.
    std::vector<nlohmann::json> statisticEvents() const;            // each uploaded usage event
    std::vector<std::map<std::string, std::string>> counterUpdates() const;  // action, fid / md5sum
    HistorySyncService& historySync() { return *historySync_; }  // the history/download-list mirror
    MusicService& music() { return *music_; }  // stream addresses, lyrics, audio files

    // The recognition service (dsearch, get_result): scripts, faults, sessions.
    RecognitionService& recognition() { return *recognition_; }
    // The tokens of every account, shared by all the services below.
    AccountRegistry& accounts() { return accounts_; }
    // Accounts, logins, profiles, notices and letters.
    AccountService& account() { return *account_; }
    SocialGraphService& social() { return *social_; }  // follow lists, relations, sent letters
    // The push-registration server: the registrations it accepted.
    PushRegistrationService& push() { return *push_; }

    // The song catalogue behind text search, hot songs, social counts and the
    // store; the song screens' paths; the store search and affiliate links.
    SongCatalogue& catalogue() { return *catalogue_; }
    SongScreenService& songScreen() { return *songScreen_; }
    StoreService& store() { return *store_; }
    // Favourites list and music-video searches of the personal library.
    LibraryService& library() { return *library_; }
    // Tasks, their answers and the upload service for task recordings.
    TaskService& tasks() { return *tasks_; }
    // Banners, charts, biographies, similar songs, service messages, version.
    DiscoveryService& discovery() { return *discovery_; }
    // HTML pages of our own for the in-app web page.
    WebPageService& webPages() { return *webPages_; }

    // Fixture files shipped with the stand-in.
    static std::string fixturePath(const std::string& name);
    static std::string readFixture(const std::string& name);  // throws when missing
    static nlohmann::json readJsonFixture(const std::string& name);

private:
    // A WAV of 4 GB by its header, silence for as long as the client reads,
    // under the length the failure announces.
    void writeHugeSong(Failure failure, httplib::Response& response);
    struct PathRules {
        std::optional<Answer> answer;
        std::optional<Failure> failure;
        int failuresLeft = 0;  // < 0: unlimited
        std::chrono::milliseconds delay{0};
        bool holding = false;
        size_t held = 0;
        std::optional<std::size_t> metered;  // bytes of a body that may go
        bool meteredWithoutLength = false;
        std::size_t meteredSent = 0;  // the farthest any answer on the path reached
    };

    static std::string normalise(const std::string& path);
    Handler findRoute(const std::string& method, const std::string& path) const;  // mutex_ held
    void serve(LoggedRequest logged, const httplib::Request& request, httplib::Response& response);
    void writeAnswer(const Answer& answer, const httplib::Request& request, httplib::Response& response);
    bool writeLargeAnswerCompressed(const Answer& answer, const httplib::Request& request,
                                    httplib::Response& response);
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;
    void writeMeteredAnswer(const std::string& path, const Answer& answer, const httplib::Request& request,
                            httplib::Response& response);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::atomic<std::size_t> songBytesSent_{0};
    size_t songsSending_ = 0;  // under mutex_
    std::map<std::pair<std::string, std::string>, Handler> routes_;  // (method, path)
    std::map<std::string, PathRules> rules_;
    AnswerMutator mutator_;
    std::vector<LoggedRequest> log_;
    AccountRegistry accounts_;
    std::unique_ptr<WebApiBasics> webApi_;
    std::unique_ptr<HistorySyncService> historySync_;
    std::unique_ptr<MusicService> music_;
    std::unique_ptr<RecognitionService> recognition_;
    std::unique_ptr<PushRegistrationService> push_;
    std::unique_ptr<AccountService> account_;
    std::unique_ptr<SocialGraphService> social_;
    std::unique_ptr<SongCatalogue> catalogue_;
    std::unique_ptr<WebPageService> webPages_;
    std::unique_ptr<SongScreenService> songScreen_;
    std::unique_ptr<StoreService> store_;
    std::unique_ptr<LibraryService> library_;
    std::unique_ptr<TaskService> tasks_;
    std::unique_ptr<DiscoveryService> discovery_;
};

}  // namespace standin
