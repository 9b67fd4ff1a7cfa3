#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/ui/Image.h"

// The sharing service's numbers for the networks, passed through unchanged.
namespace ShareType {
constexpr int kSinaWeibo = 1;
constexpr int kTencentWeibo = 2;
constexpr int kQZone = 6;
constexpr int kFacebook = 10;
constexpr int kTwitter = 11;
constexpr int kInstagram = 15;
constexpr int kWeChatSession = 22;
constexpr int kWeChatTimeline = 23;
constexpr int kQQ = 24;
}  // namespace ShareType

// States a share or a follow reports.
namespace ShareState {
constexpr int kBegan = 0;
constexpr int kSuccess = 1;
constexpr int kFail = 2;
constexpr int kCancel = 3;
}  // namespace ShareState

// An image attachment: an address the service loads, or an image that
// travels as JPEG data at a quality.
struct ShareImage {
    enum class Kind { None, Address, Jpeg };
    Kind kind = Kind::None;
    std::string url;                        // Address
    std::shared_ptr<platform::Image> image;  // Jpeg
    std::string resourceName;               // Jpeg made from an application resource; empty for fetched bytes
    double quality = 1.0;                   // Jpeg
};

// A per-network unit. Every field not held here inherits the content's value
// (std::nullopt is the service's "inherit" marker).
struct ShareUnit {
    enum class Kind { WeChatSession, WeChatTimeline, QZone };
    Kind kind = Kind::WeChatSession;
    std::optional<std::string> musicFileUrl;  // WeChat units
    std::optional<std::string> extInfo;       // WeChat units
    std::optional<std::string> playUrl;       // QZone unit
    std::optional<int> trailingOption;        // QZone unit
};

struct ShareContent {
    std::string text;
    std::string defaultText;
    ShareImage image;
    std::string title;
    std::string url;
    std::string description;
    int mediaType = 0;
    std::vector<ShareUnit> units;
};

struct ShareUserField {
    int fieldType = 0;  // 0 a numeric user id, 1 an account name
    std::string value;
};

struct ShareAuthOptions {
    bool autoAuth = true;
    bool allowCallback = true;
    int viewStyle = 0;
    bool poweredByHidden = false;
    std::map<int, ShareUserField> followAccounts;  // service type -> account
};

// The social sharing service as the share menu and the about screen use it.
// The program's implementation hands everything to the platform's sharing
// stand-in; tests give the screens a recording fake.
class SocialShareService {
public:
    using ShareResult = std::function<void(int state, const std::optional<platform::Error>& error)>;
    using FollowResult = std::function<void(int state, const std::optional<platform::Error>& error)>;

    virtual ~SocialShareService() = default;
    virtual void shareContent(const ShareContent& content, int type, const ShareAuthOptions& options,
                              bool statusBarTips, ShareResult result) = 0;
    virtual void followUser(int type, const std::string& account, int fieldType, const ShareAuthOptions& options,
                            FollowResult result) = 0;

    // The service over the platform's sharing stand-in.
    static std::shared_ptr<SocialShareService> platformService();
    // The network's name as the platform registers it ("SinaWeibo", ...).
    static std::string networkName(int type);
};
