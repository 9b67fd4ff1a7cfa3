#include "shell/FavoriteUploadQueue.h"

#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "storage/DatabaseQueue.h"
#include "storage/SocialDatabase.h"
#include "storage/SqlUtils.h"

FavoriteUploadQueue::FavoriteUploadQueue(std::function<std::optional<ShellUser>()> currentUser)
    : currentUser_(std::move(currentUser)) {}

std::shared_ptr<FavoriteItem> FavoriteUploadQueue::firstUploadableFavorite(SocialDatabase& database) {
    auto first = database.getFirstPenddingFavorite();
    if (!first || (first->md5sum && !first->md5sum->empty())) return first;
    // The first pending row has no song id. The per-user database offers no
    // look-up past it, so read the same table in the same order, skipping
    // rows without an id (a read only; the row stays as it is).
    std::shared_ptr<FavoriteItem> item;
    database.queue()->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db,
                               "SELECT * FROM feedfavorite WHERE isCollected IN (0, 1) AND md5sum IS NOT NULL "
                               "AND md5sum != '' ORDER BY ID LIMIT 1");
        if (!stmt.executeStep()) return;
        item = std::make_shared<FavoriteItem>();
        item->name = SqlUtils::optionalText(stmt, "name");
        item->artist = SqlUtils::optionalText(stmt, "artist");
        item->md5sum = SqlUtils::optionalText(stmt, "md5sum");
        item->timeline = SqlUtils::optionalText(stmt, "timeline");
        item->status = static_cast<std::uint32_t>(SqlUtils::integer(stmt, "isCollected"));
    });
    return item;
}

void FavoriteUploadQueue::uploadFavorite() {
    auto user = currentUser_ ? currentUser_() : std::nullopt;
    if (!user || !user->database) return;
    if (uploading_) return;
    uploading_ = true;
    auto item = firstUploadableFavorite(*user->database);
    if (!item || !item->md5sum) {
        uploading_ = false;
        return;
    }
    bool like = item->status == FavoriteItem::kStatusUploadPending;
    std::string path = like ? kCollectPath : kUncollectPath;
    // The service takes the token in the query and the user id in the form.
    std::string url = AppSettings::webApiUrl(path) + "?" +
                      HttpUtils::queryString({{"token", user->token}, {"type", "song"}, {"obj_id", *item->md5sum}});
    std::weak_ptr<bool> alive = alive_;
    auto sent = *item;
    auto sender = *user;
    HttpUtils::doPost(
        url, {{"uid", user->uid}},
        [this, alive, sender, sent](const std::string& bytes) {
            if (alive.lock()) finished(sender, sent, bytes);
        },
        [this, alive](const platform::Error&) {
            if (alive.lock()) uploading_ = false;
        });
}

void FavoriteUploadQueue::finished(const ShellUser& user, const FavoriteItem& item, const std::string& bytes) {
    auto root = ApiAnswer::decode(bytes);
    bool accepted = root.is_object() && root.contains("status") && integerForKey(root, "status") == 1;
    uploading_ = false;
    if (!accepted) return;
    if (item.status == FavoriteItem::kStatusUploadPending)
        user.database->updateStatusByMD5sum(*item.md5sum, FavoriteItem::kStatusUploadPending,
                                            FavoriteItem::kStatusInSync);
    else
        user.database->removeFavorite(item.md5sum, FavoriteItem::kStatusRemovalPending);
    uploadFavorite();
}
