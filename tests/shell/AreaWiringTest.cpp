/*
 * Checks the shell's start-up wiring of the shared service tables that areas read. At start, every
 * listed entry of each table holds a callable. A ScopedServices override replaces entries only for
 * its scope, and the download switch answers before any configuration is loaded. The helpers turn
 * a list of std::function entries into flags and report the names of the empty ones, so a failure
 * lists what is missing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "account/AccountRoutes.h"
#include "config/VLConfig.h"
#include "discovery/DiscoveryServices.h"
#include "hall/HallServices.h"
#include "library/LibraryServices.h"
#include "screens/home/ResultScreenServices.h"
#include "services/AppServices.h"
#include "shell/AreaWiring.h"
#include "support/ScopedServices.h"
#include "tasks/TaskServices.h"

namespace {

// Each std::function converts to true when it holds a target, so the vector has one flag per
// entry, in argument order.
template <typename... Fn>
std::vector<bool> wired(const Fn&... entries) {
    return {static_cast<bool>(entries)...};
}

// Pairs names with flags by index, so callers pass both in the same order and with the same count.
// An empty result means every entry is wired.
std::vector<std::string> unwired(const std::vector<std::string>& names, const std::vector<bool>& set) {
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!set[i]) missing.push_back(names[i]);
    return missing;
}

// A test program starts wired as the program does, with nothing left empty:
// an empty entry would throw on the first screen that asks for it.
TEST(AreaWiringTest, EveryAreasSeamsAreWiredAtStart) {
    // Comparing against an empty vector makes gtest print the names of any unwired entries when
    // the check fails.
    const auto& app = AppServices::shared();
    EXPECT_EQ(unwired({"currentUser", "goToLogin", "player", "downloads", "enableDownload", "addUserStatistic",
                       "openURL", "openUserZone", "openTaskDetail", "showShareMenu", "webPage", "shareComposer"},
                      wired(app.currentUser, app.goToLogin, app.player, app.downloads, app.enableDownload,
                            app.addUserStatistic, app.openURL, app.openUserZone, app.openTaskDetail,
                            app.showShareMenu, app.webPage, app.shareComposer)),
              std::vector<std::string>{});
    const auto& screens = ResultScreenServices::shared();
    const auto& hall = HallServices::shared();
    const auto& tasks = TaskServices::shared();
    const auto& library = LibraryServices::shared();
    const auto& routes = AccountRoutes::shared();
    const auto& discovery = DiscoveryServices::shared();
    EXPECT_EQ(unwired({"networkType", "deviceIdentifier", "openTextTaskComposer", "appScreenVisible", "clipPlayer",
                       "pauseMusic", "deviceSongs", "recognizeLocalData", "artistPage", "similarSongs", "openTasks",
                       "openShares", "openFeed", "openFavorites", "openLocalMusic", "openDownloads", "openSettings",
                       "hasNews", "makeMVList", "makeFeedbackReply", "makeSongScreen"},
                      wired(screens.networkType, screens.deviceIdentifier, hall.openTextTaskComposer,
                            hall.appScreenVisible, tasks.clipPlayer, tasks.pauseMusic, library.deviceSongs,
                            library.recognizeLocalData, library.artistPage, library.similarSongs, routes.openTasks,
                            routes.openShares, routes.openFeed, routes.openFavorites, routes.openLocalMusic,
                            routes.openDownloads, routes.openSettings, routes.hasNews, discovery.makeMVList,
                            discovery.makeFeedbackReply, discovery.makeSongScreen)),
              std::vector<std::string>{});
}

// A replaced entry is what every area reads, and the wiring comes back when
// the scope restores or ends.
TEST(AreaWiringTest, AScopedOverrideRestoresTheWiredEntries) {
    // The wired answer is read first so that both the override and the restore can be compared
    // with it.
    const auto wiredBefore = AppServices::shared().enableDownload();
    {
        // app replaces AppServices::shared() for this scope and keeps the original, which
        // original() returns.
        testsupport::ScopedServices<AppServices> app;
        app->enableDownload = [] { return false; };
        app->addUserStatistic = nullptr;
        EXPECT_FALSE(AppServices::shared().enableDownload());
        EXPECT_EQ(app.original().enableDownload(), wiredBefore);
        // restore() puts the wired entries back at once, so addUserStatistic is set again. The
        // second override after it is undone when the scope ends.
        app.restore();
        EXPECT_TRUE(AppServices::shared().addUserStatistic);
        app->addUserStatistic = nullptr;
    }
    EXPECT_EQ(AppServices::shared().enableDownload(), wiredBefore);
    EXPECT_TRUE(AppServices::shared().addUserStatistic);
}

// Screens ask whether downloads are on before the first configuration has
// loaded; the answer is its default rather than a missing configuration read.
TEST(AreaWiringTest, DownloadsAreOnBeforeTheConfigurationLoads) {
    // resetForTesting drops the loaded configuration, so currentConfig() is null when
    // enableDownload is asked.
    VLConfig::resetForTesting();
    ASSERT_EQ(VLConfig::currentConfig(), nullptr);
    EXPECT_TRUE(AppServices::shared().enableDownload());
}

}  // namespace
