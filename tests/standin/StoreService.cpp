/*
 * Stands in for a music store on the StandinServer: the constructor registers four GET routes, a
 * JSON song search over the catalogue, store pages, an affiliate link checker and a click path.
 * The affiliate route checks a link's query and redirects to the click path with the matched track
 * id, and the click path redirects to a store page on the store host at the server's own port.
 * Host and affiliate settings sit under mutex_, because the routes run on the server's thread
 * while tests change them.
 */
#include "standin/StoreService.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

#include "platform/foundation/Settings.h"
#include "standin/SongCatalogue.h"
#include "standin/StandinServer.h"

namespace standin {

namespace {

constexpr int kDefaultLimit = 50;
constexpr int kMaxLimit = 200;

// Lowercases byte by byte through unsigned char, so bytes above 127 never reach tolower as
// negative values.
std::string folded(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Example: "Abba+Dancing  Queen" gives {"abba", "dancing", "queen"}; a term of only spaces or '+'
// gives no words.
std::vector<std::string> wordsOf(const std::string& text) {
    // The store reads '+' in a term as a space, as form encoding does.
    std::string spaced = folded(text);
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    std::vector<std::string> words;
    std::istringstream in(spaced);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Each word must occur somewhere in "artist name", folded; a word may run across the joining
// space, and an empty word list matches every song.
bool matches(const CatalogueSong& song, const std::vector<std::string>& words) {
    const std::string haystack = folded(song.artist + " " + song.name);
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string& word) { return haystack.find(word) != std::string::npos; });
}

Answer redirect(const std::string& location) {
    Answer answer = Answer::text("moved", "text/plain; charset=utf-8", 302);
    answer.headers.emplace_back("Location", location);
    return answer;
}

Answer storeError(const std::string& message) {
    return Answer::json({{"errorMessage", message}}, 400);
}

// Accepts only 1 to 18 decimal digits, so signs are rejected and std::stoll cannot overflow, since
// 18 nines is below the largest long long.
std::optional<long long> parseId(const std::string& text) {
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) return std::nullopt;
    return std::stoll(text);
}

}  // namespace

StoreService::StoreService(StandinServer& server, SongCatalogue& catalogue) : server_(server), catalogue_(catalogue) {
    server_.route("GET", kSearchPath, [this](const LoggedRequest& r) { return search(r); });
    server_.route("GET", std::string(kStorePrefix) + "*", [this](const LoggedRequest& r) { return storePage(r); });
    server_.route("GET", std::string(kAffiliatePrefix) + "*", [this](const LoggedRequest& r) { return affiliate(r); });
    server_.route("GET", kClickPath, [this](const LoggedRequest& r) { return click(r); });
}

std::string StoreService::searchAddress() const { return server_.url(kSearchPath); }
std::string StoreService::affiliateAddress() const { return server_.url(kAffiliatePrefix); }

void StoreService::setStoreHost(std::string host) {
    std::lock_guard guard(mutex_);
    storeHost_ = std::move(host);
}

std::string StoreService::storeHost() const {
    std::lock_guard guard(mutex_);
    return storeHost_;
}

void StoreService::setFinalRedirectHost(std::optional<std::string> host) {
    std::lock_guard guard(mutex_);
    finalHost_ = std::move(host);
}

void StoreService::setAffiliateId(std::optional<std::string> id) {
    std::lock_guard guard(mutex_);
    affiliateId_ = std::move(id);
}

std::string StoreService::storeAddress(const std::string& host, const std::string& path) const {
    return "http://" + host + ":" + std::to_string(server_.port()) + path;
}

Answer StoreService::search(const LoggedRequest& request) const {
    auto term = request.queryValue("term");
    // A term that yields no words is rejected just like a missing one.
    if (!term || wordsOf(*term).empty()) return storeError("Invalid value(s) for key(s): [term]");
    auto entity = request.queryValue("entity").value_or("song");
    int limit = kDefaultLimit;
    if (auto given = request.queryValue("limit")) {
        auto parsed = parseId(*given);
        if (!parsed) return storeError("Invalid value(s) for key(s): [limit]");
        // An out-of-range limit is clamped rather than refused: "0" becomes 1 and "500" becomes
        // 200, while "-5" or "ten" fail parseId.
        limit = int(std::clamp<long long>(*parsed, 1, kMaxLimit));
    }
    nlohmann::json results = nlohmann::json::array();
    const auto words = wordsOf(*term);
    const std::string host = storeHost();
    // Any other entity gets an empty result list with resultCount 0.
    if (entity == "song") {
        for (const auto& song : catalogue_.all()) {
            // Songs with no store track id never appear; the limit check runs only after a song
            // matches, so the loop stops at the first match beyond the limit.
            if (song.storeTrackId == 0 || !matches(song, words)) continue;
            if (int(results.size()) >= limit) break;
            const std::string id = std::to_string(song.storeTrackId);
            results.push_back({{"wrapperType", "track"},
                               {"kind", "song"},
                               {"trackId", song.storeTrackId},
                               {"trackName", song.name},
                               {"artistName", song.artist},
                               {"collectionName", song.album},
                               {"trackViewUrl", storeAddress(host, std::string(kStorePrefix) + "song/" + id + "?uo=4")}});
        }
    }
    return Answer::json({{"resultCount", results.size()}, {"results", results}});
}

Answer StoreService::affiliate(const LoggedRequest& request) const {
    const std::string suffix = "Search.ashx";
    if (request.path.size() < suffix.size() ||
        request.path.compare(request.path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return Answer::text("not found", "text/plain; charset=utf-8", 404);
    std::optional<std::string> expected;
    {
        std::lock_guard guard(mutex_);
        expected = affiliateId_;
    }
    // With no id set by the test, the shared setting decides; an empty expected id lets any
    // non-empty tsid through.
    if (!expected) expected = platform::Settings::shared().string("keys.store_affiliate_id");
    auto tsid = request.queryValue("tsid");
    auto artist = request.queryValue("ArtistName");
    auto title = request.queryValue("TrackName");
    // A missing vendor or type compares unequal to the literal and so fails the link, as does any
    // other spelling.
    if (!tsid || tsid->empty() || (!expected->empty() && *tsid != *expected) ||
        request.queryValue("vendor") != "iTunes" || request.queryValue("type") != "Music" || !artist || !title)
        return Answer::text("bad link", "text/plain; charset=utf-8", 400);

    // With no catalogue match the redirect carries to=0, which click turns into the store's front
    // page.
    long long trackId = 0;
    for (const auto& song : catalogue_.all())
        if (song.storeTrackId != 0 && folded(song.artist) == folded(*artist) && folded(song.name) == folded(*title)) {
            trackId = song.storeTrackId;
            break;
        }
    return redirect(server_.url(std::string(kClickPath) + "?to=" + std::to_string(trackId)));
}

Answer StoreService::click(const LoggedRequest& request) const {
    auto to = parseId(request.queryValue("to").value_or(""));
    std::string host;
    {
        std::lock_guard guard(mutex_);
        // A final host, when set, replaces the store host only for this redirect; search results
        // keep pointing at storeHost_.
        host = finalHost_.value_or(storeHost_);
    }
    std::string path = std::string(kStorePrefix);
    // A missing, malformed or zero id leaves the path at the bare store prefix.
    if (to && *to != 0) path += "song/" + std::to_string(*to) + "?uo=4";
    return redirect(storeAddress(host, path));
}

Answer StoreService::storePage(const LoggedRequest& request) const {
    // rfind with position 0 tests only whether the path begins with the song prefix.
    bool songPage = request.path.rfind(std::string(kStorePrefix) + "song/", 0) == 0;
    return Answer::text(std::string("<html><body><h1>Store</h1><p>") + (songPage ? "A song" : "Welcome") +
                            "</p></body></html>",
                        "text/html; charset=utf-8");
}

}  // namespace standin
