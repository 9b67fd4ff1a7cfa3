/*
 * Runs an HTTP server on the loopback address in a thread of its own and owns the services that
 * register routes on it. Every request is logged, then passes through the rules a test set for its
 * path (hold, delay, failure, fixed answer, metered sending) before a fixed answer or route
 * handler produces the body. One mutex guards the log, rules, routes and song counters, and one
 * condition variable wakes both parked requests and tests waiting for something to happen.
 * Destruction sets stopping_ and wakes every waiter so held, delayed and metered answers end
 * before the listening thread is joined.
 */
#include "standin/StandinServer.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "standin/AccountService.h"
#include "standin/SocialGraphService.h"
#include "standin/ConnectionDrop.h"
#include "standin/DiscoveryService.h"
#include "standin/FastGzip.h"
#include "standin/HistorySyncService.h"
#include "standin/LibraryService.h"
#include "standin/MusicService.h"
#include "standin/PushRegistrationService.h"
#include "standin/RangedFaults.h"
#include "standin/RecognitionService.h"
#include "standin/ServiceClock.h"
#include "standin/ShareFeedbackService.h"
#include "standin/SongCatalogue.h"
#include "standin/SongScreenService.h"
#include "standin/StoreService.h"
#include "standin/TaskService.h"
#include "standin/UnreadableBodies.h"
#include "standin/WebApiBasics.h"
#include "standin/WebPageService.h"

namespace standin {

namespace {
// Only loopback connections are accepted.
constexpr const char* kHost = "127.0.0.1";
// Held requests each keep a server thread; leave room for plenty of them.
constexpr size_t kServerThreads = 32;
// How long an answer waits for a client that reads nothing. The library
// gives up after 5 s, which a client on a loaded machine can take between
// two reads of a large answer; it would then see the connection cut, a
// network failure, where a real server (nginx waits 60 s) keeps it. As long
// as a test waits on large work; the destructor cuts what is left.
const auto kStalledWriteTimeout =
    testsupport::realTimeBound(std::chrono::duration<double>(testsupport::kLargeWorkWaitSeconds));
}  // namespace

StandinServer::StandinServer(int port) : server_(std::make_unique<httplib::Server>()) {
    // The library calls this factory for its request pool, so at most kServerThreads requests are
    // served at once, each held or delayed one occupying a thread.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    // Applies to every answer the library writes, metered and huge-song answers included.
    server_->set_write_timeout(kStalledWriteTimeout);

    // Every GET, whatever its path, goes through serve; routing happens there, not in the library.
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        serve(logRequestHead(request), request, response);
    });
    // Bodies are read here rather than by the library so that large form
    // bodies are not refused and multipart parts keep their order.
    server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& reader) {
        // The log entry takes the request head first; the body is read into it below.
        LoggedRequest logged = logRequestHead(request);
        if (request.is_multipart_form_data()) {
            // The first callback opens a new part for each part header and the second appends
            // content to the latest one, so parts keep their arrival order.
            reader(
                [&logged](const httplib::MultipartFormData& header) {
                    logged.parts.push_back({header.name, header.filename, header.content_type, {}});
                    return true;
                },
                [&logged](const char* data, size_t size) {
                    // Data before any part header has no part to join and is dropped.
                    if (!logged.parts.empty()) logged.parts.back().data.append(data, size);
                    return true;
                });
            // Parts without a file name also become form fields.
            for (const auto& part : logged.parts)
                if (part.fileName.empty()) logged.form.emplace(part.name, part.data);
        } else {
            // The whole non-multipart body is buffered in memory.
            reader([&logged](const char* data, size_t size) {
                logged.body.append(data, size);
                return true;
            });
            // A prefix match, so a Content-Type with a charset parameter still counts; any other
            // type leaves form empty and the body raw.
            if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
                logged.form = parseFormText(logged.body);
        }
        serve(std::move(logged), request, response);
    });

    // Port 0 lets the library pick a free port; a failed bind of a given port becomes -1 and the
    // constructor throws.
    port_ = port == 0 ? server_->bind_to_any_port(kHost) : (server_->bind_to_port(kHost, port) ? port : -1);
    if (port_ <= 0) throw std::runtime_error("stand-in: cannot listen on " + std::string(kHost));
    // The accept loop runs on its own thread; the wait below gives up after 2000 short sleeps
    // without throwing.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs; wait for it.
    for (int i = 0; i < 2000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Services are made after listening starts and add their routes as they are built, so a
    // request arriving before its route exists gets the 404 answer. The catalogue is made before
    // the two services that take it, and the account service before the social graph.
    webApi_ = std::make_unique<WebApiBasics>(*this);
    historySync_ = std::make_unique<HistorySyncService>(*this);
    music_ = std::make_unique<MusicService>(*this);
    recognition_ = std::make_unique<RecognitionService>(*this);
    push_ = std::make_unique<PushRegistrationService>(*this);
    account_ = std::make_unique<AccountService>(*this);
    social_ = std::make_unique<SocialGraphService>(*this, *account_);
    catalogue_ = std::make_unique<SongCatalogue>();
    songScreen_ = std::make_unique<SongScreenService>(*this, *catalogue_);
    store_ = std::make_unique<StoreService>(*this, *catalogue_);
    library_ = std::make_unique<LibraryService>(*this);
    tasks_ = std::make_unique<TaskService>(*this);
    discovery_ = std::make_unique<DiscoveryService>(*this);
    webPages_ = std::make_unique<WebPageService>(*this);
    ShareFeedbackService::registerWith(*this);
}

StandinServer::~StandinServer() {
    {
        // stopping_ is set under the lock so that every waiting predicate sees it after the notify
        // below.
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    // Wakes held, delayed and metered answers so they can return.
    changed_.notify_all();
    recognition_->shutdown();  // its long-polls would hold the server's threads
    // Ends the accept loop; answers already being written still have to finish or fail.
    server_->stop();
    // A client that stopped reading would hold its answer's thread, and so
    // this destructor, for the whole write time-out.
    dropConnectionsTo(port_);
    if (thread_.joinable()) thread_.join();
}

// Always ends in a slash, so paths are appended without one.
std::string StandinServer::baseUrl() const { return "http://" + std::string(kHost) + ":" + std::to_string(port_) + "/"; }

// normalise guarantees a leading slash, which substr drops: url("a/b") and url("/a/b") both give
// baseUrl() + "a/b".
std::string StandinServer::url(const std::string& path) const { return baseUrl() + normalise(path).substr(1); }

// Rule and route keys all pass through here, so "x" and "/x" name the same path; an empty path
// becomes "/".
std::string StandinServer::normalise(const std::string& path) {
    if (path.empty() || path.front() != '/') return "/" + path;
    return path;
}

// A second route for the same method and path replaces the first.
void StandinServer::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard guard(mutex_);
    routes_[{method, normalise(path)}] = std::move(handler);
}

StandinServer::Handler StandinServer::findRoute(const std::string& method, const std::string& path) const {
    for (const auto& m : {method, std::string("*")}) {
        auto exact = routes_.find({m, path});
        if (exact != routes_.end()) return exact->second;
    }
    Handler best;
    size_t bestLength = 0;
    for (const auto& [key, handler] : routes_) {
        const auto& [m, pattern] = key;
        if ((m != method && m != "*") || pattern.empty() || pattern.back() != '*') continue;
        std::string prefix = pattern.substr(0, pattern.size() - 1);
        if (path.rfind(prefix, 0) == 0 && prefix.size() >= bestLength) {
            best = handler;
            bestLength = prefix.size();
        }
    }
    return best;
}

// A fixed answer beats any route handler for the path until clearAnswer; rules_ entries are made
// on first use and never removed.
void StandinServer::setAnswer(const std::string& path, Answer answer) {
    std::lock_guard guard(mutex_);
    rules_[normalise(path)].answer = std::move(answer);
}

void StandinServer::setJsonAnswer(const std::string& path, const nlohmann::json& value, int status) {
    setAnswer(path, Answer::json(value, status));
}

void StandinServer::clearAnswer(const std::string& path) {
    std::lock_guard guard(mutex_);
    rules_[normalise(path)].answer.reset();
}

// times counts the requests that fail: serve decrements a positive count and clears the failure at
// zero, a negative count fails every request, and 0 fails none.
void StandinServer::fail(const std::string& path, Failure failure, int times) {
    std::lock_guard guard(mutex_);
    auto& rules = rules_[normalise(path)];
    rules.failure = failure;
    rules.failuresLeft = times;
}

void StandinServer::clearFailure(const std::string& path) {
    std::lock_guard guard(mutex_);
    rules_[normalise(path)].failure.reset();
}

// Each request to the path then waits this long in serve, cut short only by shutdown.
void StandinServer::setDelay(const std::string& path, std::chrono::milliseconds delay) {
    std::lock_guard guard(mutex_);
    rules_[normalise(path)].delay = delay;
}

// Requests to the path wait in serve until release or shutdown; waitUntilHeld counts them.
void StandinServer::hold(const std::string& path) {
    std::lock_guard guard(mutex_);
    rules_[normalise(path)].holding = true;
}

void StandinServer::release(const std::string& path) {
    {
        std::lock_guard guard(mutex_);
        rules_[normalise(path)].holding = false;
    }
    changed_.notify_all();
}

// Answers to the path are then sent only up to bytes; withoutLength sends them chunked with no
// Content-Length.
void StandinServer::meter(const std::string& path, std::size_t bytes, bool withoutLength) {
    {
        std::lock_guard guard(mutex_);
        auto& rules = rules_[normalise(path)];
        rules.metered = bytes;
        rules.meteredWithoutLength = withoutLength;
    }
    changed_.notify_all();
}

// Only raises the limit: after meter(p, 500), letGo(p, 100) leaves 500.
void StandinServer::letGo(const std::string& path, std::size_t bytes) {
    {
        std::lock_guard guard(mutex_);
        auto& rules = rules_[normalise(path)];
        rules.metered = std::max(rules.metered.value_or(0), bytes);
    }
    changed_.notify_all();
}

bool StandinServer::waitUntilSent(const std::string& path, std::size_t bytes, std::chrono::milliseconds timeout) {
    std::string key = normalise(path);
    // waitFor evaluates the condition with mutex_ held, so the rules_ access here happens under
    // the lock.
    return waitFor([&] { return rules_[key].meteredSent >= bytes; }, timeout);
}

// Each piece waits, on the answer's own thread, until the test lets it go.
void StandinServer::writeMeteredAnswer(const std::string& path, const Answer& answer,
                                       const httplib::Request& request, httplib::Response& response) {
    // The body goes into shared ownership because the providers run after this method returns.
    auto body = std::make_shared<const std::string>(answer.body);
    bool withoutLength = false;
    {
        std::lock_guard guard(mutex_);
        withoutLength = rules_[path].meteredWithoutLength;
    }
    // Sends body[offset, end) as far as it may go; false once the server stops.
    auto send = [this, path, body](std::size_t offset, std::size_t end, httplib::DataSink& sink) {
        // Each round waits until the limit passes offset, then sends up to 4096 bytes without
        // crossing it: with the limit at 10000, pieces end at 4096, 8192 and 10000, then the loop
        // waits for letGo.
        constexpr std::size_t kPiece = 4096;
        while (offset < end) {
            std::size_t upTo = 0;
            {
                std::unique_lock lock(mutex_);
                // The wait occupies this answer's server thread; only a higher limit or stopping_
                // ends it.
                changed_.wait(lock, [&] { return stopping_ || rules_[path].metered.value_or(0) > offset; });
                if (stopping_) return false;
                upTo = std::min({end, offset + kPiece, *rules_[path].metered});
            }
            // Written outside the lock so a slow client does not block other requests or the test.
            if (!sink.write(body->data() + offset, upTo - offset)) return false;
            offset = upTo;
            {
                std::lock_guard guard(mutex_);
                auto& sent = rules_[path].meteredSent;
                // meteredSent only grows; waitUntilSent callers are woken by the notify below.
                sent = std::max(sent, offset);
            }
            changed_.notify_all();
        }
        return true;
    };
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    if (withoutLength) {
        // Chunked mode: the library passes the total sent so far, and once it reaches the body
        // size the sink is closed.
        response.set_chunked_content_provider(answer.contentType, [send, body](size_t offset, httplib::DataSink& sink) {
            if (offset >= body->size()) {
                sink.done();
                return true;
            }
            return send(offset, body->size(), sink);
        });
        return;
    }
    // The library cuts the body to the asked range and says so.
    if (answer.status == 200 && !request.ranges.empty()) response.status = 206;
    response.set_content_provider(body->size(), answer.contentType,
                                  [send](size_t offset, size_t length, httplib::DataSink& sink) {
                                      return send(offset, offset + length, sink);
                                  });
}

// Counts requests currently parked by hold, not ones already released.
bool StandinServer::waitUntilHeld(const std::string& path, size_t count, std::chrono::milliseconds timeout) {
    std::string key = normalise(path);
    return waitFor([&] { return rules_[key].held >= count; }, timeout);
}

bool StandinServer::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Returns the condition's value at the end: false only if it still fails when the time runs
    // out.
    return changed_.wait_for(lock, timeout, condition);
}

std::vector<LoggedRequest> StandinServer::requests() const {
    std::lock_guard guard(mutex_);
    // A copy, so callers may read it while requests keep arriving.
    return log_;
}

std::vector<LoggedRequest> StandinServer::requestsTo(const std::string& path) const {
    std::string key = normalise(path);
    std::lock_guard guard(mutex_);
    std::vector<LoggedRequest> matching;
    for (const auto& entry : log_)
        if (entry.path == key) matching.push_back(entry);
    return matching;
}

LoggedRequest StandinServer::firstRequestTo(const std::string& path) const {
    auto matching = requestsTo(path);
    // An empty LoggedRequest is returned when nothing matches.
    return matching.empty() ? LoggedRequest{} : matching.front();
}

LoggedRequest StandinServer::lastRequestTo(const std::string& path) const {
    auto matching = requestsTo(path);
    return matching.empty() ? LoggedRequest{} : matching.back();
}

size_t StandinServer::requestCount(const std::string& path) const { return requestsTo(path).size(); }

bool StandinServer::waitForRequests(const std::string& path, size_t count, std::chrono::milliseconds timeout) const {
    std::string key = normalise(path);
    // Recounts the whole log on every wake-up; serve notifies after each logged request.
    return waitFor(
        [&] {
            size_t seen = 0;
            for (const auto& entry : log_)
                if (entry.path == key) ++seen;
            return seen >= count;
        },
        timeout);
}

void StandinServer::clearLog() {
    std::lock_guard guard(mutex_);
    // Rules and routes are left as they are.
    log_.clear();
}

std::vector<nlohmann::json> StandinServer::statisticEvents() const { return webApi_->statisticEvents(); }

std::vector<std::map<std::string, std::string>> StandinServer::counterUpdates() const {
    return webApi_->counterUpdates();
}

std::string StandinServer::fixturePath(const std::string& name) { return std::string(ZORVEK_STANDIN_FIXTURES) + "/" + name; }

std::string StandinServer::readFixture(const std::string& name) {
    // Binary mode keeps the bytes as stored; a missing file throws rather than giving an empty
    // string.
    std::ifstream in(fixturePath(name), std::ios::binary);
    if (!in) throw std::runtime_error("stand-in: missing fixture " + name);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Malformed JSON makes nlohmann::json::parse throw.
nlohmann::json StandinServer::readJsonFixture(const std::string& name) { return nlohmann::json::parse(readFixture(name)); }

// Works in a fixed order under mutex_: log, hold, delay, shutdown check, consume one failure, then
// snapshot the fixed answer, handler and mutator. The handler and mutator run after the lock is
// released, so they may call this server's locking methods without deadlock.
void StandinServer::serve(LoggedRequest logged, const httplib::Request& request, httplib::Response& response) {
    const std::string path = logged.path;
    const std::string method = logged.method;
    std::optional<Answer> fixed;
    std::optional<Failure> failure;
    Handler handler;
    AnswerMutator mutator;
    {
        std::unique_lock lock(mutex_);
        // Logged before any hold, so waitForRequests also sees requests that are still parked.
        log_.push_back(logged);
        changed_.notify_all();

        auto& rules = rules_[path];
        if (rules.holding) {
            // held rises while the request waits and falls when it leaves, so waitUntilHeld sees
            // only parked requests.
            ++rules.held;
            changed_.notify_all();
            changed_.wait(lock, [&] { return stopping_ || !rules_[path].holding; });
            --rules_[path].held;
        }
        auto delay = rules_[path].delay;
        // Ends early only on shutdown; release has no effect on a delay.
        if (delay.count() > 0) changed_.wait_for(lock, delay, [&] { return stopping_; });
        // On shutdown the connection is cut without an answer.
        if (stopping_) {
            dropConnection(request);
            return;
        }

        auto& current = rules_[path];
        // With fail(p, Drop, 2) the first two requests drop and the failure is then cleared, so
        // the third is answered normally.
        if (current.failure && current.failuresLeft != 0) {
            failure = current.failure;
            if (current.failuresLeft > 0 && --current.failuresLeft == 0) current.failure.reset();
        }
        // Copied under the lock, so a later setAnswer cannot change this request's answer.
        fixed = current.answer;
        handler = findRoute(method, path);
        mutator = mutator_;
    }

    // Drop cuts the connection before the handler runs, so the request leaves no other effect;
    // DropAfterWork below cuts it only after the handler and mutator have run.
    if (failure == Failure::Drop) {
        dropConnection(request);
        return;
    }
    if (failure == Failure::Endless) {
        response.status = 200;
        // Writes 64 KiB blocks until shutdown or a failed write; the answer has no end.
        response.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
            static const std::string block(64 * 1024, '\x5a');
            {
                std::lock_guard guard(mutex_);
                if (stopping_) return false;
            }
            return sink.write(block.data(), block.size());
        });
        return;
    }
    if (failure == Failure::EndlessSong || failure == Failure::OversizedSong || failure == Failure::UnderstatedSong) {
        writeHugeSong(*failure, response);
        return;
    }
    // A 500 with the usual JSON error shape, bypassing handler and fixed answer.
    if (failure == Failure::ServerError) {
        writeAnswer(Answer::json({{"status", 0}, {"msg", "internal server error"}}, 500), request, response);
        return;
    }
    // Fixed answer first, then the route handler, then a 404.
    Answer answer = fixed ? *fixed
                          : handler ? handler(logged)
                                    : Answer::json({{"status", 0}, {"msg", "no such path"}}, 404);
    // The mutator sees every answer built here, fixed ones included, but none of the failure
    // answers returned above.
    if (mutator) answer = mutator(logged, std::move(answer));
    if (failure == Failure::DropAfterWork) {
        dropConnection(request);
        return;
    }
    // These failures damage the finished body, whatever produced it.
    if (failure == Failure::CutShort) answer.body = unreadable::cutShort(answer.body);
    if (failure == Failure::LoneSurrogate) answer.body = unreadable::loneSurrogate(answer.body);
    if (failure == Failure::NumberPastDouble) answer.body = unreadable::numberPastDouble(answer.body);
    // EmptyBody also forces status 200, whatever the handler chose.
    if (failure == Failure::EmptyBody) {
        answer.status = 200;
        answer.body.clear();
    }
    // When writeRangedFault takes the answer, only a Date header is added here.
    if (failure && writeRangedFault(*failure, request, answer, response)) {
        response.set_header("Date", httpDate(serviceSecondsNow()));
        return;
    }
    if (failure == Failure::Truncate) {
        // A body under two bytes would leave nothing to send as its half, so a small JSON body
        // replaces it.
        if (answer.body.size() < 2) answer.body = R"({"status":1,"data":"cut short"})";
        auto whole = std::make_shared<std::string>(std::move(answer.body));
        response.status = answer.status;
        // Announce the whole length, send half, then give up: the client sees
        // the connection end in the middle of the answer.
        response.set_content_provider(whole->size(), answer.contentType,
                                      [whole](size_t offset, size_t, httplib::DataSink& sink) {
                                          // A 30-byte body announces 30, the first call sends 15,
                                          // and the next call, at offset 15, returns false so the
                                          // library gives up on the connection.
                                          if (offset > 0) return false;
                                          sink.write(whole->data(), whole->size() / 2);
                                          return true;
                                      });
        return;
    }
    if (writeRangeReachingPastTheEnd(request, answer, response)) {
        response.set_header("Date", httpDate(serviceSecondsNow()));
        return;
    }
    bool metered = false;
    {
        std::lock_guard guard(mutex_);
        // Checked after the handler ran, so a meter set meanwhile still applies.
        metered = rules_[path].metered.has_value();
    }
    if (metered) {
        writeMeteredAnswer(path, answer, request, response);
        return;
    }
    // The library cuts the body to the asked range; the status has to say so.
    if (answer.status == 200 && !request.ranges.empty()) answer.status = 206;
    writeAnswer(answer, request, response);
}

void StandinServer::setAnswerMutator(AnswerMutator mutator) {
    std::lock_guard lock(mutex_);
    mutator_ = std::move(mutator);
}

void StandinServer::writeAnswer(const Answer& answer, const httplib::Request& request, httplib::Response& response) {
    response.status = answer.status;
    // Headers from the answer come first, so an answer's own Date is kept.
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    // Like any web server, each answer says when it was made, by the services' clock.
    if (!response.has_header("Date")) response.set_header("Date", httpDate(serviceSecondsNow()));
    if (writeLargeAnswerCompressed(answer, request, response)) return;
    // Otherwise the library gets the whole body and may compress it itself.
    response.set_content(answer.body, answer.contentType);
}

// Small answers are compressed by the library as it chooses (brotli at its
// best, when the client takes it). For an answer of megabytes that choice
// costs the stand-in seconds of processor per megabyte, many times more on
// a busy machine, and a test of large answers would wait on the stand-in
// rather than on the program. Such an answer goes out compressed at gzip's
// quickest level instead: the client still decodes it, and still counts
// what it decoded against its bounds. Sent with its length, which the
// library leaves as it is.
bool StandinServer::writeLargeAnswerCompressed(const Answer& answer, const httplib::Request& request,
                                               httplib::Response& response) {
    constexpr std::size_t kLargeAnswerBytes = 256 * 1024;
    // Answers under 256 KiB, range requests and answers that set their own Content-Encoding stay
    // on the library's path.
    if (answer.body.size() < kLargeAnswerBytes || !request.ranges.empty() || response.has_header("Content-Encoding"))
        return false;
    // A plain substring test: any Accept-Encoding naming gzip qualifies.
    if (request.get_header_value("Accept-Encoding").find("gzip") == std::string::npos) return false;
    // Text, as the library would compress it; files (audio, pictures) go as they are.
    const std::string& type = answer.contentType;
    // "application/json; charset=utf-8" counts as text, "audio/mpeg" does not.
    const bool text = type.rfind("text/", 0) == 0 || type.rfind("application/json", 0) == 0 ||
                      type.rfind("application/xml", 0) == 0 || type.rfind("application/xhtml+xml", 0) == 0;
    if (!text) return false;
    auto compressed = fastGzip(answer.body);
    // If compression fails the answer goes out the usual way.
    if (!compressed) return false;
    auto bytes = std::make_shared<const std::string>(std::move(*compressed));
    response.set_header("Content-Encoding", "gzip");
    // The declared length is the compressed size, which is what the client receives.
    response.set_content_provider(bytes->size(), answer.contentType,
                                  [bytes](size_t offset, size_t length, httplib::DataSink& sink) {
                                      return sink.write(bytes->data() + offset, length);
                                  });
    return true;
}

void StandinServer::writeHugeSong(Failure failure, httplib::Response& response) {
    // 16-bit stereo at 44.1 kHz; the RIFF and data sizes claim 4 GB.
    auto le = [](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
        return out;
    };
    const std::uint32_t claimed = 0xFFFFFFF0u;
    // 44 bytes in all; the data size is the RIFF size minus 36, as the WAV layout requires, and
    // the byte rate 44100 × 4 = 176400 matches a 4-byte frame.
    auto header = std::make_shared<const std::string>(
        "RIFF" + le(claimed, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(44100, 4) +
        le(44100 * 4, 4) + le(4, 2) + le(16, 2) + "data" + le(claimed - 36, 4));
    // A call with offset 0 sends the header and every later call 64 KiB of zeros; songBytesSent_
    // adds up what went out.
    auto provider = [this, header](size_t offset, httplib::DataSink& sink) {
        static const std::string silence(64 * 1024, '\0');
        {
            std::lock_guard guard(mutex_);
            if (stopping_) return false;
        }
        const std::string& block = offset == 0 ? *header : silence;
        if (!sink.write(block.data(), block.size())) return false;
        songBytesSent_ += block.size();
        return true;
    };
    {
        // songsSending_ counts huge-song answers in progress; waitUntilNoSongIsSent waits for it
        // to return to zero.
        std::lock_guard guard(mutex_);
        ++songsSending_;
    }
    // The library lets the provider go once the answer has ended.
    auto ended = [this](bool) {
        {
            std::lock_guard guard(mutex_);
            --songsSending_;
        }
        changed_.notify_all();
    };
    response.status = 200;
    // OversizedSong declares 1.5 GB as Content-Length and sends the header, then zeros, per call.
    if (failure == Failure::OversizedSong)
        response.set_content_provider(
            std::size_t(1500) * 1000 * 1000, "audio/x-wav",
            [provider](size_t offset, size_t, httplib::DataSink& sink) { return provider(offset, sink); }, ended);
    else if (failure == Failure::UnderstatedSong)
        // The library asks again only while less than the length has gone;
        // one call that never returns sends on past it.
        response.set_content_provider(
            kUnderstatedSongBytes, "audio/x-wav",
            [provider](size_t, size_t, httplib::DataSink& sink) {
                // The block index serves as the offset, so block 0 is the header; the loop ends
                // only when provider fails, at shutdown or on a failed write.
                for (size_t block = 0;; ++block)
                    if (!provider(block, sink)) return false;
            },
            ended);
    else
        response.set_chunked_content_provider("audio/x-wav", provider, ended);
}

bool StandinServer::waitUntilNoSongIsSent(std::chrono::milliseconds timeout) const {
    // Waits until every huge-song answer has ended, as counted by the ended callbacks.
    return waitFor([&] { return songsSending_ == 0; }, timeout);
}

}  // namespace standin
