#pragma once

#include <memory>

#include "platform/foundation/Error.h"
#include "platform/ui/View.h"

// What the user just did could not be stored (a full disk, a read-only or
// locked file): the cause is already in the log where the write failed, and
// the user hears it once, in the interface's language, through the one-second
// text alert every screen uses. Every screen says it with these texts.
class NotKeptAlert {
public:
    static constexpr const char* kHistoryKey = "label_history_not_kept";
    static constexpr const char* kChangeKey = "label_change_not_kept";
    static constexpr const char* kSignInKey = "label_login_not_kept";
    static constexpr const char* kErrorDomain = "com.zorvek.Zorvek.storage";

    // A recognition was shown but its history row was refused: said on the
    // window of the view (or the key window), in front of whatever screen
    // shows, as the result's own screen opens over the one that ran it.
    static void history(const std::shared_ptr<platform::View>& view);
    // A change the user made (a favourite, a deletion, a setting, a download)
    // was refused: what is shown stays as it was stored.
    static void change(const std::shared_ptr<platform::View>& view);
    // The same for a service that reports through an error object (the
    // download manager tells its listeners, which show the text).
    static platform::Error changeError();
    // A sign-in that holds for this run but whose record was refused: the
    // next launch starts signed out.
    static platform::Error signInError();
};
