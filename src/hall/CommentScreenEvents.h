#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "services/UserInfoNotification.h"

// The outside events both comment screens follow while shown: the user's
// details changing (the list is asked for again) and the keyboard moving (the
// editor bar rides on its top edge).
class CommentScreenEvents {
public:
    static constexpr const char* kUpdateUserInfoNotification = kNotificationUpdateUserInfo;

    // Observes both events for screen (reload on the user's details, follow
    // on the keyboard), in that order, while the tokens are kept.
    template <class Screen>
    static std::vector<std::shared_ptr<platform::ObserverToken>> observe(
        std::weak_ptr<Screen> screen, void (Screen::*reload)(),
        void (Screen::*keyboardFrameChanged)(const platform::Notification&)) {
        auto& center = platform::NotificationCenter::defaultCenter();
        std::vector<std::shared_ptr<platform::ObserverToken>> tokens;
        tokens.push_back(center.addObserver(kUpdateUserInfoNotification, [screen, reload](const platform::Notification&) {
            if (auto shown = screen.lock()) (shown.get()->*reload)();
        }));
        tokens.push_back(center.addObserver(platform::Keyboard::kWillChangeFrameNotification, [screen, keyboardFrameChanged](
                                                                       const platform::Notification& note) {
            if (auto shown = screen.lock()) (shown.get()->*keyboardFrameChanged)(note);
        }));
        return tokens;
    }
};
