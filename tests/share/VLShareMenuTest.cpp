#include <gtest/gtest.h>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Label.h"
#include "share/ShareSettings.h"
#include "share/VLShareFlow.h"
#include "share/VLShareMenu.h"
#include "kit/ShellServices.h"
#include "shell/AreaWiring.h"
#include "kit/VLController.h"
#include "standin/ShareFeedbackService.h"
#include "standin/WebApiBasics.h"
#include "ShareTestSupport.h"

using namespace sharetest;
using platform::Rect;

namespace {

class VLShareMenuTest : public ScreenTest {
protected:
    // The language is set before construction because the menu picks its targets when it is made,
    // as the first test shows. The menu fills the root view's bounds and is added to it so that
    // driver taps can reach its buttons.
    void makeMenu(const std::string& language = "zh-Hans") {
        setLanguage(language);
        menu = platform::construct<VLShareMenu>(root->view()->bounds(), service);
        root->view()->addSubview(menu);
        delegate = std::make_shared<RecordingShareDelegate>();
        menu->setDelegate(delegate);
    }
    // settle() runs queued work so the shown state is in place before a test taps.
    void showSong() {
        menu->showWithMD5(std::string("md5a"), std::string("Song A"), std::string("Artist A"));
        settle();
    }
    // True when any subview of the popup panel is an Overlay that is showing; the tests read this
    // as a fetch in progress.
    bool overlayShowing() const {
        for (auto& v : menu->popupView()->subviews())
            if (auto o = std::dynamic_pointer_cast<platform::Overlay>(v); o && o->isShowing()) return true;
        return false;
    }
    std::string albumImageAddress(const std::string& md5) const {
        return server->url(std::string(standin::WebApiBasics::kAlbumImagePrefix) + md5 + "_big.png");
    }

    std::shared_ptr<VLShareMenu> menu;
    std::shared_ptr<RecordingShareDelegate> delegate;
};

TEST_F(VLShareMenuTest, TheLanguageChoosesTheTargetsOnce) {
    struct Case {
        const char* language;
        std::vector<int> tags;
    };
    // Expected tags are given in on-screen order. zh-Hans gets six targets, the other two
    // languages four, and kZorvekButtonTag leads in each case.
    const Case cases[] = {
        {"zh-Hans",
         {VLShareMenu::kZorvekButtonTag, VLShareMenu::kWechatButtonTag, VLShareMenu::kWechatTimelineButtonTag,
          VLShareMenu::kQQButtonTag, VLShareMenu::kQQZoneButtonTag, VLShareMenu::kWeiboButtonTag}},
        {"zh-Hant", {VLShareMenu::kZorvekButtonTag, VLShareMenu::kFacebookButtonTag,
                     VLShareMenu::kTwitterButtonTag, VLShareMenu::kInstagramButtonTag}},
        {"en", {VLShareMenu::kZorvekButtonTag, VLShareMenu::kFacebookButtonTag, VLShareMenu::kTwitterButtonTag,
                VLShareMenu::kInstagramButtonTag}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        setLanguage(c.language);
        auto m = platform::construct<VLShareMenu>(Rect(0, 0, 320, 568), service);
        std::vector<int> tags;
        for (auto& b : m->targetButtons()) tags.push_back(b->tag());
        EXPECT_EQ(tags, c.tags);
        // Cell n: column n % 4, row n / 4.
        auto last = m->targetButtons().back();
        int n = static_cast<int>(tags.size()) - 1;
        // For zh-Hans, n = 5 gives column 1 and row 1, so the frame is (99, 120, 46, 46). For en,
        // n = 3 gives column 3 and row 0, so the frame is (251, 20, 46, 46).
        EXPECT_EQ(last->frame(), Rect(23 + 76 * (n % 4), 20 + 100 * (n / 4), 46, 46));
        // A later change of language leaves the made menu alone.
        setLanguage(std::string(c.language) == "zh-Hans" ? "en" : "zh-Hans");
        EXPECT_EQ(m->targetButtons().size(), c.tags.size());
    }
}

TEST_F(VLShareMenuTest, ShowSlidesThePanelFlushWithTheBottomAndHideTakesItBelow) {
    makeMenu();
    // h is the menu's own height, which equals the root view's height because makeMenu built the
    // menu from those bounds.
    double h = menu->frame().height();
    EXPECT_TRUE(menu->isHidden());
    // Before any show, the 232-point panel sits just below the menu at y = h, and the menu itself
    // is hidden.
    EXPECT_EQ(menu->popupView()->frame(), Rect(0, h, 320, 232));
    showSong();
    EXPECT_FALSE(menu->isHidden());
    // Once shown, the panel's top sits at h - 232, so its bottom meets the menu's bottom.
    EXPECT_EQ(menu->popupView()->frame().minY(), h - 232);
    ASSERT_TRUE(driver->tapAt({160, 40}));  // the cover
    // The panel's frame is moved to its hidden place right away, before the slide has played out.
    EXPECT_EQ(menu->popupView()->frame().minY(), h);
    EXPECT_FALSE(menu->isHidden());  // until the slide ends
    settle();
    EXPECT_TRUE(menu->isHidden());
}

TEST_F(VLShareMenuTest, AnAbsentValueKeepsThePreviousSong) {
    makeMenu();
    showSong();
    // nullopt for title and artist keeps the stored values while the md5 is replaced, so a show
    // can change only the song id.
    menu->showWithMD5(std::string("md5b"), std::nullopt, std::nullopt);
    EXPECT_EQ(menu->md5sum(), "md5b");
    EXPECT_EQ(menu->title(), "Song A");
    EXPECT_EQ(menu->artist(), "Artist A");
}

TEST_F(VLShareMenuTest, TheOwnHallGoesToTheDelegateAndLeavesTheMenuShown) {
    makeMenu();
    showSong();
    // kZorvekButtonTag fetches nothing: the tap is passed straight to the delegate, recorded as
    // zorvek, and the menu is not hidden.
    ASSERT_TRUE(driver->tapTag(VLShareMenu::kZorvekButtonTag));
    settle();
    EXPECT_EQ(delegate->heard, std::vector<std::string>{"zorvek"});
    EXPECT_FALSE(menu->isHidden());
    // Without a delegate nothing happens.
    menu->setDelegate({});
    ASSERT_TRUE(driver->tapTag(VLShareMenu::kZorvekButtonTag));
    settle();
    // heard still holds only the single entry from the first tap.
    EXPECT_EQ(delegate->heard.size(), 1u);
}

TEST_F(VLShareMenuTest, MusicFirstTargetsCarryThePlayableAddressInTheirUnit) {
    struct Case {
        int tag;
        int type;
        ShareUnit::Kind kind;
    };
    // Each of these three tags makes a share whose single unit carries the playable mp3 address.
    // The kQZone unit puts it in playUrl with trailingOption 1, and the two WeChat kinds put it in
    // musicFileUrl with an empty extInfo.
    const Case cases[] = {
        {VLShareMenu::kWechatButtonTag, ShareType::kWeChatSession, ShareUnit::Kind::WeChatSession},
        {VLShareMenu::kWechatTimelineButtonTag, ShareType::kWeChatTimeline, ShareUnit::Kind::WeChatTimeline},
        {VLShareMenu::kQQZoneButtonTag, ShareType::kQZone, ShareUnit::Kind::QZone},
    };
    makeMenu();
    showSong();
    // The expected playable address is the feedback service's prefix plus md5a.mp3, as a full URL.
    std::string playable = server->url(std::string(standin::ShareFeedbackService::kPlayablePrefix) + "md5a.mp3");
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        ASSERT_TRUE(driver->tapTag(c.tag));
        // The overlay goes up at the tap, before the fetches answer, and is gone after settle once
        // the share has been handed over.
        EXPECT_TRUE(overlayShowing());
        // n counts the shares made so far, so each case waits for exactly one more.
        ASSERT_TRUE(waitForShares(++n));
        const auto& s = service->shares.back();
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.content.text, "Artist A");
        EXPECT_EQ(s.content.title, "Song A");
        EXPECT_EQ(s.content.defaultText, "");
        EXPECT_EQ(s.content.description, "");
        EXPECT_EQ(s.content.mediaType, 3);
        // content.url is the song's page from VLShareFlow::pageAddress, not the playable address
        // that the unit carries.
        EXPECT_EQ(s.content.url, VLShareFlow::pageAddress("md5a"));
        EXPECT_EQ(s.content.image.kind, ShareImage::Kind::Address);
        EXPECT_EQ(s.content.image.url, albumImageAddress("md5a"));
        ASSERT_EQ(s.content.units.size(), 1u);
        const auto& unit = s.content.units[0];
        EXPECT_EQ(unit.kind, c.kind);
        if (c.kind == ShareUnit::Kind::QZone) {
            EXPECT_EQ(unit.playUrl, playable);
            EXPECT_EQ(unit.trailingOption, 1);
            EXPECT_FALSE(unit.musicFileUrl);
        } else {
            EXPECT_EQ(unit.musicFileUrl, playable);
            EXPECT_EQ(unit.extInfo, std::string());
            EXPECT_FALSE(unit.playUrl);
        }
        // These targets share the same options: view style 2, automatic authorisation, callbacks
        // allowed, the powered-by mark hidden and no follow accounts. The kWeiboButtonTag share
        // below differs on these.
        EXPECT_EQ(s.options.viewStyle, 2);
        EXPECT_TRUE(s.options.autoAuth);
        EXPECT_TRUE(s.options.allowCallback);
        EXPECT_TRUE(s.options.poweredByHidden);
        EXPECT_TRUE(s.options.followAccounts.empty());
        EXPECT_TRUE(s.statusBarTips);
        settle();
        EXPECT_FALSE(overlayShowing());
    }
    // There is one share-address request per tap, three in all; the first is checked for the
    // song's md5.
    auto asked = server->requestsTo(standin::ShareFeedbackService::kShareUrlPath);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].queryValue("md5"), "md5a");
}

// In the en set these three tags fetch the album image address but no share address, and their
// shares carry no units.
TEST_F(VLShareMenuTest, AlbumOnlyTargetsFetchOnlyTheAlbumAndCarryNoUnit) {
    const int tags[] = {VLShareMenu::kFacebookButtonTag, VLShareMenu::kTwitterButtonTag,
                        VLShareMenu::kInstagramButtonTag};
    const int types[] = {ShareType::kFacebook, ShareType::kTwitter, ShareType::kInstagram};
    makeMenu("en");
    showSong();
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(driver->tapTag(tags[i]));
        ASSERT_TRUE(waitForShares(i + 1));
        EXPECT_EQ(service->shares.back().type, types[i]);
        EXPECT_TRUE(service->shares.back().content.units.empty());
        EXPECT_EQ(service->shares.back().content.image.url, albumImageAddress("md5a"));
        settle();
    }
    EXPECT_EQ(server->requestCount(standin::ShareFeedbackService::kShareUrlPath), 0u);
    auto album = server->requestsTo(standin::WebApiBasics::kAlbumPath);
    ASSERT_EQ(album.size(), 3u);
    // The album request asks for the big size, which matches the _big.png address expected.
    EXPECT_EQ(album[0].queryValue("size"), "big");
}

// In the zh-Hans set, kQQButtonTag behaves like the album-only targets: its share has no unit and
// no share-address request is made.
TEST_F(VLShareMenuTest, QQIsAlbumOnlyInTheChineseSet) {
    makeMenu();
    showSong();
    ASSERT_TRUE(driver->tapTag(VLShareMenu::kQQButtonTag));
    ASSERT_TRUE(waitForShares(1));
    EXPECT_EQ(service->shares[0].type, ShareType::kQQ);
    EXPECT_TRUE(service->shares[0].content.units.empty());
    EXPECT_EQ(server->requestCount(standin::ShareFeedbackService::kShareUrlPath), 0u);
}

TEST_F(VLShareMenuTest, TheServiceStatesReachTheMenuAndItsDelegate) {
    makeMenu("en");
    showSong();
    ASSERT_TRUE(driver->tapTag(VLShareMenu::kFacebookButtonTag));
    ASSERT_TRUE(waitForShares(1));
    // result is the callback the menu gave the service with this share; calling it by hand plays
    // the service reporting each state.
    auto result = service->shares[0].result;
    // kBegan hides the menu but is not passed to the delegate.
    result(ShareState::kBegan, std::nullopt);
    EXPECT_FALSE(menu->isHidden());  // the hide is queued on the main queue
    settle();
    EXPECT_TRUE(menu->isHidden());
    result(ShareState::kSuccess, std::nullopt);
    result(ShareState::kFail, platform::Error{"x", 1, "no"});
    result(ShareState::kCancel, std::nullopt);
    // 7 is no known state and adds nothing, so the delegate heard exactly three outcomes, with
    // kFail recorded as error.
    result(7, std::nullopt);
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"success", "error", "cancel"}));
    // Without a delegate every outcome is dropped.
    menu->setDelegate({});
    result(ShareState::kSuccess, std::nullopt);
    EXPECT_EQ(delegate->heard.size(), 3u);
}

TEST_F(VLShareMenuTest, AnEmptyAlbumAddressTakesTheResourceImageOnEveryNetwork) {
    // An empty album answer is not used as an address. Every network then carries the JPEG
    // resource kDefaultAlbumImage at quality 1.0.
    server->setAnswer(standin::WebApiBasics::kAlbumPath, standin::Answer::text(""));
    makeMenu();
    showSong();
    const int tags[] = {VLShareMenu::kWechatButtonTag, VLShareMenu::kQQButtonTag, VLShareMenu::kWeiboButtonTag};
    size_t n = 0;
    for (int tag : tags) {
        SCOPED_TRACE(tag);
        ASSERT_TRUE(driver->tapTag(tag));
        ASSERT_TRUE(waitForShares(++n));
        const auto& image = service->shares.back().content.image;
        EXPECT_EQ(image.kind, ShareImage::Kind::Jpeg);
        EXPECT_EQ(image.resourceName, VLShareFlow::kDefaultAlbumImage);
        EXPECT_EQ(image.quality, 1.0);
        settle();
    }
}

TEST_F(VLShareMenuTest, AnAlbumAnswerThatIsNoWebAddressIsNotHandedOn) {
    // An answer that is not a web address is treated like an empty one, so the share gets the
    // resource image instead of an address.
    server->setAnswer(standin::WebApiBasics::kAlbumPath, standin::Answer::text("file:///etc/passwd"));
    makeMenu("en");
    showSong();
    ASSERT_TRUE(driver->tapTag(VLShareMenu::kTwitterButtonTag));
    ASSERT_TRUE(waitForShares(1));
    EXPECT_EQ(service->shares[0].content.image.kind, ShareImage::Kind::Jpeg);
    EXPECT_EQ(service->shares[0].content.image.resourceName, VLShareFlow::kDefaultAlbumImage);
}

// Unlike the other targets, kWeiboButtonTag downloads the album image and sends its bytes. Its
// text is a fixed lead-in with the artist and title between # marks, followed by the page address.
// It uses view style 1 and adds two follow accounts taken from ShareSettings.
TEST_F(VLShareMenuTest, WeiboSendsTheImageAsDataWithTheSongTextAndFollowAccounts) {
    makeMenu();
    showSong();
    ASSERT_TRUE(driver->tapTag(VLShareMenu::kWeiboButtonTag));
    ASSERT_TRUE(waitForShares(1));
    const auto& s = service->shares[0];
    EXPECT_EQ(s.type, ShareType::kSinaWeibo);
    std::string page = VLShareFlow::pageAddress("md5a");
    EXPECT_EQ(s.content.text, "秒搜好音乐，更多好歌分享。 @薇莫拉，用音乐找知己的新潮空间！分享来自#Artist A#的#Song A#。 " + page);
    EXPECT_EQ(s.content.url, page);
    EXPECT_EQ(s.content.mediaType, 3);
    EXPECT_TRUE(s.content.units.empty());
    EXPECT_EQ(s.content.image.kind, ShareImage::Kind::Jpeg);
    EXPECT_TRUE(s.content.image.resourceName.empty());  // the fetched album image
    ASSERT_TRUE(s.content.image.image);
    EXPECT_EQ(s.options.viewStyle, 1);
    ASSERT_EQ(s.options.followAccounts.size(), 2u);
    EXPECT_EQ(s.options.followAccounts.at(ShareType::kSinaWeibo).fieldType, 1);
    EXPECT_EQ(s.options.followAccounts.at(ShareType::kSinaWeibo).value, ShareSettings::sinaWeiboShareAccount());
    EXPECT_EQ(s.options.followAccounts.at(ShareType::kTencentWeibo).value,
              ShareSettings::tencentWeiboShareAccount());
    settle();
    EXPECT_FALSE(overlayShowing());
}

// The image download fails in three ways here: a server error, an empty PNG body, and an HTML body
// labelled image/png. Each falls back to kDefaultAlbumImage.
TEST_F(VLShareMenuTest, WeiboTakesTheResourceImageWhenTheAlbumImageCannotBeLoaded) {
    server->fail("no/such/image.png", standin::Failure::ServerError);
    server->setAnswer("empty.png", standin::Answer::text("", "image/png"));
    server->setAnswer("page.png", standin::Answer::text("<html>gateway says hello</html>", "image/png"));
    size_t shares = 0;
    makeMenu();
    showSong();
    for (const char* picture : {"no/such/image.png", "empty.png", "page.png"}) {
        SCOPED_TRACE(picture);
        // The album answer is pointed at each picture in turn, so the same menu retries with a new
        // address.
        server->setAnswer(standin::WebApiBasics::kAlbumPath, standin::Answer::text(server->url(picture)));
        ASSERT_TRUE(driver->tapTag(VLShareMenu::kWeiboButtonTag));
        ASSERT_TRUE(waitForShares(++shares));
        const auto& image = service->shares.back().content.image;
        EXPECT_EQ(image.resourceName, VLShareFlow::kDefaultAlbumImage);
    }
}

TEST_F(VLShareMenuTest, AFailedPreFetchReportsAnErrorAndSharesNothing) {
    struct Case {
        const char* language;
        int tag;
        const char* failingPath;
    };
    // Each case drops the one request its tag waits on: the share address for kWechatButtonTag and
    // the album address for the others. The delegate hears error, the overlay goes away, the menu
    // stays shown and no share reaches the service.
    const Case cases[] = {
        {"zh-Hans", VLShareMenu::kWechatButtonTag, standin::ShareFeedbackService::kShareUrlPath},
        {"zh-Hans", VLShareMenu::kQQZoneButtonTag, standin::WebApiBasics::kAlbumPath},
        {"zh-Hans", VLShareMenu::kWeiboButtonTag, standin::WebApiBasics::kAlbumPath},
        {"en", VLShareMenu::kInstagramButtonTag, standin::WebApiBasics::kAlbumPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // Drop makes the request fail at the server, and it is set before makeMenu so that the
        // first tap's fetch fails.
        server->fail(c.failingPath, standin::Failure::Drop);
        makeMenu(c.language);
        showSong();
        ASSERT_TRUE(driver->tapTag(c.tag));
        ASSERT_TRUE(pumpUntil([&] { return !delegate->heard.empty(); }));
        EXPECT_EQ(delegate->heard, std::vector<std::string>{"error"});
        settle();
        EXPECT_FALSE(overlayShowing());
        EXPECT_FALSE(menu->isHidden());  // the owner's message shows over it
        EXPECT_TRUE(service->shares.empty());
        // Clearing the failure and removing the menu leave the next case a working path and a menu
        // of its own.
        server->clearFailure(c.failingPath);
        menu->removeFromSuperview();
    }
}

TEST_F(VLShareMenuTest, TappingTheCoverDuringThePreFetchStillShares) {
    makeMenu("en");
    showSong();
    // hold keeps the album request unanswered, so the cover tap lands while the fetch is still
    // pending.
    server->hold(standin::WebApiBasics::kAlbumPath);
    ASSERT_TRUE(driver->tapTag(VLShareMenu::kFacebookButtonTag));
    ASSERT_TRUE(server->waitUntilHeld(standin::WebApiBasics::kAlbumPath));
    ASSERT_TRUE(driver->tapAt({160, 40}));
    settle();
    // The menu hides, yet the share still goes out once the album answer is released, and its
    // result still reaches the delegate.
    EXPECT_TRUE(menu->isHidden());
    server->release(standin::WebApiBasics::kAlbumPath);
    ASSERT_TRUE(waitForShares(1));
    service->shares[0].result(ShareState::kSuccess, std::nullopt);
    EXPECT_EQ(delegate->heard, std::vector<std::string>{"success"});
}

// A share takes its song at the tap: the menu showing another song before
// the pre-fetch answers changes nothing in what goes out.
TEST_F(VLShareMenuTest, AShareCarriesTheSongOfItsTapWhenTheMenuMovedOn) {
    struct Case {
        const char* language;
        int tag;
        const char* heldPath;
    };
    const Case cases[] = {
        {"zh-Hans", VLShareMenu::kWechatButtonTag, standin::ShareFeedbackService::kShareUrlPath},
        {"en", VLShareMenu::kFacebookButtonTag, standin::WebApiBasics::kAlbumPath},
        {"zh-Hans", VLShareMenu::kWeiboButtonTag, standin::WebApiBasics::kAlbumPath},
    };
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // Each case starts with a fresh menu; the previous one is taken off the root so that taps
        // reach the new one.
        if (menu) menu->removeFromSuperview();
        makeMenu(c.language);
        showSong();
        // clearLog makes requestsTo below see only this case's requests.
        server->clearLog();
        server->hold(c.heldPath);
        ASSERT_TRUE(driver->tapTag(c.tag));
        ASSERT_TRUE(server->waitUntilHeld(c.heldPath));
        // The menu switches to md5b while the fetch is held, yet the share still carries md5a's
        // title, page, text and image.
        menu->showWithMD5(std::string("md5b"), std::string("Song B"), std::string("Artist B"));
        server->release(c.heldPath);
        ASSERT_TRUE(waitForShares(++n));
        const auto& content = service->shares.back().content;
        EXPECT_EQ(content.title, "Song A");
        EXPECT_EQ(content.url, VLShareFlow::pageAddress("md5a"));
        if (c.tag == VLShareMenu::kWeiboButtonTag) {
            EXPECT_NE(content.text.find("#Artist A#的#Song A#"), std::string::npos) << content.text;
        } else {
            EXPECT_EQ(content.text, "Artist A");
            EXPECT_EQ(content.image.url, albumImageAddress("md5a"));
        }
        // Every album request of the case asked for md5a, so the song was taken at the tap and not
        // read again after the switch.
        for (const auto& request : server->requestsTo(standin::WebApiBasics::kAlbumPath))
            EXPECT_EQ(request.queryValue("md5"), "md5a");
        settle();
    }
}

// A sharing service may keep its result callbacks: they must not keep the
// menu alive.
TEST_F(VLShareMenuTest, AKeptResultCallbackDoesNotKeepTheMenu) {
    makeMenu("en");
    showSong();
    ASSERT_TRUE(driver->tapTag(VLShareMenu::kFacebookButtonTag));
    ASSERT_TRUE(waitForShares(1));
    settle();
    // Only a weak reference is kept, so its expiry shows that nothing else still owns the menu,
    // including the service's stored callback.
    std::weak_ptr<VLShareMenu> weak = menu;
    menu->removeFromSuperview();
    menu.reset();
    settle();
    EXPECT_TRUE(weak.expired());
    // Calling the kept callback after the menu is gone must do nothing: neither kBegan nor
    // kSuccess reaches the delegate.
    service->shares[0].result(ShareState::kBegan, std::nullopt);
    service->shares[0].result(ShareState::kSuccess, std::nullopt);
    settle();
    EXPECT_TRUE(delegate->heard.empty()) << "a share whose menu is gone reports to nobody";
}

// The hall's share menu through the shell's seam.
class HallOwner : public platform::ViewController, public RecordingShareDelegate {};

// showShareMenu places the menu on the view of the root navigation controller set on VLController
// here, and makes the passed controller its delegate. HallOwner is both a view controller and a
// recording delegate so that it can serve as both.
TEST_F(VLShareMenuTest, TheShellSeamShowsOneMenuOverTheRootAndMakesTheHallItsDelegate) {
    setLanguage("zh-Hans");
    auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    window->setRootViewController(nav);
    VLController::sharedInstance().setRootNavigationController(nav);
    auto services = AreaWiring::shellServices();
    auto hall = std::make_shared<HallOwner>();
    services.showShareMenu("md5h", "Hall Song", "Hall Artist",
                           std::static_pointer_cast<platform::ViewController>(hall));
    settle();
    // The menu is found three superviews above its kZorvekButtonTag button; if the nesting
    // differs, the cast yields null and the assert stops the test.
    auto shown = std::dynamic_pointer_cast<VLShareMenu>(driver->findByTag(VLShareMenu::kZorvekButtonTag)
                                                            ->superview()->superview()->superview());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->superview(), nav->view());
    EXPECT_EQ(shown->title(), "Hall Song");
    ASSERT_TRUE(driver->tapTag(VLShareMenu::kZorvekButtonTag));
    EXPECT_EQ(hall->heard, std::vector<std::string>{"zorvek"});
    // A second show reuses the menu.
    services.showShareMenu("md5i", "Other", "Other Artist", std::static_pointer_cast<platform::ViewController>(hall));
    size_t menus = 0;
    // Counting VLShareMenu subviews of the root view shows that the second show added no other
    // menu.
    for (auto& v : nav->view()->subviews()) menus += std::dynamic_pointer_cast<VLShareMenu>(v) ? 1 : 0;
    EXPECT_EQ(menus, 1u);
    EXPECT_EQ(shown->md5sum(), "md5i");
    // The root is cleared so that later tests do not see this navigation controller.
    VLController::sharedInstance().setRootNavigationController(nullptr);
}

}  // namespace
