#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "records/FavoriteItem.h"
#include "kit/ShellServices.h"

// Drains the signed-in user's pending likes and unlikes to the service, one
// request at a time, in table order: a like (state 1) goes to "collect" and
// becomes in-sync (2) on success; an unlike (state 0) goes to "uncollect"
// and its row is deleted on success. Any other answer or a failure ends the
// drain; the rows keep their state for the next "upload_favorite".
//
// A pending row without a song id cannot be sent nor addressed by its id, so
// it is passed over (left as it is) rather than ending every later upload.
class FavoriteUploadQueue {
public:
    static constexpr const char* kCollectPath = "apptest/v1.php/sns/user/collect";
    static constexpr const char* kUncollectPath = "apptest/v1.php/sns/user/uncollect";

    explicit FavoriteUploadQueue(std::function<std::optional<ShellUser>()> currentUser);

    // Starts a drain unless one runs or nobody is signed in.
    void uploadFavorite();
    bool isUploadingFavorite() const { return uploading_; }

private:
    void finished(const ShellUser& user, const FavoriteItem& item, const std::string& bytes);

    std::function<std::optional<ShellUser>()> currentUser_;
    bool uploading_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
