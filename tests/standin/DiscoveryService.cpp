/*
 * Serves the discovery requests from state that tests fill in. The constructor binds each path to
 * a private handler on the server. Setters change the shared banners, charts, biographies, similar
 * playlists, messages and version under one mutex, and the handlers read that state under the same
 * mutex. Chart entries are reached through a wildcard route under the chart prefix, and chartUrl
 * builds those addresses. Each handler checks the query values a client sends before it reads any
 * state; a missing value gets a refusal, or a 404 for biographies.
 */
#include "standin/DiscoveryService.h"

#include <algorithm>

#include "standin/StandinServer.h"

namespace standin {

namespace {

Answer notFound() { return Answer::text("not found", "text/plain; charset=utf-8", 404); }

}  // namespace

DiscoveryService::DiscoveryService(StandinServer& server) : server_(server) {
    server.route("GET", kBannerPath, [this](const LoggedRequest& r) { return banners(r); });
    server.route("GET", kChartListPath, [this](const LoggedRequest& r) { return chartList(r); });
    // Every path under the chart prefix reaches chart(), which takes the id from whatever follows
    // the prefix.
    server.route("GET", std::string(kChartPrefix) + "*", [this](const LoggedRequest& r) { return chart(r); });
    server.route("GET", kBiographyPath, [this](const LoggedRequest& r) { return biography(r); });
    server.route("GET", kArtistPhotoPath, [](const LoggedRequest&) { return notFound(); });
    server.route("GET", kSimilarPath, [this](const LoggedRequest& r) { return similar(r); });
    server.route("GET", kMessagePath, [this](const LoggedRequest& r) { return messages(r); });
    server.route("GET", kVersionPath, [this](const LoggedRequest& r) { return version(r); });
}

void DiscoveryService::setBanners(nlohmann::json banners) {
    std::lock_guard guard(mutex_);
    banners_ = std::move(banners);
}

void DiscoveryService::addBanner(nlohmann::json banner) {
    std::lock_guard guard(mutex_);
    banners_.push_back(std::move(banner));
}

void DiscoveryService::addFirstBanner(nlohmann::json banner) {
    std::lock_guard guard(mutex_);
    // A non-array value stored by setBanners is dropped and replaced by an empty array, so the
    // insert always has an array to work on.
    if (!banners_.is_array()) banners_ = nlohmann::json::array();
    banners_.insert(banners_.begin(), std::move(banner));
}

void DiscoveryService::addChart(Chart chart) {
    std::lock_guard guard(mutex_);
    // The search is linear by id. A chart with a matching id is overwritten in place, so it keeps
    // its position in the list; a new id goes to the end.
    auto same = std::find_if(charts_.begin(), charts_.end(), [&](const Chart& c) { return c.id == chart.id; });
    if (same != charts_.end())
        *same = std::move(chart);
    else
        charts_.push_back(std::move(chart));
}

void DiscoveryService::clearCharts() {
    std::lock_guard guard(mutex_);
    charts_.clear();
}

void DiscoveryService::setChartList(std::optional<nlohmann::json> list) {
    std::lock_guard guard(mutex_);
    chartList_ = std::move(list);
}

std::string DiscoveryService::chartUrl(int id) const {
    // Takes no lock because it reads only server_, so chartList can call it while holding mutex_.
    return server_.url(std::string(kChartPrefix) + std::to_string(id));
}

void DiscoveryService::setBiography(const std::string& artist, std::string text) {
    std::lock_guard guard(mutex_);
    biographies_[artist] = std::move(text);
}

void DiscoveryService::setSimilar(const std::string& md5sum, nlohmann::json playlist) {
    std::lock_guard guard(mutex_);
    similar_[md5sum] = std::move(playlist);
}

void DiscoveryService::addMessage(nlohmann::json message) {
    std::lock_guard guard(mutex_);
    messages_.push_back(std::move(message));
}

void DiscoveryService::setVersion(std::string name, std::string url) {
    std::lock_guard guard(mutex_);
    versionName_ = std::move(name);
    versionUrl_ = std::move(url);
}

Answer DiscoveryService::banners(const LoggedRequest& request) const {
    if (!request.queryValue("lang") || !request.queryValue("location") || !request.queryValue("type"))
        return Answer::refusal("missing parameters");
    std::lock_guard guard(mutex_);
    return Answer::json(banners_);
}

Answer DiscoveryService::chartList(const LoggedRequest& request) const {
    if (!request.queryValue("lang") || !request.queryValue("client_type")) return Answer::refusal("missing parameters");
    std::lock_guard guard(mutex_);
    // Any JSON that was set, even null, is answered as given. Only setChartList(std::nullopt)
    // brings back the list built from the charts.
    if (chartList_) return Answer::json(*chartList_);
    auto list = nlohmann::json::array();
    for (const auto& c : charts_)
        list.push_back({{"id", c.id},
                        {"desc1", c.name},
                        {"desc2", c.description},
                        {"desc3", c.subtitle},
                        {"url", chartUrl(c.id)},
                        {"content_type", c.contentType},
                        {"icon", c.icon}});
    return Answer::json(list);
}

Answer DiscoveryService::chart(const LoggedRequest& request) const {
    // The id is compared as text. For example, a request for /discovery/chart/07 yields "07",
    // which never equals std::to_string(7) ("7"), so it is refused.
    const std::string id = request.path.substr(std::string(kChartPrefix).size());
    std::lock_guard guard(mutex_);
    for (const auto& c : charts_)
        if (std::to_string(c.id) == id)
            return Answer::json({{"status", 1}, {"data", {{"content_type", c.contentType}, {"content", c.entries}}}});
    return Answer::refusal("no such chart");
}

Answer DiscoveryService::biography(const LoggedRequest& request) const {
    auto artist = request.queryValue("artist");
    // md5 must be present, but only the artist is used for the lookup.
    if (!artist || !request.queryValue("md5")) return notFound();
    std::lock_guard guard(mutex_);
    auto found = biographies_.find(*artist);
    if (found == biographies_.end()) return notFound();
    return Answer::text(found->second);
}

Answer DiscoveryService::similar(const LoggedRequest& request) const {
    auto id = request.queryValue("id");
    std::lock_guard guard(mutex_);
    // Without an id, or with an unknown one, the answer is an empty playlist rather than a
    // refusal.
    auto found = id ? similar_.find(*id) : similar_.end();
    return Answer::json({{"playlist", found == similar_.end() ? nlohmann::json::array() : found->second}});
}

Answer DiscoveryService::messages(const LoggedRequest& request) const {
    if (!request.queryValue("uuid") || !request.queryValue("lang")) return Answer::refusal("missing parameters");
    const std::string notice = request.queryValue("timeline_notice").value_or("");
    const std::string reply = request.queryValue("timeline_reply").value_or("");
    std::lock_guard guard(mutex_);
    auto list = nlohmann::json::array();
    for (const auto& m : messages_) {
        const std::string type = m.value("type", "");
        // A message without a string sort_key gets "", which passes the filter only when its
        // timeline is empty.
        const std::string key = m.contains("sort_key") && m["sort_key"].is_string() ? m["sort_key"].get<std::string>()
                                                                                    : std::string();
        // feedback_reply messages are checked against timeline_reply and every other type against
        // timeline_notice. Keys compare as strings, so key "10" is not newer than timeline "9".
        // The messages come back in the order they were added.
        const std::string& since = type == "feedback_reply" ? reply : notice;
        if (since.empty() || key > since) list.push_back(m);
    }
    return Answer::json(list);
}

Answer DiscoveryService::version(const LoggedRequest&) const {
    std::lock_guard guard(mutex_);
    return Answer::json({{"versionName", versionName_}, {"url", versionUrl_}});
}

}  // namespace standin
