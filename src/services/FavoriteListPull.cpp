#include "services/FavoriteListPull.h"

#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/UnreadableAnswer.h"
#include "platform/foundation/NotificationCenter.h"
#include "records/JsonUtils.h"
#include "storage/SocialDatabase.h"

HttpUtils::Handle FavoriteListPull::pull(const SignedInUser& user, Done done) {
    const std::string url = AppSettings::webApiUrl(kCollectListPath) + "?" +
                            HttpUtils::queryString({{"token", user.token}, {"type", "song"}, {"count", "20"},
                                                    {"timeline", "0"}});
    return HttpUtils::doPost(
        url, {{"uid", user.userID}, {"obj_uid", user.userID}},
        [userID = user.userID, done](const std::string& bytes) {
            ApiAnswer answer = ApiAnswer::parse(bytes);
            if (answer.kind == ApiAnswer::Kind::NotLogin) {
                if (done) done(Outcome::NotLogin, std::nullopt);
                return;
            }
            if (!answer.ok()) {
                if (done)
                    done(UnreadableAnswer::isUnreadable(bytes) ? Outcome::Unreadable : Outcome::Refused, std::nullopt);
                return;
            }
            auto items = JsonUtils::getFavoriteArrayFraomData(bytes);
            // The songs go to whoever is signed in now, when it is still the
            // user who asked: a profile refresh meanwhile installs a new
            // record of him with its own handle on his database.
            const auto& signedIn = AppServices::shared().currentUser;
            auto current = signedIn ? signedIn() : std::nullopt;
            auto db = current && current->userID == userID ? current->socialDatabase : nullptr;
            if (items.empty() || !db || !db->addFavorites(items)) {
                if (done) done(Outcome::NothingNew, std::nullopt);
                return;
            }
            platform::NotificationCenter::defaultCenter().post(kUpdateFavoriteNotification);
            if (done) done(Outcome::Kept, std::nullopt);
        },
        [done](const platform::Error& error) {
            if (done) done(Outcome::Failed, error);
        });
}

void FavoriteListPull::pullIfEmpty(const SignedInUser& user) {
    if (!user.socialDatabase || user.socialDatabase->getAllFavoriteCount() > 0) return;
    pull(user, nullptr);
}
