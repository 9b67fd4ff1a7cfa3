#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/HttpUtils.h"
#include "platform/foundation/Error.h"
#include "services/AppServices.h"

// The signed-in user's liked songs as the service lists them (the newest
// page), kept in his own database. The favourites screen asks for them when
// its list is empty, and a sign-in asks at once, so that every screen that
// counts them (the personal page's row) is right from the start.
//
// One request per user at a time: whoever asks while the user's list is on
// its way waits for that answer, so two screens asking together store it
// once. Main thread only.
class FavoriteListPull {
public:
    static constexpr const char* kCollectListPath = "apptest/v1.php/sns/user/get_collect_list";
    // Posted (no object) once pulled songs were kept.
    static constexpr const char* kUpdateFavoriteNotification = "update_favorite";

    // Unreadable: the answer could not be read at all.
    enum class Outcome { Kept, NothingNew, NotLogin, Refused, Unreadable, Failed };
    // On the main queue; the error only with Failed.
    using Done = std::function<void(Outcome, const std::optional<platform::Error>&)>;

    FavoriteListPull() = delete;

    // Asks the service (or joins the user's request on its way) and adds the
    // songs to the user's database; done runs when that request ends.
    static HttpUtils::Handle pull(const SignedInUser& user, Done done);
    // The same after a sign-in, only when the user's database holds no liked
    // song yet (liked, unliked or waiting to be sent).
    static void pullIfEmpty(const SignedInUser& user);
    // Whether the user's list is on its way.
    static bool isPulling(const std::string& userID);
};
