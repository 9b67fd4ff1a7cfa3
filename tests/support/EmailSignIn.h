#pragma once

#include <functional>
#include <optional>
#include <string>

#include "services/UserManager.h"

namespace testsupport {

// Signs in through the e-mail path, as the login screen does, and pumps the
// loop until its answer came; true when the sign-in succeeded. The caller's
// pump keeps its own time bound.
inline bool signInWithEmail(const std::string& email, const std::string& password,
                            const std::function<bool(const std::function<bool()>&)>& pumpUntil) {
    bool done = false, ok = false;
    UserManager::logInWithEmailInBackground(email, password, [&](bool success, const std::optional<platform::Error>&) {
        ok = success;
        done = true;
    });
    return pumpUntil([&] { return done; }) && ok;
}

}  // namespace testsupport
