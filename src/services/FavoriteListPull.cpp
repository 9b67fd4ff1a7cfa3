#include "services/FavoriteListPull.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/UnreadableAnswer.h"
#include "platform/foundation/NotificationCenter.h"
#include "records/JsonUtils.h"
#include "storage/FavoriteChangeLog.h"
#include "storage/SocialDatabase.h"

namespace {

using Outcome = FavoriteListPull::Outcome;

// One user's request on its way and everyone waiting for its answer. The
// request's own callbacks hold it; the table only points at it, so a request
// whose answer can no longer come (its delivery dropped) leaves no flight
// behind that later askers would wait on for ever.
struct Flight {
    HttpUtils::Handle request;
    std::vector<FavoriteListPull::Done> waiting;
};

std::map<std::string, std::weak_ptr<Flight>>& flights() {  // main thread only
    static std::map<std::string, std::weak_ptr<Flight>> byUser;
    return byUser;
}

std::shared_ptr<Flight> flightOf(const std::string& userID) {
    auto& all = flights();
    auto found = all.find(userID);
    if (found == all.end()) return nullptr;
    if (auto flight = found->second.lock()) return flight;
    all.erase(found);
    return nullptr;
}

Outcome store(const std::string& userID, const std::string& bytes, std::uint64_t askedAt) {
    ApiAnswer answer = ApiAnswer::parse(bytes);
    if (answer.kind == ApiAnswer::Kind::NotLogin) return Outcome::NotLogin;
    if (!answer.ok()) return UnreadableAnswer::isUnreadable(bytes) ? Outcome::Unreadable : Outcome::Refused;
    auto items = JsonUtils::getFavoriteArrayFraomData(bytes);
    // The songs go to whoever is signed in now, when it is still the user
    // who asked: a profile refresh meanwhile installs a new record of him
    // with its own handle on his database.
    const auto& signedIn = AppServices::shared().currentUser;
    auto current = signedIn ? signedIn() : std::nullopt;
    auto db = current && current->userID == userID ? current->socialDatabase : nullptr;
    if (items.empty() || !db || !db->addFavorites(items, askedAt)) return Outcome::NothingNew;
    platform::NotificationCenter::defaultCenter().post(FavoriteListPull::kUpdateFavoriteNotification);
    return Outcome::Kept;
}

void finish(const std::string& userID, Flight& flight, Outcome outcome, const std::optional<platform::Error>& error) {
    // Out of the table first: a waiter that asks again starts a new request.
    if (flightOf(userID).get() == &flight) flights().erase(userID);
    auto waiting = std::exchange(flight.waiting, {});
    for (const auto& done : waiting)
        if (done) done(outcome, outcome == Outcome::Failed ? error : std::nullopt);
}

}  // namespace

bool FavoriteListPull::isPulling(const std::string& userID) { return flightOf(userID) != nullptr; }

HttpUtils::Handle FavoriteListPull::pull(const SignedInUser& user, Done done) {
    if (auto running = flightOf(user.userID)) {
        running->waiting.push_back(std::move(done));
        return running->request;
    }
    auto flight = std::make_shared<Flight>();
    flight->waiting.push_back(std::move(done));
    flights()[user.userID] = flight;
    const std::string url = AppSettings::webApiUrl(kCollectListPath) + "?" +
                            HttpUtils::queryString({{"token", user.token}, {"type", "song"}, {"count", "20"},
                                                    {"timeline", "0"}});
    // The answer speaks for the list as it is now; what the user changes
    // while it is on its way is newer.
    const auto askedAt = FavoriteChangeLog::mark();
    auto request = HttpUtils::doPost(
        url, {{"uid", user.userID}, {"obj_uid", user.userID}},
        [userID = user.userID, flight, askedAt](const std::string& bytes) {
            finish(userID, *flight, store(userID, bytes, askedAt), std::nullopt);
        },
        [userID = user.userID, flight](const platform::Error& error) {
            finish(userID, *flight, Outcome::Failed, error);
        });
    flight->request = request;
    return request;
}

void FavoriteListPull::pullIfEmpty(const SignedInUser& user) {
    if (!user.socialDatabase || user.socialDatabase->getAllFavoriteCount() > 0) return;
    pull(user, nullptr);
}
