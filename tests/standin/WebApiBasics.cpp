/*
 * Serves the web API's basic endpoints: the client configuration, statistics upload, play counters
 * and album art lookup. Statistics and counter calls are validated and then appended under mutex_,
 * and test code reads them back through statisticEvents and counterUpdates. Album lookups answer
 * with a URL on this server whose image route returns the one fixture picture.
 */
#include "standin/WebApiBasics.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "standin/StandinServer.h"

namespace standin {

namespace {

const std::set<std::string> kCounterActions = {"listen", "collect"};
const std::set<std::string> kAlbumSizes = {"small", "mid", "big"};
const std::vector<std::string> kStatisticKeys = {"uuid", "uid", "param", "method", "use_time"};

// Limits the id to 1 to 64 letters, digits, '_' or '-', so it cannot add path segments or a query
// to the image URL.
bool isPlainId(const std::string& text) {
    return !text.empty() && text.size() <= 64 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

}  // namespace

WebApiBasics::WebApiBasics(StandinServer& server)
    : server_(server),
      configFixture_(StandinServer::readJsonFixture("conf_get.json")),
      albumImage_(StandinServer::readFixture("album.png")) {
    server_.route("GET", kConfigPath, [this](const LoggedRequest& r) { return config(r); });
    server_.route("*", kStatisticPath, [this](const LoggedRequest& r) { return saveStatistics(r); });
    server_.route("GET", kCounterPath, [this](const LoggedRequest& r) { return updateCounter(r); });
    server_.route("GET", kAlbumPath, [this](const LoggedRequest& r) { return albumAddress(r); });
    server_.route("GET", std::string(kAlbumImagePrefix) + "*", [this](const LoggedRequest& r) { return albumImage(r); });
}

std::vector<nlohmann::json> WebApiBasics::statisticEvents() const {
    std::lock_guard guard(mutex_);
    return statisticEvents_;
}

std::vector<std::map<std::string, std::string>> WebApiBasics::counterUpdates() const {
    std::lock_guard guard(mutex_);
    return counterUpdates_;
}

Answer WebApiBasics::config(const LoggedRequest& request) const {
    auto lang = request.queryValue("lang");
    // Only type "ios" with lang "zh" or "en" is answered.
    if (request.queryValue("type") != "ios" || !lang || (*lang != "zh" && *lang != "en"))
        return Answer::refusal("bad parameters");
    nlohmann::json answer = configFixture_;
    // The fixture is copied per request, so setting lang never changes configFixture_.
    if (answer.contains("ios_record_conf") && answer["ios_record_conf"].is_object())
        answer["ios_record_conf"]["lang"] = *lang;
    return Answer::json(answer);
}

Answer WebApiBasics::saveStatistics(const LoggedRequest& request) {
    // param may read "data" from the query or the form, since the route accepts every method.
    auto data = request.param("data");
    if (!data) return Answer::refusal("missing data");
    auto events = nlohmann::json::parse(*data, nullptr, false);
    if (!events.is_array()) return Answer::refusal("bad data");
    // Every event is checked before any is stored, so one bad event stores none of the batch.
    for (const auto& event : events) {
        if (!event.is_object()) return Answer::refusal("bad data");
        for (const auto& key : kStatisticKeys)
            if (!event.contains(key) || !event[key].is_string()) return Answer::refusal("bad data");
    }
    std::lock_guard guard(mutex_);
    for (const auto& event : events) statisticEvents_.push_back(event);
    return Answer::success();
}

Answer WebApiBasics::updateCounter(const LoggedRequest& request) {
    auto action = request.queryValue("action");
    auto fid = request.queryValue("fid");
    auto md5sum = request.queryValue("md5sum");
    // A counter update needs either a non-empty fid or a non-empty md5sum; the other may be absent
    // or empty.
    bool hasObject = (fid && !fid->empty()) || (md5sum && !md5sum->empty());
    if (!action || !kCounterActions.count(*action) || !hasObject) return Answer::refusal("bad parameters");
    std::map<std::string, std::string> update{{"action", *action}};
    // Both identifiers are logged when present, even an empty one.
    if (fid) update["fid"] = *fid;
    if (md5sum) update["md5sum"] = *md5sum;
    std::lock_guard guard(mutex_);
    counterUpdates_.push_back(std::move(update));
    return Answer::success();
}

Answer WebApiBasics::albumAddress(const LoggedRequest& request) const {
    auto md5 = request.queryValue("md5");
    auto size = request.queryValue("size");
    if (!md5 || !isPlainId(*md5) || !size || !kAlbumSizes.count(*size))
        return Answer::text("not found", "text/plain; charset=utf-8", 404);
    // Example: md5 "abc" with size "mid" gives the server URL for "abc_mid.png".
    return Answer::text(server_.url(std::string(kAlbumImagePrefix) + *md5 + "_" + *size + ".png"));
}

// Every image name gets the same fixture picture.
Answer WebApiBasics::albumImage(const LoggedRequest&) const { return Answer::text(albumImage_, "image/png"); }

}  // namespace standin
