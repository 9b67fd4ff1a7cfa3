/*
 * Tests of the history screen's two lists, manual and automatic: what an empty list shows, which
 * page opens first, what tapping a row opens, how new automatic results arrive, the new-result
 * marker, recognising a stored recording again, and deleting rows. Each test stores rows through
 * add, then opens the screen through open, which waits until the screen's read has ended so both
 * lists are whole. The screen reports what it opens to the shared Opened delegate, and the tests
 * check its records.
 */
#include "library/LibraryScreenTest.h"

#include "library/CheckCircles.h"
#include "library/HistoryViewCell.h"
#include "library/HistoryViewController.h"
#include "common/NotKeptAlert.h"
#include "platform/ui/ViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "recognition/RecordSingleton.h"
#include "support/RefusingStore.h"
#include "support/SeenOnScreen.h"

namespace {

using librarytest::LibraryScreenTest;

// Records each answer the screen hands over to open a song (single) or a list of candidates
// (multi), so tests can count what a tap opened.
struct Opened : HistoryViewDelegate {
    std::vector<std::string> single, multi;
    std::function<void()> onSingle;  // what opening the song screen does besides
    void goSingleResult(const std::string& answer) override {
        single.push_back(answer);
        if (onSingle) onSingle();
    }
    void goMultiResult(const std::string& answer) override { multi.push_back(answer); }
};

// One track as JSON, with the md5 carried in the image field; the screen's rows give it back as
// the track's md5, as the checks on a3 and m1 show.
std::string song(const std::string& md5, const std::string& title) {
    return nlohmann::json{{"name", title}, {"artist_name", "Band"}, {"album", ""}, {"image", md5}}.dump();
}
// Joins track objects into a JSON array; no songs gives "[]", which the tests use as an answer
// that found nothing.
std::string answer(const std::vector<std::string>& songs) {
    std::string out = "[";
    for (size_t i = 0; i < songs.size(); ++i) out += (i ? "," : "") + songs[i];
    return out + "]";
}

class HistoryViewControllerTest : public LibraryScreenTest {
protected:
    // The last recording time is cleared before and after every test, so a time set to show the
    // new-result marker cannot mark rows in another test.
    void SetUp() override {
        LibraryScreenTest::SetUp();
        setLanguage("en");
        opened = std::make_shared<Opened>();
        RecordSingleton::getInstance()->setLastTime("");
    }
    void TearDown() override {
        RecordSingleton::getInstance()->setLastTime("");
        LibraryScreenTest::TearDown();
    }
    // Uses EXPECT rather than ASSERT because it returns a value; a read that never ends still
    // fails the test.
    std::shared_ptr<HistoryViewController> open(bool autoFirst = false) {
        auto screen = HistoryViewController::goToHistory(autoFirst, opened);
        advance(1);
        EXPECT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
        return screen;
    }
    // Moving the clock ten seconds before each store gives every row its own time, so newest-first
    // order is fixed. A nullopt result stores a recording that is still waiting for an answer.
    void add(const char* table, const std::string& path, const std::optional<std::string>& result) {
        advance(10);  // every row gets its own time
        VelmoDatabase::addToHistory(table, path, result);
    }
    std::shared_ptr<Opened> opened;
};

// With no rows, both empty views show and the edit button does nothing.
TEST_F(HistoryViewControllerTest, EmptyListsShowTheirEmptyViewsAndIgnoreTheEditButton) {
    auto screen = open();
    EXPECT_FALSE(screen->emptyView(false)->isHidden());
    EXPECT_FALSE(screen->emptyView(true)->isHidden());
    ASSERT_TRUE(driver->tap(screen->editButton()).ok);
    EXPECT_FALSE(screen->isEditMode());
    EXPECT_TRUE(reported("beginPage", "historyPage"));
}

TEST_F(HistoryViewControllerTest, OpensOnTheAutomaticPageWhenAsked) {
    auto screen = open(true);
    // The automatic list is the second segment, and the content is scrolled to its page at x =
    // 320.
    EXPECT_EQ(screen->segmentedControl()->selectedSegmentIndex(), 1);
    EXPECT_EQ(screen->contentView()->contentOffset().x, 320);
}

TEST_F(HistoryViewControllerTest, RecognisedRowsOpenTheSongOrTheCandidates) {
    add("history2m", "", answer({song("m1", "One")}));
    add("history2m", "", answer({song("m2", "Two"), song("m3", "Three")}));
    add("history2m", "", std::string("[]"));
    auto screen = open();
    ASSERT_EQ(screen->normalHistorys().size(), 3u);
    // Newest first: the empty answer, the two songs, the one song.
    auto two = std::dynamic_pointer_cast<HistoryViewCell>(screen->table(false)->cellForRow({0, 1}));
    ASSERT_TRUE(two);
    // A row whose answer holds two songs shows the first title as its title and the second title
    // in the artist line.
    EXPECT_EQ(two->title()->text(), "Two");
    EXPECT_EQ(two->artist()->text(), "Three");
    // Row 0 holds the empty answer and opens nothing, row 1 opens the candidates and row 2 opens
    // the single song, so each record gets exactly one entry.
    ASSERT_TRUE(driver->tap(screen->table(false)->cellForRow({0, 0})).ok);
    ASSERT_TRUE(driver->tap(screen->table(false)->cellForRow({0, 1})).ok);
    ASSERT_TRUE(driver->tap(screen->table(false)->cellForRow({0, 2})).ok);
    EXPECT_EQ(opened->multi.size(), 1u);
    ASSERT_EQ(opened->single.size(), 1u);
    EXPECT_NE(opened->single[0].find("m1"), std::string::npos);
    auto events = VelmoDatabase::getUserStatistic();
    ASSERT_FALSE(events.empty());
}

// The notification makes the screen read the automatic list again. Two rows stored before one
// notification both arrive, newest first.
TEST_F(HistoryViewControllerTest, NewAutomaticResultsComeToTheTopNewestFirst) {
    add("history2a", "", answer({song("a1", "A1")}));
    auto screen = open(true);
    platform::NotificationCenter::defaultCenter().post("kAutoRecorderNewResult");
    settle();
    EXPECT_EQ(screen->autoHistorys().size(), 1u);
    add("history2a", "", answer({song("a2", "A2")}));
    add("history2a", "", answer({song("a3", "A3")}));
    platform::NotificationCenter::defaultCenter().post("kAutoRecorderNewResult");
    ASSERT_TRUE(pumpUntil([&] { return screen->autoHistorys().size() == 3; }));
    EXPECT_EQ(screen->autoHistorys()[0]->tracks.at(0).md5, "a3");
    EXPECT_EQ(screen->autoHistorys()[1]->tracks.at(0).md5, "a2");
}

TEST_F(HistoryViewControllerTest, TheNewResultMarkerFollowsTheStartOfTheLatestRun) {
    add("history2a", "", answer({song("a1", "A1")}));
    auto rows = VelmoDatabase::getAllDisplayableHistorys("history2a");
    // The row's time is stored as seconds with a fraction. It is rewritten as local time with
    // milliseconds, the form the last recording time takes here.
    double at = std::stod(rows.at(0)->time);
    std::time_t whole = std::time_t(at);
    std::tm local{};
    localtime_r(&whole, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // Rounds the fraction to milliseconds: a stored fraction of .4996 gives 0.4996 * 1000 + 0.5 =
    // 500.1, so millis is 500.
    int millis = int((at - double(whole)) * 1000 + 0.5);
    char full[80];
    std::snprintf(full, sizeof full, "%s.%03d", text, millis);
    RecordSingleton::getInstance()->setLastTime(full);
    auto screen = open(true);
    auto cell = std::dynamic_pointer_cast<HistoryViewCell>(screen->table(true)->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->resultIcon()->isHidden());
    // A run that starts one millisecond after the row leaves the row outside the latest run, so
    // its marker icon hides after a reload.
    std::snprintf(full, sizeof full, "%s.%03d", text, millis + 1);
    RecordSingleton::getInstance()->setLastTime(full);
    screen->table(true)->reloadData();
    cell = std::dynamic_pointer_cast<HistoryViewCell>(screen->table(true)->cellForRow({0, 0}));
    EXPECT_TRUE(cell->resultIcon()->isHidden());
}

TEST_F(HistoryViewControllerTest, AStoredRecordingIsRecognisedAgain) {
    // rowsAfter is how many rows remain both shown and stored, fileAfter is whether the recording
    // file is kept, and singles is how many song screens were opened.
    struct Case {
        std::string what;
        std::optional<std::string> answer;  // nullopt: the recording is gone
        size_t rowsAfter;
        bool fileAfter;
        size_t singles;
    };
    // Answers shaped as errors, or no answer at all, keep the row and its file. "[]" removes both.
    // A found song keeps the row, now answered, and deletes the file.
    std::vector<Case> cases{
        {"error answer", std::string(R"([{"error":"x","errorcode":1}])"), 1, true, 0},
        {"recording gone", std::nullopt, 1, true, 0},
        {"no song", std::string("[]"), 0, false, 0},
        {"one song", answer({song("m9", "Nine")}), 1, false, 1},
        // Decided by the answer's shape, not by the word "error" in a title.
        {"a song named with error", answer({song("m8", "Terror Twilight")}), 1, false, 1},
        {"error object", std::string(R"({"error":"timeout","errorcode":2})"), 1, true, 0},
        {"engine's fallback text", std::string("[{'error':'json exception','errorcode':40003}]"), 1, true, 0},
        {"not json", std::string("<html>bad gateway</html>"), 1, true, 0},
    };
    for (const auto& c : cases) {
        // Each case starts from a new store, so rows from the case before are not counted.
        VelmoDatabase::closeForRelaunch();
        std::filesystem::remove(VelmoDatabase::path());
        opened->single.clear();
        auto recording = platform::Directories::standard().documents() / "1000.500000.caf";
        writeFile(recording, "pcm");
        add("history2m", recording.string(), std::nullopt);
        std::weak_ptr<RecorderDelegate> asked;
        std::shared_ptr<HistoryViewController> screen;
        // Rows still offered as waiting recordings at once after the answer,
        // before the list's read again has shown it.
        std::optional<std::size_t> waitingAtOnce;
        // Acts as the recognition engine. With no answer it never replies. Otherwise it hands the
        // answer over on the main thread and right away counts the rows still offered as waiting.
        // c is captured by copy so each case's answer stays fixed.
        library->recognizeLocalData = [&, c](const std::string&, std::weak_ptr<RecorderDelegate> d) {
            if (!c.answer) return;
            platform::DispatchQueue::main()->sync([&] {
                if (auto delegate = d.lock()) delegate->onResult(c.answer);
                const auto& rows = screen->normalHistorys();
                waitingAtOnce = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return !r->recognized; });
            });
        };
        screen = open();
        ASSERT_EQ(screen->normalHistorys().size(), 1u) << c.what;
        ASSERT_TRUE(driver->tap(screen->table(false)->cellForRow({0, 0})).ok) << c.what;
        ASSERT_TRUE(pumpUntil([&] { return !screen->isRecognizing(); })) << c.what;
        // The list is read again in steps after the answer.
        ASSERT_TRUE(pumpUntil([&] {
            auto read = screen->readOf(false);
            return !read || !read->isReading();
        })) << c.what;
        EXPECT_EQ(screen->normalHistorys().size(), c.rowsAfter) << c.what;
        if (waitingAtOnce)
            EXPECT_EQ(*waitingAtOnce, c.fileAfter ? 1u : 0u) << c.what << ": a row whose recording is gone is offered";
        EXPECT_EQ(std::filesystem::exists(recording), c.fileAfter) << c.what;
        EXPECT_EQ(opened->single.size(), c.singles) << c.what;
        EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys("history2m").size(), c.rowsAfter) << c.what;
        // Leaves the screen before the next case removes the store under it.
        nav->popViewController(false);
        advance(2);
    }
}

// The history refuses to keep the answer of a recording recognised again:
// the song screen opens over the history all the same, and the user sees
// over it that the answer was not kept.
TEST_F(HistoryViewControllerTest, AnAnswerThatCannotBeKeptIsSaidOverTheSongScreen) {
    auto recording = platform::Directories::standard().documents() / "1000.500000.caf";
    writeFile(recording, "pcm");
    add("history2m", recording.string(), std::nullopt);
    // Updates to history2m are refused, so storing the recognised answer fails while the recording
    // file stays.
    ASSERT_TRUE(testsupport::refuseChanges(*VelmoDatabase::queue(), "BEFORE UPDATE", "history2m"));
    library->recognizeLocalData = [&](const std::string&, std::weak_ptr<RecorderDelegate> d) {
        platform::DispatchQueue::main()->sync([&] {
            if (auto delegate = d.lock()) delegate->onResult(answer({song("m9", "Nine")}));
        });
    };
    // A plain white screen is shown as the song screen, so the test can check that the not-kept
    // message is visible over it.
    opened->onSingle = [this] {
        auto songScreen = std::make_shared<platform::ViewController>();
        songScreen->view()->setBackgroundColor(platform::Color::white());
        nav->presentViewController(songScreen, true);
    };
    auto screen = open();
    ASSERT_TRUE(driver->tap(screen->table(false)->cellForRow({0, 0})).ok);
    ASSERT_TRUE(pumpUntil([&] { return !screen->isRecognizing(); }));
    ASSERT_EQ(opened->single.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(recording)) << "the row keeps its recording";
    advance(0.4);  // the song screen is in place, the message faded in
    ASSERT_TRUE(nav->presentedViewController());
    auto message = driver->findByText(text(NotKeptAlert::kHistoryKey));
    ASSERT_TRUE(message);
    EXPECT_TRUE(testsupport::seenOnScreen(*window, *message));
    nav->dismissViewController(false);
}

TEST_F(HistoryViewControllerTest, DeletingMarksRowsRemovedAndMultiSelectNeedsConfirmation) {
    add("history2a", "", answer({song("a1", "A1")}));
    add("history2a", "", answer({song("a2", "A2")}));
    add("history2a", "", answer({song("a3", "A3")}));
    auto screen = open(true);
    // A swipe delete takes the row out of the list at once. The store follows later, hence the
    // pump.
    screen->commitEditingStyle(*screen->table(true), platform::TableViewCell::EditingStyle::Delete, {0, 0});
    EXPECT_EQ(screen->autoHistorys().size(), 2u);
    ASSERT_TRUE(pumpUntil([] { return VelmoDatabase::getAllDisplayableHistorys("history2a").size() == 2; }));

    // In edit mode the segment switch is disabled. Deleting a ticked row first asks for
    // confirmation: button 0 cancels and keeps the tick, and button 1 deletes and ends edit mode.
    ASSERT_TRUE(driver->tap(screen->editButton()).ok);
    advance(1);
    ASSERT_TRUE(screen->isEditMode());
    EXPECT_FALSE(screen->segmentedControl()->isEnabled());
    auto cell = std::dynamic_pointer_cast<HistoryViewCell>(screen->table(true)->cellForRow({0, 1}));
    ASSERT_TRUE(driver->tap(cell->checkButton()).ok);
    ASSERT_TRUE(driver->tap(screen->deleteMenu(true)->deleteButton()).ok);
    ASSERT_TRUE(screen->shownAlert());
    ASSERT_TRUE(driver->tap(screen->shownAlert()->buttonAtIndex(0)).ok);  // cancel
    advance(1);
    EXPECT_TRUE(screen->isEditMode());
    EXPECT_TRUE(screen->autoHistorys()[1]->checked);
    ASSERT_TRUE(driver->tap(screen->deleteMenu(true)->deleteButton()).ok);
    ASSERT_TRUE(driver->tap(screen->shownAlert()->buttonAtIndex(1)).ok);
    advance(1);
    EXPECT_FALSE(screen->isEditMode());
    ASSERT_EQ(screen->autoHistorys().size(), 1u);
    ASSERT_TRUE(pumpUntil([] { return VelmoDatabase::getAllDisplayableHistorys("history2a").size() == 1; }));
}

// Cancel leaves the edit mode whole: no circle stays on a row and the next
// edit starts with nothing ticked.
TEST_F(HistoryViewControllerTest, CancelLeavesEditingWithNoCircleAndNoTickKept) {
    add("history2a", "", answer({song("a1", "A1")}));
    add("history2a", "", answer({song("a2", "A2")}));
    add("history2a", "", answer({song("a3", "A3")}));
    auto screen = open(true);
    auto& table = *screen->table(true);
    tickOneThenCancel(table, *screen->editButton());
    expectEditingStartsUnticked(table);
}

}  // namespace
