/*
 * Sends the signed-in user's pending favourite changes to the web service one row at a time.
 * uploadFavorite takes the first pending row and posts it. finished applies an accepted answer to
 * the database and calls uploadFavorite again for the next row. The uploading_ flag stops a second
 * drain from starting while a request is out.
 */
#include "shell/FavoriteUploadQueue.h"

#include "common/ApiAnswer.h"
#include "common/AppSettings.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "storage/SocialDatabase.h"

FavoriteUploadQueue::FavoriteUploadQueue(std::function<std::optional<ShellUser>()> currentUser)
    : currentUser_(std::move(currentUser)) {}

void FavoriteUploadQueue::uploadFavorite() {
    auto user = currentUser_ ? currentUser_() : std::nullopt;
    if (!user || !user->database) return;
    // Only one request runs at a time; a call during a drain is dropped, and the running drain
    // reaches later rows itself.
    if (uploading_) return;
    uploading_ = true;
    auto item = user->database->getFirstPenddingFavorite(/*withSongID=*/true);
    if (!item || !item->md5sum) {
        uploading_ = false;
        return;
    }
    bool like = item->status == FavoriteItem::kStatusUploadPending;
    std::string path = like ? kCollectPath : kUncollectPath;
    // The service takes the token in the query and the user id in the form.
    std::string url = AppSettings::webApiUrl(path) + "?" +
                      HttpUtils::queryString({{"token", user->token}, {"type", "song"}, {"obj_id", *item->md5sum}});
    // The callbacks touch the queue only while its own alive_ token still exists; once the queue
    // is destroyed, lock() fails and nothing runs.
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
