#pragma once

#include <string>

// The maker's own values that sharing, the about screen and the settings
// screen show or follow. Each is a setting; the built-in value applies when
// the settings file has none.
class ShareSettings {
public:
    // Account names followed with a Sina Weibo share.
    static std::string sinaWeiboShareAccount();
    static std::string tencentWeiboShareAccount();
    // The about screen's follow buttons: Sina Weibo by numeric user id,
    // Tencent Weibo by account name.
    static std::string sinaWeiboUserId();
    static std::string tencentWeiboAccount();
    // The about screen's contact rows and web site.
    static std::string supportEmail();
    static std::string serviceQQ();
    static std::string qqGroup();
    static std::string webSite();
    // The store application: its host, the product's store id and store name.
    static std::string storeHost();
    static std::string storeAppId();
    static std::string storeAppName();

    // The configured text of the key, or its built-in value.
    static std::string value(const std::string& key);
};
