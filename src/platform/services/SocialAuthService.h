#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Stand-in for the sharing service's "authorise a network and give me its
// user" step. Linux has no social-network clients, so by default every
// authorisation is refused with a clear error; tests and the demo configure
// the user a network answers with. Requests are recorded with their options.
class SocialAuthService {
public:
    struct Options {
        bool autoAuth = true;
        bool allowCallback = true;
        int viewStyle = 1;
        bool hideBranding = true;
    };
    struct NetworkUser {
        std::string uid;
        std::optional<std::string> profileImage;
        std::optional<std::string> nickname;
        std::optional<std::string> description;
        std::optional<int> gender;
    };
    struct Result {
        bool success = false;
        long errorCode = 0;
        std::string errorDescription;
        NetworkUser user;
    };
    struct Request {
        int platformType = 0;
        Options options;
    };
    static constexpr long kNotAvailableCode = -22003;

    static SocialAuthService& shared();

    // Answers on the main queue, never synchronously.
    void getUserInfo(int platformType, const Options& options, std::function<void(const Result&)> done);

    void setAnswer(int platformType, Result result);
    std::vector<Request> requests() const;
    void reset();

private:
    SocialAuthService() = default;
    mutable std::mutex mutex_;
    std::map<int, Result> answers_;
    std::vector<Request> requests_;
};

}  // namespace platform
