/*
 * Fills each area's seam struct with lambdas that reach the real screens, managers and singletons,
 * so the areas call each other only through those structs. install() builds each area's struct
 * with its own factory and assigns it to that struct's shared instance. shellServices() is built
 * the same way but is returned to the caller instead of being installed here. The lambdas hold no
 * state: each one looks up its singleton, configuration or current user when it is called, not
 * when the struct is built. So a sign-in or a configuration load that happens after install is
 * still seen. signedInUserOf is the one conversion from the user manager to the account value that
 * the app seam and the shell's catch-up both use.
 */
#include "shell/AreaWiring.h"

#include "account/AccountRoutes.h"
#include "account/LoginViewController.h"
#include "account/MsgManager.h"
#include "services/FavoriteListPull.h"
#include "services/UserManager.h"
#include "account/VLUserZoneViewController.h"
#include "common/HttpUtils.h"
#include "common/PixwellImageViewLoader.h"
#include "config/VLConfig.h"
#include "discovery/ArtistInfoViewController.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/NewsManager.h"
#include "account/NoticeManager.h"
#include "discovery/SimilarSongViewController.h"
#include "discovery/VLBanner.h"
#include "hall/FeedCommentViewController.h"
#include "hall/HallServices.h"
#include "hall/ShareContentViewController.h"
#include "hall/VLMyShareViewController.h"
#include "library/DownloadViewController.h"
#include "library/FavoriteViewController.h"
#include "library/LibraryServices.h"
#include "library/LocalListViewController.h"
#include "library/MVListViewController.h"
#include "services/VelmoDownloadManager.h"
#include "platform/services/DeviceMediaLibrary.h"
#include "platform/services/SystemUrlOpener.h"
#include "player/VelmoPlayer.h"
#include "recognition/AQPlayerManager.h"
#include "recognition/RecordSingleton.h"
#include "recognition/VLRecorderManager.h"
#include "records/DBFeedItem.h"
#include "records/DBTaskItem.h"
#include "screens/home/ResultScreenServices.h"
#include "screens/home/SingleResultViewController.h"
#include "services/AppServices.h"
#include "settings/ActivityViewController.h"
#include "settings/FeedbackReplyViewController.h"
#include "settings/MoreSectionViewController.h"
#include "settings/TopViewCell.h"
#include "share/VLShareMenu.h"
#include "kit/ShellServices.h"
#include "kit/VLController.h"
#include "storage/VLSyncUtils.h"
#include "storage/VelmoDatabase.h"
#include "tasks/TaskServices.h"
#include "tasks/VLMyTaskViewController.h"
#include "tasks/VLTaskDetailViewController.h"
#include "tasks/VLTaskEditTextViewController.h"

namespace {

// The hall's and the charts' screens are counted by the message poller, which
// polls at once when the first of them appears.
void countAppScreen(bool visible) {
    // true raises the app-screen count and false lowers it, so every appear call needs a matching
    // disappear call or the count never returns to its earlier value.
    if (visible)
        MsgManager::sharedInstance()->APPCountIncrement();
    else
        MsgManager::sharedInstance()->APPCountDecrement();
}

}  // namespace

// Each assignment replaces the whole shared struct, so any entry a test set before install is
// overwritten; tests replace single entries after this call.
void AreaWiring::install() {
    AppServices::shared() = appServices();
    ResultScreenServices::shared() = resultScreenServices();
    HallServices::shared() = hallServices();
    TaskServices::shared() = taskServices();
    LibraryServices::shared() = libraryServices();
    AccountRoutes::shared() = accountRoutes();
    DiscoveryServices::shared() = discoveryServices();
}

// Gathers id, token, name, icon address, social database and its queue into one value, so the
// areas hold the account without depending on UserManager.
SignedInUser AreaWiring::signedInUserOf(const UserManager& user) {
    return SignedInUser{user.userID(),  user.token(),          user.userName(),
                        user.iconUrl(), user.socialDatabase(), user.socialDatabaseQueue()};
}

AppServices AreaWiring::appServices() {
    AppServices s;
    // The current user is looked up on every call; nullopt means no one is signed in at that
    // moment.
    s.currentUser = []() -> std::optional<SignedInUser> {
        auto user = UserManager::currentUser();
        if (!user) return std::nullopt;
        return signedInUserOf(*user);
    };
    // A null screen skips the login call, so no login page opens without a screen to start from.
    s.goToLogin = [](const AppServices::Screen& from) {
        if (from) LoginViewController::goToLogin(from);
    };
    s.player = [] { return VelmoPlayer::shareInstance(); };
    s.downloads = [] { return VelmoDownloadManager::sharedInstance(); };
    s.enableDownload = [] {
        // Before the configuration is loaded, downloads are on, its default.
        auto config = VLConfig::currentConfig();
        return config ? config->enableDownload() : true;
    };
    s.addUserStatistic = [](const std::string& code, const std::string& param) {
        VelmoDatabase::addUserStatistic(code, param);
    };
    // The desktop opens web and store addresses in the browser.
    s.openURL = [](const std::string& url) { platform::SystemUrlOpener::shared().open(url); };
    // A present followed flag, even false, takes the variant that also passes the follow state;
    // only an absent one calls the variant without it.
    s.openUserZone = [](const std::string& name, const std::string& uid, std::shared_ptr<platform::Image> photo,
                        std::optional<bool> followed) {
        if (followed)
            VLUserZoneViewController::goToVLUserZoneWithNamePhotoIsFollowed(name, uid, std::move(photo), *followed);
        else
            VLUserZoneViewController::goToVLUserZoneWithName(name, uid, std::move(photo));
    };
    // Each call makes a new detail screen and pushes it onto the shared controller's stack.
    s.openTaskDetail = [](const std::shared_ptr<DBTaskItem>& task) {
        auto detail = std::make_shared<VLTaskDetailViewController>();
        detail->setTask(task);
        VLController::sharedInstance().pushViewController(detail);
    };
    // A null screen is ignored; otherwise that screen's own share menu, made over its view on
    // first use, shows the song and answers the given delegate.
    s.showShareMenu = [](const AppServices::Screen& screen, const std::string& md5sum, const std::string& title,
                         const std::string& artist, std::weak_ptr<VLShareMenuDelegate> delegate) {
        if (screen) VLShareMenu::showOver(*screen, md5sum, title, artist, std::move(delegate));
    };
    // The page is returned, not pushed, so the caller chooses how to show it; the title becomes
    // the page's description.
    s.webPage = [](const std::string& url, const std::string& title) -> AppServices::Screen {
        auto page = std::make_shared<ActivityViewController>();
        page->set_url(url);
        page->set_description(title);
        return page;
    };
    // Like webPage, the composer is only built and returned for the caller to show.
    s.shareComposer = [](const std::string& md5sum, const std::string& title,
                         const std::string& artist) -> AppServices::Screen {
        return ShareContentViewController::initWithMD5(md5sum, title, artist);
    };
    return s;
}

ResultScreenServices AreaWiring::resultScreenServices() {
    ResultScreenServices s;
    s.networkType = [] { return HttpUtils::getNetworkType(); };
    // The device identifier is the recorder singleton's uuid, read on each call.
    s.deviceIdentifier = [] { return RecordSingleton::getInstance()->uuid(); };
    return s;
}

HallServices AreaWiring::hallServices() {
    HallServices s;
    // The composer is made with no task item and pushed at once.
    s.openTextTaskComposer = [] {
        VLController::sharedInstance().pushViewController(VLTaskEditTextViewController::initWithTaskItem(nullptr));
    };
    // The hall and discovery both use countAppScreen, so their screens add to one shared count.
    s.appScreenVisible = countAppScreen;
    return s;
}

TaskServices AreaWiring::taskServices() {
    TaskServices s;
    s.clipPlayer = [] { return AQPlayerManager::sharedInstance(); };
    // Does nothing when there is no player instance yet.
    s.pauseMusic = [] {
        if (auto player = VelmoPlayer::shareInstance()) player->pause();
    };
    return s;
}

LibraryServices AreaWiring::libraryServices() {
    using Screen = LibraryServices::Screen;
    LibraryServices s;
    // Each group the device query yields becomes one LocalMediaCollection in the same order, each
    // song keeping its id, title, artist, album and asset address; the stop token is passed to the
    // query so it can see a cancellation.
    s.deviceSongs = [](std::stop_token stop) {
        std::vector<LocalMediaCollection> collections;
        for (const auto& found : platform::DeviceMediaLibrary::shared().songsQuery(stop)) {
            LocalMediaCollection collection;
            for (const auto& song : found)
                collection.push_back({song.persistentID, song.title, song.artist, song.albumTitle, song.assetURL});
            collections.push_back(std::move(collection));
        }
        return collections;
    };
    // Each call makes a fresh recognition engine and sets the delegate before starting, so results
    // have somewhere to go.
    s.recognizeLocalData = [](const std::string& path, std::weak_ptr<RecorderDelegate> delegate) {
        auto engine = VLRecorderManager::create();
        engine->setDelegate(std::move(delegate));
        engine->recognizeLocalData(path);
    };
    s.artistPage = [](const std::string& artist, const std::string& md5sum) -> Screen {
        return ArtistInfoViewController::create(artist, md5sum);
    };
    s.similarSongs = [](const std::string& md5sum) -> Screen { return SimilarSongViewController::create(md5sum); };
    return s;
}

AccountRoutes AreaWiring::accountRoutes() {
    AccountRoutes r;
    // The list is configured (whose tasks, which user, which name) before it is pushed.
    r.openTasks = [](bool isMine, const std::string& uid, const std::string& nickname) {
        auto list = std::make_shared<VLMyTaskViewController>();
        list->setIsMyTask(isMine);
        list->setObjUserID(uid);
        list->setObjUserName(nickname);
        VLController::sharedInstance().pushViewController(list);
    };
    r.openShares = [](const std::string& uid, const std::string& nickname) {
        VLController::sharedInstance().pushViewController(VLMyShareViewController::initWithUserID(uid, nickname));
    };
    r.openFeed = [](const std::shared_ptr<DBFeedItem>& feed) {
        auto page = std::make_shared<FeedCommentViewController>();
        page->setFeed(feed);
        VLController::sharedInstance().pushViewController(page);
    };
    r.openFavorites = [] { FavoriteViewController::goToFavorites(); };
    r.openLocalMusic = [] { LocalListViewController::goToLocalMusic(); };
    r.openDownloads = [] { DownloadViewController::goToDownloads(); };
    r.openSettings = [] { MoreSectionViewController::goToSettings(); };
    // The account area shows news when either a new version or unread news is reported.
    r.hasNews = [] {
        return NewsManager::sharedInstance().hasNewVersion() || NewsManager::sharedInstance().hasUnreadNews();
    };
    return r;
}

DiscoveryServices AreaWiring::discoveryServices() {
    using Screen = DiscoveryServices::Screen;
    DiscoveryServices s;
    s.makeMVList = [](const std::string& name, const std::string& artist) -> Screen {
        auto list = std::make_shared<MVListViewController>();
        list->setName(name);
        list->setArtist(artist);
        return list;
    };
    s.makeFeedbackReply = [](const std::string& ask, const std::string& askTime, const std::string& reply,
                             const std::string& replyTime) -> Screen {
        auto page = std::make_shared<FeedbackReplyViewController>();
        page->ask = ask;
        page->askTime = askTime;
        page->reply = reply;
        page->replyTime = replyTime;
        return page;
    };
    // Discovery opens the song screen from a list, so fromRecorder is set false alongside the list
    // and current track.
    s.makeSongScreen = [](const std::shared_ptr<TrackList>& list, const std::shared_ptr<Track>& track) -> Screen {
        auto screen = std::make_shared<SingleResultViewController>();
        screen->setTrackList(list);
        screen->setCurTrack(track);
        screen->setFromRecorder(false);
        return screen;
    };
    // Absent desc and picUrl become empty strings and absent content becomes a null JSON value;
    // the cover is loaded from picUrl with the named placeholder image, sized to the frame.
    s.makeBannerPage = [](platform::Rect frame, const VLBanner& banner,
                          const std::string& placeholder) -> std::shared_ptr<platform::View> {
        auto page = platform::construct<TopViewCell>(frame);
        page->type = banner.type;
        page->desc = banner.desc.value_or("");
        page->content = banner.content ? nlohmann::json(*banner.content) : nlohmann::json();
        page->picUrl = banner.picUrl.value_or("");
        PixwellImageViewLoader::setImageWithURL(page->cover(), page->picUrl,
                                                platform::Image::named(placeholder, frame.size));
        return page;
    };
    s.appScreenVisible = countAppScreen;
    return s;
}

ShellServices AreaWiring::shellServices() {
    ShellServices s;
    s.checkNews = [](bool force) { NewsManager::sharedInstance().checkNews(force); };
    s.checkVersion = [] { NewsManager::sharedInstance().checkVersion(); };
    s.hasNewVersion = [] { return NewsManager::sharedInstance().hasNewVersion(); };
    s.hasUnreadNews = [] { return NewsManager::sharedInstance().hasUnreadNews(); };
    s.startNoticePoller = [] {
        // The saved user comes back at launch, so rows written from now on
        // carry the account's id; then the poller's timer starts.
        UserManager::currentUser();
        NoticeManager::sharedInstance()->reqFetchNotice();
    };
    // The sync catch-up runs only while someone is signed in.
    s.catchUpWithTheService = [] {
        if (UserManager::currentUser()) VLSyncUtils::catchUp();
        // The liked songs the sign-in asked for and never kept (the program
        // ended first, the network was down) are asked for again.
        if (auto user = UserManager::currentUser()) FavoriteListPull::pullIfEmpty(signedInUserOf(*user));
    };
    s.setRecorderUuid = [](const std::string&) {};
    s.enableStreamDigest = [] {};
    // The shell sees a narrower account than the areas: id, token and social database only.
    s.currentUser = []() -> std::optional<ShellUser> {
        auto user = UserManager::currentUser();
        if (!user) return std::nullopt;
        return ShellUser{user->userID(), user->token(), user->socialDatabase()};
    };
    s.player = [] { return VelmoPlayer::shareInstance(); };
    s.presentSingleWithTrack = [](const auto&, const auto&) {};
    s.presentSingleWithTrackList = [](const auto&, const auto&) {};
    s.presentSingleFromPlayer = [](const auto&) {};
    // The share entry is filled by the menu itself, which keeps a single menu over the root
    // navigation view.
    VLShareMenu::installInto(s);
    return s;
}
