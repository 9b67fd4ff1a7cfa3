// Walks every screen one tap away from each of the five tabs, signed out and
// signed in, while the stand-in damages every answer of every path
// (HostileAnswers). The program must not crash or hang, must show no text
// that is not UTF-8, and must keep what it had stored.
//
// CI runs a few fixed seeds; scripts/hostile-walk runs many random ones
// (ZORVEK_HOSTILE_SEEDS="s1 s2 ..." chooses them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <typeinfo>
#include <sstream>
#include <string>
#include <vector>

#include "services/UserManager.h"
#include "config/VLConfig.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/FakeStreamingPlayer.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf8.h"
#include "platform/services/AnalyticsService.h"
#include "platform/services/LocalNotifications.h"
#include "platform/services/RemoteControlCenter.h"
#include "platform/services/SharingService.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"
#include "player/VelmoPlayer.h"
#include "recognition/RecordSingleton.h"
#include "recognition/VLAutoRecognizer.h"
#include "recognition/VLRecorderManager.h"
#include "screens/home/ResultScreenServices.h"
#include "screens/home/SingleResultViewController.h"
#include "screens/home/VLMainViewController.h"
#include "account/FansListViewController.h"
#include "account/FocusViewController.h"
#include "account/VLUserZoneViewController.h"
#include "account/LetterDetailViewController.h"
#include "account/VLMsgCenterViewController.h"
#include "hall/FeedCommentViewController.h"
#include "records/JsonUtils.h"
#include "screens/home/TextSearchViewController.h"
#include "storage/VLSyncUtils.h"
#include "tasks/VLTaskDetailViewController.h"
#include "discovery/VLNewsViewController.h"
#include "discovery/VLRankTag.h"
#include "discovery/VLRanking2ViewController.h"
#include "discovery/VLRankingViewController.h"
#include "kit/VLController.h"
#include "library/MVListViewController.h"
#include "player/Track.h"
#include "tasks/VLTaskEditTextViewController.h"
#include "shell/WexTabBarController.h"
#include "shell/ZorvekAppDelegate.h"
#include "standin/AccountService.h"
#include "standin/DemoWebPages.h"
#include "standin/DiscoveryService.h"
#include "standin/HallService.h"
#include "standin/HistorySyncService.h"
#include "standin/HostileAnswers.h"
#include "standin/HostilePages.h"
#include "standin/LibraryService.h"
#include "standin/SocialGraphService.h"
#include "standin/TaskService.h"
#include "standin/WebPageService.h"
#include "standin/MusicService.h"
#include "standin/StandinServer.h"
#include "common/DictionaryAccessors.h"
#include "storage/DBHistory2Item.h"
#include "storage/VelmoDatabase.h"
#include "support/AppTest.h"
#include "support/EmailSignIn.h"
#include "support/app/ProgramHost.h"

namespace {

// How many screens one tap from each tab's first screen are visited.
constexpr int kTapsPerTab = 8;
constexpr const char* kStoredPaths[] = {"kept-1.spx", "kept-2.spx", "kept-3.spx"};
constexpr const char* kStoredDefault = "hostile.walk.kept";
// Tabs the visits start from. Not the home tab: tapping it again while it
// is shown starts a listening, which hides the tab bar.
constexpr std::size_t kChartTab = 1;
constexpr std::size_t kPersonalTab = 4;
// Screens draw their title bars (status bar and title) above this line.
constexpr double kTitleBarBottom = 64;

// The longest the main thread may work in one go on what it was sent, in
// its own CPU time: above the ~50 ms aim (a loaded test machine), far below
// a freeze; sanitizers slow everything down several times.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZORVEK_WALK_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ZORVEK_WALK_SANITIZED)
constexpr double kLongestStepSeconds = 1.0;
#else
constexpr double kLongestStepSeconds = 0.25;
#endif

std::vector<std::uint64_t> seedsToWalk() {
    std::vector<std::uint64_t> seeds;
    if (const char* chosen = std::getenv("ZORVEK_HOSTILE_SEEDS")) {
        std::istringstream in(chosen);
        for (std::uint64_t seed; in >> seed;) seeds.push_back(seed);
    }
    if (seeds.empty()) seeds = {11, 23, 37};
    return seeds;
}

class HostileWalkTest : public testsupport::AppTest,
                        public ::testing::WithParamInterface<std::uint64_t>,
                        protected testsupport::ProgramHost {
protected:
    void SetUp() override {
        AppTest::SetUp();
        auto& settings = platform::Settings::shared();
        ASSERT_TRUE(testsupport::pointProgramAt(server, dataRoot));
        settings.set("service.store_search", server.url("store/search"));
        settings.set("service.store_affiliate", server.url("store/affiliate"));

        testsupport::resetProgramServices();
        UserManager::closeForRelaunch();

        // What the user had before the walk: history rows and a preference.
        for (const char* path : kStoredPaths)
            ASSERT_TRUE(VelmoDatabase::addToHistory(DBHistory2Item::kManualTable, path,
                                                    std::string(R"([{"title":"Kept","md5sum":"k1"}])")));
        platform::UserDefaults::standard().setObject(kStoredDefault, "still here");
        ASSERT_TRUE(platform::UserDefaults::standard().synchronize());

        startPlayer();
    }

    void TearDown() override {
        server.setAnswerMutator(nullptr);
        closeProgram();
        UserManager::closeForRelaunch();
        AppTest::TearDown();
    }

    void signIn() {
        server.account().addUser("walker@example.com", "secret1", "100", "tok-walk",
                                 {{"nickname", "Walker"}, {"sex", 1}, {"photourl", server.webPages().pageUrl("cover.png")}});
        ASSERT_TRUE(testsupport::signInWithEmail("walker@example.com", "secret1", [this](const std::function<bool()>& pred) { return pumpUntil(pred); }));
    }

    // The program's own wiring, as main() does it, then every answer damaged.
    void launchHostile(standin::HostileAnswers::Scope scope = standin::HostileAnswers::Scope::Everything) {
        auto services = programServices();
        hostile = std::make_shared<standin::HostileAnswers>(GetParam(), scope);
        server.setAnswerMutator([h = hostile](const standin::LoggedRequest& request, standin::Answer answer) {
            return h->mutate(request, std::move(answer));
        });
        delegate = std::make_unique<ZorvekAppDelegate>(services);
        delegate->didFinishLaunchingWithOptions();
        driver = std::make_unique<platform::TestDriver>(delegate->window());
        home = std::dynamic_pointer_cast<VLMainViewController>(
            delegate->viewController()->viewControllers().at(WexTabBarController::kHomeIndex));
        settle();
    }

    // Lets damaged answers arrive and the screens react, on the manual clock.
    void settle(double seconds = 1) {
        for (int i = 0; i < 4; ++i) {
            advance(seconds / 4);
            pumpUntil([] { return false; }, 0.03);
        }
    }

    bool isInTabBar(const platform::View& view) const {
        auto bar = delegate->viewController()->tabBar();
        for (const platform::View* v = &view; v; v = v->superview().get())
            if (v == bar.get()) return true;
        return false;
    }

    std::vector<std::shared_ptr<platform::View>> tappables() const {
        auto all = driver->findAll([&](const platform::View& v) {
            bool kind = dynamic_cast<const platform::Button*>(&v) || dynamic_cast<const platform::TableViewCell*>(&v);
            return kind && !isInTabBar(v);
        });
        std::vector<std::shared_ptr<platform::View>> reachable;
        for (const auto& view : all)
            if (driver->whyNotTappable(view).empty()) reachable.push_back(view);
        return reachable;
    }

    // Answers any alert the damaged answers raised, with its first button.
    void closeAlerts() {
        for (int i = 0; i < 5; ++i) {
            auto alert = driver->findByClass<platform::AlertView>();
            if (!alert || alert->numberOfButtons() == 0) return;
            alert->dismissWithClickedButtonIndex(0, false);
            settle(0.5);
        }
    }

    // Back to the first screen of the tab: modals dismissed, stacks popped.
    void backToTab(std::size_t index) {
        closeAlerts();
        auto shell = delegate->viewController();
        // Screens are presented over the window's root (the navigation
        // controller holding the shell), not over the shell itself.
        auto root = delegate->window()->rootViewController();
        for (int i = 0; i < 6; ++i) {
            auto top = root;
            while (top->presentedViewController()) top = top->presentedViewController();
            if (top == root) break;
            if (auto presenting = top->presentingViewController()) presenting->dismissViewController(false);
            settle(0.5);
        }
        for (const auto& screen : shell->viewControllers())
            if (auto nav = std::dynamic_pointer_cast<platform::NavigationController>(screen))
                nav->popToRootViewController(false);
        if (auto root = VLController::sharedInstance().rootNavigationController())
            root->popToRootViewController(false);
        auto tapped = driver->tapTag(WexTabBarController::kItemTagBase + int(index));
        if (std::getenv("ZORVEK_HOSTILE_DEBUG") && !tapped.error.empty())
            std::cout << "tab " << index << " could not be tapped: " << tapped.error << std::endl;
        settle();
    }

    // The screen in front: the last presented one, down through navigation
    // stacks and the tab shell to what is shown.
    std::shared_ptr<platform::ViewController> frontController() const {
        std::shared_ptr<platform::ViewController> top = delegate->window()->rootViewController();
        for (int guard = 0; top && guard < 20; ++guard) {
            if (auto presented = top->presentedViewController()) {
                top = presented;
            } else if (auto nav = std::dynamic_pointer_cast<platform::NavigationController>(top);
                       nav && nav->topViewController()) {
                top = nav->topViewController();
            } else if (auto shell = std::dynamic_pointer_cast<WexTabBarController>(top)) {
                top = shell->viewControllers().at(shell->selectedIndex());
            } else {
                break;
            }
        }
        return top;
    }

    std::string frontScreen() const {
        auto top = frontController();
        return top ? typeid(*top).name() : "none";
    }

    // Every text on screen is UTF-8 (damaged bytes are mended or refused).
    void expectReadableTexts(const std::string& where) {
        for (const auto& view : driver->findAll([](const platform::View& v) {
                 auto* label = dynamic_cast<const platform::Label*>(&v);
                 return label && !platform::isValidUtf8(label->text());
             }))
            ADD_FAILURE() << where << ": a label shows bytes that are not UTF-8: "
                          << std::dynamic_pointer_cast<platform::Label>(view)->text().substr(0, 40);
    }

    // Why the screen in front shows a person nothing, or "" when it shows
    // something: words (its content, an empty-state text, an error or a
    // field's prompt) or a page, and no spinner still turning. Bars (the tabs, a screen's title
    // bar) do not count; neither does a screen covered by a presented one.
    std::string whyNothingShown() const {
        auto front = frontController();
        auto rootView = delegate->window()->rootViewController()->view();
        bool presented = front && front->presentingViewController();
        auto bar = delegate->viewController()->tabBar();
        auto counts = [&](const platform::View& view) {
            if (presented && view.isDescendantOfOrSelf(*rootView)) return false;
            if (view.convertRectTo(view.bounds(), nullptr).maxY() <= kTitleBarBottom) return false;
            for (const platform::View* v = &view; v; v = v->superview().get())
                if (v == bar.get() || dynamic_cast<const platform::NavigationBar*>(v)) return false;
            return true;
        };
        auto spinners = driver->findAll([&](const platform::View& v) {
            auto* spinner = dynamic_cast<const platform::ActivityIndicator*>(&v);
            return spinner && spinner->isAnimating() && counts(v);
        });
        if (!spinners.empty()) return "a spinner still turns";
        auto shown = driver->findAll([&](const platform::View& v) {
            std::string words;
            if (auto* label = dynamic_cast<const platform::Label*>(&v)) words = label->text();
            else if (auto* text = dynamic_cast<const platform::TextView*>(&v)) words = text->text();
            else if (auto* field = dynamic_cast<const platform::TextField*>(&v)) words = field->accessibilityText();
            else if (!dynamic_cast<const platform::WebView*>(&v)) return false;
            else words = "page";
            bool blank = words.find_first_not_of(" \t\r\n") == std::string::npos;
            return !blank && counts(v);
        });
        return shown.empty() ? "the screen is blank" : "";
    }

    // Once the answers are in, the screen in front shows something.
    void expectSomethingShown(const std::string& where) {
        std::string why;
        for (int round = 0; round < 20; ++round) {
            why = whyNothingShown();
            if (why.empty()) return;
            settle(0.5);
        }
        ADD_FAILURE() << where << ", " << frontScreen() << ": " << why;
    }

    void walkEveryTab() {
        for (std::size_t tab = 0; tab < 5; ++tab) {
            backToTab(tab);
            expectReadableTexts("tab " + std::to_string(tab));
            expectSomethingShown("tab " + std::to_string(tab));
            visited.insert(frontScreen());
            std::size_t count = tappables().size();
            for (int i = 0; i < kTapsPerTab && std::size_t(i) < count; ++i) {
                auto candidates = tappables();
                if (candidates.empty()) break;
                auto target = candidates[std::size_t(i) * candidates.size() / kTapsPerTab % candidates.size()];
                platform::RunLoop::main().resetLongestStep();
                const double started = threadCpuSeconds();
                auto tapped = driver->tap(target);
                const double tapSeconds = threadCpuSeconds() - started;
                if (std::getenv("ZORVEK_HOSTILE_DEBUG"))
                    std::cout << "tab " << tab << " of " << count << " tap " << typeid(*target).name() << " '"
                              << target->accessibilityText() << "' " << tapped.error << std::endl;
                settle();
                pumpUntil([] { return false; }, 0.1);
                settle();
                expectReadableTexts("tab " + std::to_string(tab) + " tap " + std::to_string(i));
                expectSomethingShown("tab " + std::to_string(tab) + " tap " + std::to_string(i));
                expectResponsive("tab " + std::to_string(tab) + " tap " + std::to_string(i), tapSeconds);
                visited.insert(frontScreen());
                if (std::getenv("ZORVEK_HOSTILE_DEBUG")) std::cout << "  -> " << frontScreen() << std::endl;
                backToTab(tab);
            }
        }
    }

    // The main thread never stood still for long on what it was sent: its
    // longest task or timer since the last look, and the tap itself.
    void expectResponsive(const std::string& where, double tapSeconds = 0) {
        auto& loop = platform::RunLoop::main();
        const double longest = std::max(platform::toSeconds(loop.longestStep()), tapSeconds);
        if (std::getenv("ZORVEK_HOSTILE_DEBUG")) std::cout << where << ": longest step " << longest << " s" << std::endl;
        EXPECT_LT(longest, kLongestStepSeconds) << where << ", " << frontScreen() << ": the main thread stood still for "
                                                << longest << " s";
        loop.resetLongestStep();
    }

    static double threadCpuSeconds() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }

    // Taps the view; the CPU time the tap took on the main thread.
    double timedTap(const std::shared_ptr<platform::View>& view) {
        const double started = threadCpuSeconds();
        driver->tap(view);
        return threadCpuSeconds() - started;
    }

    // What the screens that show pages and pictures are sent: pages and
    // pictures of the stand-in (each swapped for a hostile one on the way),
    // and example texts of the composer that are hostile pages themselves.
    void servePagesAndPictures() {
        auto& pages = server.webPages();
        standin::CatalogueSong song{"a1b2c3", "Night Song", "Walker Band", "Album", 0, 0, 0, 0};
        standin::addDemoWebPages(server, {song});
        standin::addDemoPageBanner(server);
        const std::string picture = pages.pageUrl("cover.png");
        nlohmann::json samples = nlohmann::json::array();
        const std::string hostileSamples[] = {standin::hostilepages::deep(),
                                              standin::hostilepages::wideTable(400, 3),
                                              standin::hostilepages::manyPictures(24, picture)};
        int id = 0;
        for (const auto& html : hostileSamples)
            samples.push_back({{"id", "hostile" + std::to_string(++id)},
                               {"content", platform::base64Encode(html)},
                               {"time", "1700000000"}});
        server.tasks().setSamples(samples);
        ASSERT_TRUE(VelmoDatabase::addSystemMessage("100", "Page", "d", "1", pages.pageUrl("news.html"), "t"));
    }

    // Opens one screen that shows pages or pictures and lets everything it
    // fetched arrive; it must be the screen in front, alive and responsive.
    void visit(const std::string& where, const std::function<double()>& open, const std::string& expectedScreen) {
        platform::RunLoop::main().resetLongestStep();
        const double tapSeconds = open();
        for (int i = 0; i < 4; ++i) settle();
        EXPECT_NE(frontScreen().find(expectedScreen), std::string::npos)
            << where << ": " << frontScreen() << " is in front";
        visited.insert(frontScreen());
        expectReadableTexts(where);
        expectResponsive(where, tapSeconds);
    }

    std::shared_ptr<platform::View> firstRowOf(const std::shared_ptr<platform::TableView>& table) {
        return table ? std::static_pointer_cast<platform::View>(table->cellForRow({0, 0})) : nullptr;
    }

    void expectNothingStoredLost() {
        auto rows = VelmoDatabase::getAllDisplayableHistorys(DBHistory2Item::kManualTable);
        for (const char* path : kStoredPaths) {
            bool found = false;
            for (const auto& row : rows) found = found || row->path == path;
            EXPECT_TRUE(found) << "history row " << path << " was lost";
        }
        platform::UserDefaults::standard().reload();
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey(kStoredDefault), "still here");
    }

    void report() {
        std::cout << "hostile walk, seed " << GetParam() << ": " << visited.size() << " screens;";
        for (const auto& [mutation, count] : hostile->tally()) std::cout << " " << mutation << " " << count << ",";
        std::cout << std::endl;
    }

    // Services the program's own stand-in does not hold; declared before the
    // server so they outlive it and no late request reaches one that has gone.
    std::shared_ptr<standin::HallService> hall;
    standin::StandinServer server;
    std::set<std::string> visited;
    std::shared_ptr<standin::HostileAnswers> hostile;
};

TEST_P(HostileWalkTest, SignedOut) {
    launchHostile();
    walkEveryTab();
    expectNothingStoredLost();
    report();
    // Signed out, the personal and message tabs stop at the login gate.
    EXPECT_GE(visited.size(), 5u) << "the walk reached too few screens";
    EXPECT_FALSE(hostile->tally().empty()) << "no answer was damaged";
}

TEST_P(HostileWalkTest, SignedIn) {
    signIn();
    launchHostile();
    walkEveryTab();
    expectNothingStoredLost();
    report();
    EXPECT_GE(visited.size(), 10u) << "the walk reached too few screens";
    EXPECT_FALSE(hostile->tally().empty()) << "no answer was damaged";
}

// Every screen that shows a page or a picture, reached on purpose while
// every page and picture is a hostile one (deep, wide, endless rows,
// decompression bombs, cut files) and the answers leading there are whole.
TEST_P(HostileWalkTest, PagesAndPictures) {
    servePagesAndPictures();
    signIn();
    launchHostile(standin::HostileAnswers::Scope::PagesAndPictures);
    auto& nav = VLController::sharedInstance();
    const std::string picture = server.webPages().pageUrl("cover.png");

    // The chart tab's banners (pictures), and the first banner's page.
    backToTab(kChartTab);
    expectResponsive("chart tab");
    auto ranking = std::dynamic_pointer_cast<VLRankingViewController>(frontController());
    ASSERT_TRUE(ranking);
    ASSERT_TRUE(pumpUntil([&] { return !ranking->banners().empty(); }));
    visit("banner page", [&] { return timedTap(ranking->bannerScrollView()); }, "ActivityViewController");

    // A service message's page.
    backToTab(kChartTab);
    std::shared_ptr<VLNewsViewController> news;
    visit("message box", [&] {
        news = std::make_shared<VLNewsViewController>();
        nav.pushViewController(news);
        return 0.0;
    }, "VLNewsViewController");
    visit("service message page", [&] { return timedTap(firstRowOf(news->tableView())); }, "ActivityViewController");

    // A music video's cover (a picture) and page.
    backToTab(kChartTab);
    std::shared_ptr<MVListViewController> videos;
    visit("video list", [&] {
        videos = MVListViewController::goToMVList("Night Song", "Walker Band");
        return 0.0;
    }, "MVListViewController");
    visit("video page", [&] { return timedTap(firstRowOf(videos->tableView())); }, "ActivityViewController");

    // The text composer's example pages, hostile pages themselves.
    backToTab(kChartTab);
    visit("text composer", [&] {
        nav.pushViewController(VLTaskEditTextViewController::initWithTaskItem(nullptr));
        return 0.0;
    }, "VLTaskEditTextViewController");

    // A song's album art.
    backToTab(kChartTab);
    visit("song screen", [&] {
        auto track = Track::create("Night Song", "Walker Band", "a1b2c3", std::nullopt, picture, 0, "src_walk",
                                   std::nullopt, true);
        SingleResultViewController::presentSingleWithTrack(delegate->window()->rootViewController(), track, false);
        return 0.0;
    }, "SingleResultViewController");

    // The signed-in user's photo on the personal tab.
    backToTab(kPersonalTab);
    visit("personal tab", [] { return 0.0; }, "VLPersonalViewController");

    expectNothingStoredLost();
    report();
    EXPECT_GT(hostile->tally()["hostile page"], 0u) << "no page was damaged";
    EXPECT_GT(hostile->tally()["hostile picture"], 0u) << "no picture was damaged";
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostileWalkTest, ::testing::ValuesIn(seedsToWalk()));

// Lists of records the walk seldom reaches (it taps only a few rows of
// each tab), opened on purpose with every answer damaged one way: the
// parameter is the mutation.
class HostileListsTest : public HostileWalkTest {};

TEST_P(HostileListsTest, ListsReadDamagedRecords) {
    using standin::SocialGraphService;
    const auto mutation = static_cast<standin::HostileAnswers::Mutation>(GetParam());
    const auto people = nlohmann::json::array({SocialGraphService::item("200", "Her", 1),
                                               SocialGraphService::item("201", "Ann", 3),
                                               SocialGraphService::item("202", "Bob", 2)});
    server.social().setFollowers("100", people);
    server.social().setFollowing("100", people);
    server.social().setFollowers("200", people);
    server.account().setProfile("200", {{"following_cnt", 4}, {"followed_by_cnt", "9"}, {"feed", 3}, {"ask", 0}});
    nlohmann::json entries = nlohmann::json::array();
    for (int i = 1; i <= 5; ++i)
        entries.push_back({{"md5", "m" + std::to_string(i)}, {"title", "Song " + std::to_string(i)},
                           {"artist", "Band"}, {"tendency", i % 3 - 1}});
    server.discovery().addChart({7, "Chart", "Long description", "", 1, "", entries});
    signIn();
    launchHostile();
    hostile->only(mutation);
    auto& nav = VLController::sharedInstance();

    auto list = [&](std::shared_ptr<FollowListViewController> screen) {
        screen->setObj_uid("");
        nav.pushViewController(screen);
        return 0.0;
    };
    visit("followers", [&] { return list(std::make_shared<FansListViewController>()); }, "FansListViewController");
    backToTab(kChartTab);
    visit("following", [&] { return list(std::make_shared<FocusViewController>()); }, "FocusViewController");
    backToTab(kChartTab);
    visit("user page", [&] {
        VLUserZoneViewController::goToVLUserZoneWithNameIconUrl("Her", "200", std::nullopt);
        return 0.0;
    }, "VLUserZoneViewController");
    backToTab(kChartTab);
    visit("chart", [&] {
        auto tag = std::make_shared<VLRankTag>();
        tag->tagID = 7;
        tag->desc1 = "Chart";
        tag->tagType = 1;
        tag->tagUrl = server.discovery().chartUrl(7);
        nav.pushViewController(VLRanking2ViewController::initWithRankTag(tag));
        return 0.0;
    }, "VLRanking2ViewController");
    backToTab(kChartTab);
    expectNothingStoredLost();
    EXPECT_GT(hostile->tally()[standin::HostileAnswers::name(mutation)], 0u) << "no answer was damaged";
}

// The lists of the tasks, the hall, the letters, the text search and the
// synchronised history, each read from answers damaged the same way.
TEST_P(HostileListsTest, MoreListsReadDamagedRecords) {
    const auto mutation = static_cast<standin::HostileAnswers::Mutation>(GetParam());
    hall = std::make_shared<standin::HallService>(server);
    const std::pair<const char*, const char*> people[] = {{"100", "Walker"}, {"200", "Her"}, {"201", "Ann"}};
    for (const auto& [uid, name] : people) server.tasks().addUser({uid, "", name, ""});
    const std::string aid = server.tasks().addTask("100", 1, "which song goes la la la");
    const std::string first = server.tasks().addAnswer(aid, "200", "song A");
    server.tasks().addAnswer(aid, "201", "song B", first);
    for (const char* cid : {"c1", "c2", "c3"})
        hall->addComment("feed", "f1", {{"cid", cid}, {"uid", "200"}, {"obj_id", "f1"}, {"score", 1},
                                        {"time", 1700000000}, {"contents", std::string("comment ") + cid},
                                        {"user", {{"icon_url", ""}, {"private_info", {{"nickname", "Her"}}}}}});
    server.account().setUserFacts("200", "Her", "");
    server.account().addLetter({"m1", "200", "100", "hello", "1700000000"});
    server.account().addLetter({"m2", "100", "200", "hi", "1700000100"});
    for (const char* md5sum : {"s1", "s2", "s3"}) server.catalogue().add({md5sum, "Song", "Band", "Album", 0, 0, 0, 0});
    for (const char* type : {"active_search", "auto_search", "download"})
        for (const char* md5sum : {"h1", "h2", "h3"}) server.historySync().addEntry("100", type, md5sum, "1700000000");
    signIn();
    launchHostile();
    hostile->only(mutation);
    auto& nav = VLController::sharedInstance();
    auto push = [&](std::shared_ptr<platform::ViewController> screen) {
        nav.pushViewController(std::move(screen));
        return 0.0;
    };

    visit("task answers", [&] {
        auto tasks = JsonUtils::parseTaskArrayFromArray(nlohmann::json::array({server.tasks().task(aid)}));
        auto screen = std::make_shared<VLTaskDetailViewController>();
        screen->setTask(tasks.empty() ? nullptr : tasks.front());
        return push(screen);
    }, "VLTaskDetailViewController");
    backToTab(kChartTab);
    visit("feed comments", [&] {
        auto feed = std::make_shared<DBFeedItem>();
        feed->feedID = "f1";
        feed->userID = "200";
        feed->userName = "Her";
        feed->musicID = "s1";
        feed->musicTitle = "Song";
        auto page = std::make_shared<FeedCommentViewController>();
        page->setFeed(feed);
        return push(page);
    }, "FeedCommentViewController");
    backToTab(kChartTab);
    visit("letters", [&] { return push(std::make_shared<VLMsgCenterViewController>()); }, "VLMsgCenterViewController");
    backToTab(kChartTab);
    visit("conversation", [&] {
        auto screen = std::make_shared<LetterDetailViewController>();
        screen->setObjUserID("200");
        screen->setObjUserName("Her");
        return push(screen);
    }, "LetterDetailViewController");
    backToTab(kChartTab);
    visit("text search", [&] {
        auto screen = std::make_shared<TextSearchViewController>();
        push(screen);
        settle();
        screen->textField()->setText("Song");
        screen->startSearch();
        return 0.0;
    }, "TextSearchViewController");
    backToTab(kChartTab);

    // What the synchronisation writes: whole rows only, and the rows held stay.
    VLSyncUtils::pullManualHistory();
    VLSyncUtils::pullAutoHistory();
    VLSyncUtils::pullDownload();
    for (int i = 0; i < 4; ++i) settle();
    expectResponsive("history synchronisation");
    for (const char* table : {DBHistory2Item::kManualTable, DBHistory2Item::kAutoTable})
        for (const auto& row : VelmoDatabase::getAllDisplayableHistorys(table)) {
            if (row->serverID <= 0) continue;  // not fetched
            EXPECT_TRUE(hasSecondsForKey(nlohmann::json{{"t", row->time}}, "t"))
                << table << ": a fetched row's time " << row->time.substr(0, 40);
            ASSERT_EQ(row->tracks.size(), 1u) << table << ": a fetched row holds one song";
            EXPECT_FALSE(row->tracks.front().md5.empty()) << table << ": a fetched row without its song";
        }
    expectNothingStoredLost();
    EXPECT_GT(hostile->tally()[standin::HostileAnswers::name(mutation)], 0u) << "no answer was damaged";
}

INSTANTIATE_TEST_SUITE_P(Mutations, HostileListsTest,
                         ::testing::Range<std::uint64_t>(0, std::uint64_t(standin::HostileAnswers::Mutation::Count)));

}  // namespace
