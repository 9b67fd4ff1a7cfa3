#include "discovery/DiscoveryServices.h"

#include "hall/ShareContentViewController.h"
#include "library/MVListViewController.h"
#include "library/VelmoDownloadManager.h"
#include "platform/ui/NavigationController.h"
#include "player/VelmoPlayer.h"
#include "screens/home/ResultScreenServices.h"
#include "screens/home/SingleResultViewController.h"
#include "settings/ActivityViewController.h"
#include "settings/FeedbackReplyViewController.h"
#include "share/VLShareMenu.h"

DiscoveryServices DiscoveryServices::defaults() {
    DiscoveryServices s;
    // Read at call time, so whatever wires the result screens' seams wires these too.
    s.currentUser = [] { return ResultScreenServices::shared().currentUser(); };
    s.goToLogin = [](const std::shared_ptr<platform::ViewController>& from) {
        ResultScreenServices::shared().goToLogin(from);
    };
    s.downloads = [] { return ResultScreenServices::shared().downloads(); };
    s.addUserStatistic = [](const std::string& code, const std::string& md5sum) {
        ResultScreenServices::shared().addUserStatistic(code, md5sum);
    };
    s.openURL = [](const std::string& url) { ResultScreenServices::shared().openURL(url); };
    s.enableDownload = [] { return ResultScreenServices::shared().enableDownload(); };
    s.player = [] { return ResultScreenServices::shared().player(); };
    s.makeWebPage = [](const std::string& url, const std::string& title) {
        auto page = std::make_shared<ActivityViewController>();
        page->set_url(url);
        page->set_description(title);
        return std::static_pointer_cast<platform::ViewController>(page);
    };
    s.makeMVList = [](const std::string& name, const std::string& artist) {
        auto list = std::make_shared<MVListViewController>();
        list->setName(name);
        list->setArtist(artist);
        return std::static_pointer_cast<platform::ViewController>(list);
    };
    s.makeShareComposer = [](const std::string& md5sum, const std::string& title, const std::string& artist) {
        return std::static_pointer_cast<platform::ViewController>(
            ShareContentViewController::initWithMD5(md5sum, title, artist));
    };
    s.makeFeedbackReply = [](const std::string& ask, const std::string& askTime, const std::string& reply,
                             const std::string& replyTime) {
        auto page = std::make_shared<FeedbackReplyViewController>();
        page->ask = ask;
        page->askTime = askTime;
        page->reply = reply;
        page->replyTime = replyTime;
        return std::static_pointer_cast<platform::ViewController>(page);
    };
    s.makeSongScreen = [](const std::shared_ptr<TrackList>& list, const std::shared_ptr<Track>& track) {
        auto screen = std::make_shared<SingleResultViewController>();
        screen->setTrackList(list);
        screen->setCurTrack(track);
        screen->setFromRecorder(false);
        return std::static_pointer_cast<platform::ViewController>(screen);
    };
    s.showShareMenu = [](const std::shared_ptr<platform::ViewController>& screen, const std::string& md5sum,
                         const std::string& title, const std::string& artist,
                         std::weak_ptr<DiscoveryShareListener> listener) {
        if (screen) VLShareMenu::showOver(*screen, md5sum, title, artist, std::move(listener));
    };
    return s;
}

DiscoveryServices& DiscoveryServices::shared() {
    static DiscoveryServices services = defaults();
    return services;
}
