#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Stand-in for the social sharing service. Linux has no sharing sheet and no
// social-network clients, so it keeps what it is asked, in order, and
// answers like a service that reaches no network: shares are recorded and
// reported as not sent, URLs handed to it are recorded and answered with
// whether one of the connected networks' schemes claims them.
//
// Application keys and secrets are accepted and never kept: a connection
// records the network's name and the names of the settings it was given.
class SharingService {
public:
    struct Connection {
        std::string network;                  // e.g. "SinaWeibo"
        std::vector<std::string> settingNames;  // e.g. {"appKey", "appSecret", "redirectUri"}
    };
    struct OpenedUrl {
        std::string url;
        std::optional<std::string> sourceApplication;
        bool handled = false;
    };
    struct Share {
        std::string network;
        std::string text;
        std::optional<std::string> url;
    };

    static SharingService& shared();

    // The application key is checked for presence only and not kept.
    void registerApp(const std::string& appKey);
    bool isRegistered() const;

    // Connects one network with its settings (name -> value); the values are
    // dropped, the names kept. A later connection of the same network
    // replaces the earlier.
    void connect(const std::string& network, const std::map<std::string, std::string>& settings);
    std::vector<Connection> connections() const;
    bool isConnected(const std::string& network) const;

    // A URL another application opened in this one. Answers true when it
    // begins with the scheme "<network>" that was registered for a connected
    // network with setUrlScheme (the service's own answer on the phone).
    bool handleOpenURL(const std::string& url, const std::optional<std::string>& sourceApplication = std::nullopt);
    void setUrlScheme(const std::string& network, const std::string& scheme);
    std::vector<OpenedUrl> openedUrls() const;

    // Sharing content to a network: recorded, answered false (nothing left the machine).
    bool share(const std::string& network, const std::string& text, const std::optional<std::string>& url);
    std::vector<Share> shares() const;

    void reset();  // a fresh, unregistered service (tests)

private:
    SharingService() = default;
    mutable std::mutex mutex_;
    bool registered_ = false;
    std::vector<Connection> connections_;
    std::map<std::string, std::string> schemes_;
    std::vector<OpenedUrl> opened_;
    std::vector<Share> shares_;
};

}  // namespace platform
