/*
 * Records sharing requests in memory under one mutex: a registration flag, per-network connections
 * keeping only setting names, URL schemes, opened URLs and shares, with getters that return
 * copies. handleOpenURL answers by matching the URL's prefix against the schemes of connected
 * networks, and share records its input and reports false.
 */
#include "platform/services/SharingService.h"

#include <algorithm>

namespace platform {

SharingService& SharingService::shared() {
    static SharingService service;
    return service;
}

void SharingService::registerApp(const std::string& appKey) {
    std::lock_guard guard(mutex_);
    // An empty key also clears an earlier registration.
    registered_ = !appKey.empty();
}

bool SharingService::isRegistered() const {
    std::lock_guard guard(mutex_);
    return registered_;
}

void SharingService::connect(const std::string& network, const std::map<std::string, std::string>& settings) {
    Connection connection{network, {}};
    // Names are collected before locking; std::map yields them in sorted key order.
    for (const auto& entry : settings) connection.settingNames.push_back(entry.first);
    std::lock_guard guard(mutex_);
    // The earlier entry for the network is removed and the new one appended, so the list's order
    // follows the latest connect.
    std::erase_if(connections_, [&](const Connection& c) { return c.network == network; });
    connections_.push_back(std::move(connection));
}

std::vector<SharingService::Connection> SharingService::connections() const {
    std::lock_guard guard(mutex_);
    return connections_;
}

bool SharingService::isConnected(const std::string& network) const {
    std::lock_guard guard(mutex_);
    return std::any_of(connections_.begin(), connections_.end(),
                       [&](const Connection& c) { return c.network == network; });
}

void SharingService::setUrlScheme(const std::string& network, const std::string& scheme) {
    std::lock_guard guard(mutex_);
    schemes_[network] = scheme;
}

bool SharingService::handleOpenURL(const std::string& url, const std::optional<std::string>& sourceApplication) {
    std::lock_guard guard(mutex_);
    bool handled = false;
    for (const auto& entry : schemes_) {
        const std::string& network = entry.first;
        const std::string& scheme = entry.second;
        bool connected = std::any_of(connections_.begin(), connections_.end(),
                                     [&](const Connection& c) { return c.network == network; });
        if (connected && !scheme.empty() && url.rfind(scheme + ":", 0) == 0) handled = true;
    }
    // Every URL is recorded, claimed or not.
    opened_.push_back({url, sourceApplication, handled});
    return handled;
}

std::vector<SharingService::OpenedUrl> SharingService::openedUrls() const {
    std::lock_guard guard(mutex_);
    return opened_;
}

bool SharingService::share(const std::string& network, const std::string& text, const std::optional<std::string>& url) {
    std::lock_guard guard(mutex_);
    shares_.push_back({network, text, url});
    return false;
}

std::vector<SharingService::Share> SharingService::shares() const {
    std::lock_guard guard(mutex_);
    return shares_;
}

void SharingService::reset() {
    std::lock_guard guard(mutex_);
    registered_ = false;
    connections_.clear();
    schemes_.clear();
    opened_.clear();
    shares_.clear();
}

}  // namespace platform
