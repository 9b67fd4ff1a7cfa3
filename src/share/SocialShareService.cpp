#include "share/SocialShareService.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/net/TransportErrors.h"
#include "platform/services/SharingService.h"

namespace {

// The stand-in reaches no network, so it fails the way the transport does
// without one, in the interface's language.
platform::Error unreachable() {
    return platform::Error{"SocialShare", -1,
                           platform::localizedTransportDescription(platform::kURLErrorNotConnectedToInternet)};
}

// Hands shares to the platform's sharing stand-in. That stand-in records the
// share and reaches no network, so a share begins and then fails, and a
// follow fails at once; both report on the main queue like the service does.
class PlatformSocialShareService : public SocialShareService {
public:
    void shareContent(const ShareContent& content, int type, const ShareAuthOptions&, bool,
                      ShareResult result) override {
        std::optional<std::string> url;
        if (!content.url.empty()) url = content.url;
        bool sent = platform::SharingService::shared().share(networkName(type), content.text, url);
        if (!result) return;
        platform::DispatchQueue::main()->async([result, sent] {
            result(ShareState::kBegan, std::nullopt);
            if (sent) {
                result(ShareState::kSuccess, std::nullopt);
            } else {
                result(ShareState::kFail, unreachable());
            }
        });
    }

    void followUser(int, const std::string&, int, const ShareAuthOptions&, FollowResult result) override {
        if (!result) return;
        platform::DispatchQueue::main()->async([result] {
            result(ShareState::kFail, unreachable());
        });
    }
};

}  // namespace

std::shared_ptr<SocialShareService> SocialShareService::platformService() {
    return std::make_shared<PlatformSocialShareService>();
}

std::string SocialShareService::networkName(int type) {
    switch (type) {
        case ShareType::kSinaWeibo: return "SinaWeibo";
        case ShareType::kTencentWeibo: return "TencentWeibo";
        case ShareType::kQZone: return "QZone";
        case ShareType::kFacebook: return "Facebook";
        case ShareType::kTwitter: return "Twitter";
        case ShareType::kInstagram: return "Instagram";
        case ShareType::kWeChatSession:
        case ShareType::kWeChatTimeline: return "WeChat";
        case ShareType::kQQ: return "QQ";
        default: return "Unknown";
    }
}
