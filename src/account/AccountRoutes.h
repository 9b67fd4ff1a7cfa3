#pragma once

#include <functional>
#include <memory>
#include <string>

class DBFeedItem;

// The screens of other areas that only the account screens open, and the news
// badge they show, beside the areas' shared seams (services/AppServices.h).
// The shell wires them at start; tests replace single entries.
struct AccountRoutes {
    // One user's tasks (own: isMine) and one user's shares.
    std::function<void(bool isMine, const std::string& uid, const std::string& nickname)> openTasks;
    std::function<void(const std::string& uid, const std::string& nickname)> openShares;
    std::function<void(const std::shared_ptr<DBFeedItem>& feed)> openFeed;
    std::function<void()> openFavorites;
    std::function<void()> openLocalMusic;
    std::function<void()> openDownloads;
    std::function<void()> openSettings;
    // A new version or unread news (the settings button's dot).
    std::function<bool()> hasNews;

    static AccountRoutes& shared();
};
